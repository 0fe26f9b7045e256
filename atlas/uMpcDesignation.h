#pragma once
// The packed designations of the element files: comets ("CJ95O010" = C/1995 O1), numbered minor
// planets above 99999 ("A0001" = 100001) and provisional designations ("K11A12B" = 2011 AB12).
#include <string>
#include <string_view>

// P/ and C/ comets in packed form to their readable form; other texts unchanged.
std::string UnpackCometDesignation(std::string_view text);
// A five-character packed number to its digits; other texts unchanged.
std::string UnpackMinorPlanetNumber(std::string_view text);
// The eight-character key that a typed designation is stored under, blank-padded; packs
// provisional designations ("2011 AB12", "C/1995 O1") and numbers ("433", "360000"). Other
// texts are returned as they are, padded.
std::string DesignationKey(std::string_view trimmedText);
