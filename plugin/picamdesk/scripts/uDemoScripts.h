#pragma once
// The example scripts of the panel's script menu, kept as one block of lines: each example
// follows its line "---" + number up to the next line that starts with "---"; the block "---999"
// holds the targets of the supernova example.
#include <string>
#include <vector>

class TTXTDat;

std::vector<std::string> DemoScriptLines();
// The lines of block n joined by "\n"; empty when the block is missing.
std::string DemoScriptText(const TTXTDat& lines, int n);
