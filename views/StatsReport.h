#pragma once
// The statistics window's text: aligned lines of the statistics of a document's image over its
// rectangle selection, its active mask or the whole image.
#include <string>
#include <vector>

class TVelmoDocument;

struct TStatsReport {
    std::string Caption;
    std::vector<std::string> Lines;
    int ExtraLines = 0; // field of view and centre lines, each of which makes the window taller
};

// " label.......  ": every value starts in column 21.
std::string AlignStr(const std::string& label);
// Recomputes the document's data range first.
TStatsReport StatisticsReport(TVelmoDocument& document);
