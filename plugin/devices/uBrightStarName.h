#pragma once
// Bright stars looked up by proper name.
#include <string_view>

// Case-insensitive; found: RA in hours, Dec in degrees (J2000) and true.
bool FindBrightStarName(std::string_view name, double& ra, double& dec);
