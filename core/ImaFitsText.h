#pragma once
// Header cards as text for people: annotation lines wrapped into COMMENT cards, the preview
// summary of a header and %KEY substitution.
#include "core/ImaFitsHeader.h"

#include <string>
#include <vector>

// Each line becomes 80-column "COMMENT {ANNOTATE " cards of 61 characters, "_" in column 80
// where the line goes on and "}" where it ends; earlier annotation cards are replaced.
void WriteAnnotationsToHeader(TFitsStrings& header, const std::vector<std::string>& lines);
// The lines back; a line whose cards are interrupted is dropped.
void ReadAnnotationsFromHeader(const TFitsStrings& header, std::vector<std::string>& lines);
// The cards worth showing in a file preview, DATE-OBS, TIME-OBS, EXPOSURE and FILTER first.
void FormatHeaderSummary(const TFitsStrings& header, std::vector<std::string>& lines);
// "%KEY" (upper-case letters, digits, "-" and "_") replaced by the key's value text.
std::string ExpandHeaderKeys(const TFitsStrings& header, std::string_view text);
