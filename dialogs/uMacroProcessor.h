#pragma once
// Replaying a macro slot on one document.
#include <string>

class TFilterManager;
class TVelmoDocument;

// The status line of step index (0 the first) of count.
std::string MacroStepText(int index, int count, const TFilterManager& record);
// Applies the record to the document's image after its undo copy, refitting the window after
// "Resize" and "Binning 2x2"; false when the record was cancelled.
bool ApplyMacroStep(TVelmoDocument& document, TFilterManager& record, int index, int count);
// Replays slot 1..4 on the document; one Undo then goes back to the image before the whole macro,
// and a cancel puts that image back, also after a step that changed the image's size.
void ApplyMacroToDocument(TVelmoDocument* document, int slot);
