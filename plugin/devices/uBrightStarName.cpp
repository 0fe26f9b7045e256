#include "plugin/devices/uBrightStarName.h"

#include "atlas/uStarNames.h"

#include <cctype>
#include <string>

bool FindBrightStarName(std::string_view name, double& ra, double& dec) {
    ra = dec = 0;
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int i = 0; i < StarNameCount; ++i) {
        if (lower != StarNames[i].Name) continue;
        ra = StarNames[i].RaHours;
        dec = StarNames[i].Dec;
        return true;
    }
    return false;
}
