#pragma once
// File names on the command line: the shell passes each name as one parameter, blanks and all.
#include <string>
#include <vector>

// Every non-empty parameter in order; the lone "lang" of the translation debug start names no file.
std::vector<std::string> CommandLineFileNames(const std::vector<std::string>& parameters);
// Each relative name made absolute against folder; absolute names are kept.
std::vector<std::string> AbsoluteFileNames(const std::vector<std::string>& names, const std::string& folder);
// The single parameter "lang" (case-sensitive) starts the translation debug mode.
bool IsLanguageDebugStart(const std::vector<std::string>& parameters);
