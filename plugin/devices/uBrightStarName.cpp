#include "plugin/devices/uBrightStarName.h"

#include "atlas/uStarNames.h"
#include "core/LibStrings.h"

bool FindBrightStarName(std::string_view name, double& ra, double& dec) {
    ra = dec = 0;
    for (int i = 0; i < StarNameCount; ++i) {
        if (!SameTextAscii(name, StarNames[i].Name)) continue;
        ra = StarNames[i].RaHours;
        dec = StarNames[i].Dec;
        return true;
    }
    return false;
}
