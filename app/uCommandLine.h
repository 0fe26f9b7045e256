#pragma once
// File names on the command line: the shell passes each name as one parameter, blanks and all.
#include <string>
#include <vector>

// What a start asks for: the program, or only its version or usage printed.
enum class TStartRequest { Program, Version, Help };
// "--version" or "--help" as the first parameter ask for the text alone; "--" first makes every
// later parameter a file name, so a file called "--help" still opens.
TStartRequest StartRequest(const std::vector<std::string>& parameters);
// "velmorix 6.0", as --version prints it.
std::string VersionText();
// The usage --help prints.
std::string UsageText();

// Every non-empty parameter in order (after a leading "--"); the lone "lang" of the translation
// debug start names no file.
std::vector<std::string> CommandLineFileNames(const std::vector<std::string>& parameters);
// Each relative name made absolute against folder; absolute names are kept.
std::vector<std::string> AbsoluteFileNames(const std::vector<std::string>& names, const std::string& folder);
// The single parameter "lang" (case-sensitive) starts the translation debug mode.
bool IsLanguageDebugStart(const std::vector<std::string>& parameters);
