// A sky survey scan's plate keys, one "KEY value" a line, for an image of any size: the image is
// either solved with a finite solution that can be inverted (the centre pixel goes to the sky and
// back) or left unsolved.
#include "core/ImaDssPlate.h"

#include "core/ImaColor.h"

#include <cmath>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int width = 1 + data[0] * 8, height = 1 + data[1] * 8;
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
    TFitsStrings header;
    InitFitsHeader(header);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos || blank == 0 || blank > 8) continue;
        const std::string key = line.substr(0, blank), value = line.substr(blank + 1);
        // The sign is a string key; the rest are numbers as a header writes them.
        if (key == "PLTDECSN") SetFitsString(header, key, value, true);
        else SetFitsCard(header, PadFitsKey(key) + "= " + value);
    }
    TDssPlate plate;
    double s[8] = {};
    if (!ReadDssPlate(header, plate) || !DssLinearSolution(plate, width, height, s)) return 0;
    for (double v : s)
        if (!std::isfinite(v)) __builtin_trap();
    const double determinant = s[2] * s[6] - s[3] * s[5];
    if (!(std::fabs(determinant) > 0)) __builtin_trap();
    // The centre pixel to the sky and back.
    const double x = (width - 1) / 2.0, y = (height - 1) / 2.0;
    double ra = 0, dec = 0, xi = 0, eta = 0;
    GnomonicToSky(ra, dec, s[2] * x + s[3] * y + s[4], s[5] * x + s[6] * y + s[7], s[0], s[1]);
    SkyToGnomonic(xi, eta, ra, dec, s[0], s[1]);
    const double bx = ((xi - s[4]) * s[6] - (eta - s[7]) * s[3]) / determinant;
    const double by = ((eta - s[7]) * s[2] - (xi - s[4]) * s[5]) / determinant;
    if (!std::isfinite(bx) || !std::isfinite(by) || std::fabs(bx - x) > 0.01 || std::fabs(by - y) > 0.01)
        __builtin_trap();
    return 0;
}
