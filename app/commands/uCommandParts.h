#pragma once
// What the image commands share: the one-number question and the end of a new document that
// could not be filled.
#include "engine/AskField.h"

#include <memory>
#include <string>

class TVelmoDocument;

// One number asked through the shared small dialog; false when cancelled or no dialog exists.
bool AskCommandNumber(const std::string& caption, const std::string& unit, TAskField& field, bool recall);
// A new document that could not be filled goes without asking.
void DiscardDocument(TVelmoDocument& document);
// A document made from another's pixels gets its window at that one's zoom and is shown; without
// a window it is freed. None when it was not shown.
TVelmoDocument* ShowWithZoomOf(std::unique_ptr<TVelmoDocument> made, const TVelmoDocument& source);
