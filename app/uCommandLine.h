#pragma once
// File names on the command line. The shell splits a name with blanks into several parameters,
// so parameters are joined with one blank until the text holds a dot; each such text is a name.
#include <string>
#include <vector>

std::vector<std::string> SplitCommandLineFiles(const std::vector<std::string>& parameters);
// Each relative name made absolute against folder; absolute names are kept.
std::vector<std::string> AbsoluteFileNames(const std::vector<std::string>& names, const std::string& folder);
// The single parameter "lang" (case-sensitive) starts the translation debug mode.
bool IsLanguageDebugStart(const std::vector<std::string>& parameters);
