#include "plugin/devices/uLx200Text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

// Field of the reply at 1-based position `from`, `count` digits; false when any is missing or
// not a digit.
bool Field(const std::string& reply, size_t from, size_t count, int& value) {
    if (from + count - 1 > reply.size()) return false;
    value = 0;
    for (size_t i = from - 1; i < from - 1 + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(reply[i]))) return false;
        value = value * 10 + (reply[i] - '0');
    }
    return true;
}

// Minutes and seconds of a reading stay below 60; a mount that sends more sent no position.
bool Sixtieths(int minutes, int seconds = 0) { return minutes < 60 && seconds < 60; }

// Splits the value into whole units and the truncated sixtieths of the rest.
void Sexagesimal(double value, int& whole, int& minutes, double& rest) {
    whole = static_cast<int>(value);
    minutes = static_cast<int>((value - whole) * 60);
    rest = value - whole - minutes / 60.0;
}

} // namespace

std::string LX200GotoText(double raHours, double dec, bool highPrecision) {
    const double half = highPrecision ? 1.0 / 7200 : 1.0 / 1200;
    double ra = raHours + half;
    if (ra > 24) ra -= 24;
    // The half unit goes onto |Dec|: added to the signed value it would send every southern
    // declination one unit off.
    const char* sign = dec >= 0 ? "+" : "-";
    const double magnitude = std::min(std::fabs(dec) + (highPrecision ? 1.0 / 7200 : 1.0 / 120), 90.0);
    int hh, hm, dd, dm;
    double hrest, drest;
    Sexagesimal(ra, hh, hm, hrest);
    Sexagesimal(magnitude, dd, dm, drest);
    char text[64];
    if (highPrecision)
        std::snprintf(text, sizeof text, ":Sr %.2d:%.2d:%.2d#:Sd %s%.2d*%.2d:%.2d#", hh, hm,
                      static_cast<int>(hrest * 3600), sign, dd, dm, static_cast<int>(drest * 3600));
    else
        std::snprintf(text, sizeof text, ":Sr %.2d:%.2d.%.1d#:Sd %s%.2d*%.2d#", hh, hm,
                      static_cast<int>(hrest * 600), sign, dd, dm);
    return text;
}

bool ParseLX200RaDec(const std::string& reply, double& raHours, double& dec) {
    raHours = dec = 0;
    if (reply.size() < 15) return false;
    const bool high = std::isdigit(static_cast<unsigned char>(reply[7])) != 0;
    int hh, hm, hs, dd, dm, ds = 0;
    if (high) {
        if (!Field(reply, 1, 2, hh) || !Field(reply, 4, 2, hm) || !Field(reply, 7, 2, hs) ||
            !Field(reply, 11, 2, dd) || !Field(reply, 14, 2, dm))
            return false;
        if (!Field(reply, 17, 2, ds)) ds = 0; // the seconds of Dec may be missing
        if (!Sixtieths(hm, hs) || !Sixtieths(dm, ds)) return false;
        raHours = hh + hm / 60.0 + hs / 3600.0;
        dec = dd + dm / 60.0 + ds / 3600.0;
        if (reply[9] == '-') dec = -dec;
    } else {
        if (!Field(reply, 1, 2, hh) || !Field(reply, 4, 2, hm) || !Field(reply, 7, 1, hs) ||
            !Field(reply, 10, 2, dd) || !Field(reply, 13, 2, dm))
            return false;
        if (!Sixtieths(hm) || !Sixtieths(dm)) return false;
        raHours = hh + hm / 60.0 + hs / 600.0;
        dec = dd + dm / 60.0;
        if (reply[8] == '-') dec = -dec;
    }
    if (raHours < 24 && std::fabs(dec) <= 90) return true;
    raHours = dec = 0;
    return false;
}

bool ParseLX200AltAz(const std::string& reply, double& azimuth, double& altitude) {
    azimuth = altitude = 0;
    if (reply.size() < 14) return false;
    const size_t from = std::isdigit(static_cast<unsigned char>(reply[9])) ? 8 : 11;
    int ad, am, zd, zm;
    if (!Field(reply, 2, 2, ad) || !Field(reply, 5, 2, am) || !Field(reply, from, 3, zd) ||
        !Field(reply, from + 4, 2, zm))
        return false;
    if (!Sixtieths(am) || !Sixtieths(zm) || ad + am / 60.0 > 90 || zd + zm / 60.0 >= 360) return false;
    altitude = ad + am / 60.0;
    if (reply[0] == '-') altitude = -altitude;
    azimuth = zd + zm / 60.0;
    return true;
}
