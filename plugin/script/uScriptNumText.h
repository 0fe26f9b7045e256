#pragma once
// Number texts of the script language: the PRINT form and numeric pictures.
#include <string>

// Ten significant digits, fixed or with an unsigned exponent of at least three digits ("1E020").
std::string FormatScriptNumber(double value);
// A numeric picture: "0" "#" "." "," exponents, quoted text and up to three ";" sections.
std::string FormatPicture(double value, const std::string& picture);
// The thousands separator of the user's locale settings; "," when it is empty or ".".
std::string ThousandsSeparator();
