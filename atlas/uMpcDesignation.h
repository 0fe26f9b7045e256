#pragma once
// The designations of the element files, their keys packed as the Minor Planet Center packs them
// (engine/MpcDesignation.h): comets ("CJ95O010" = C/1995 O1), numbered minor planets above 99999
// ("A0001" = 100001, "~0000" = 620000) and provisional designations ("K11A12B" = 2011 AB12).
#include <string>
#include <string_view>

// Comets in packed form (orbit type and seven characters) to their readable form; other texts
// unchanged.
std::string UnpackCometDesignation(std::string_view text);
// A five-character packed number to its digits; other texts unchanged.
std::string UnpackMinorPlanetNumber(std::string_view text);
// The eight-character key that a typed designation is stored under, blank-padded; packs
// provisional and survey designations ("2011 AB12", "2040 P-L", "C/1995 O1") and numbers ("433"
// keeps four digits, "360000"). Other texts are returned as they are, padded.
std::string DesignationKey(std::string_view trimmedText);
