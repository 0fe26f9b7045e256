#pragma once
// The ".apo" and ".ppo" files: a title line, then one number a line in 23 columns
// (" 1.00000000000000E+0000"), CR LF line ends.
#include <span>
#include <string>

// Written through a temporary file; false when it could not be written.
bool WriteSolutionFile(const std::string& fileName, const std::string& title, std::span<const double> values);
// Skips the title line, then reads values.size() numbers, each from the start of its line (the
// rest is ignored). False, values untouched, when the file cannot be read or a number is missing
// or unreadable.
bool ReadSolutionFile(const std::string& fileName, std::span<double> values);
