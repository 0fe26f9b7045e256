#include "core/ImaDssPlate.h"

#include "core/ImaColor.h"
#include "core/ImaGridFit.h"
#include "core/LibNumeric.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {
constexpr double kArcsecond = kDegree / 3600;
// A pixel's side on the sky that a plate scan may have.
constexpr double kFinestPixel = 0.001 * kArcsecond;
constexpr double kCoarsestPixel = 10 * kDegree;
// The sine of the smallest angle between the pixel axes on the sky: below it the solution cannot
// be inverted with any use.
constexpr double kLeastSkew = 1e-3;

// Finite, with pixel sides of a plausible scale and axes that are not (nearly) parallel.
bool Plausible(const double* solution) {
    for (int i = 0; i < 8; ++i)
        if (!std::isfinite(solution[i])) return false;
    const double a = solution[2], b = solution[3], d = solution[5], e = solution[6];
    const double sideX = std::hypot(a, d), sideY = std::hypot(b, e);
    for (double side : {sideX, sideY})
        if (!(side >= kFinestPixel && side <= kCoarsestPixel)) return false;
    return std::fabs(a * e - b * d) >= kLeastSkew * sideX * sideY;
}

bool ReadReal(const TFitsStrings& header, const std::string& key, double& value) {
    bool exists = false;
    value = GetFitsReal(header, key, exists);
    return exists && std::isfinite(value);
}

} // namespace

bool ReadDssPlate(const TFitsStrings& header, TDssPlate& plate) {
    double h = 0, m = 0, s = 0, d = 0, dm = 0, ds = 0;
    if (!ReadReal(header, "PLTRAH", h) || !ReadReal(header, "PLTRAM", m) || !ReadReal(header, "PLTRAS", s) ||
        !ReadReal(header, "PLTDECD", d) || !ReadReal(header, "PLTDECM", dm) || !ReadReal(header, "PLTDECS", ds))
        return false;
    bool hasSign = false;
    const std::string sign = GetFitsString(header, "PLTDECSN", hasSign);
    if (!hasSign) return false;
    const double sgn = sign.find('-') != std::string::npos ? -1 : 1;
    plate.Ra0 = 15 * (h + m / 60 + s / 3600) * kDegree;
    plate.Dec0 = sgn * (std::fabs(d) + dm / 60 + ds / 3600) * kDegree;
    if (!ReadReal(header, "CNPIX1", plate.CornerX) || !ReadReal(header, "CNPIX2", plate.CornerY) ||
        !ReadReal(header, "XPIXELSZ", plate.PixelX) || !ReadReal(header, "YPIXELSZ", plate.PixelY) ||
        !ReadReal(header, "PPO3", plate.CentreX) || !ReadReal(header, "PPO6", plate.CentreY))
        return false;
    if (!(plate.PixelX > 0) || !(plate.PixelY > 0)) return false;
    for (int i = 0; i < 13; ++i)
        if (!ReadReal(header, "AMDX" + std::to_string(i + 1), plate.Amdx[i]) ||
            !ReadReal(header, "AMDY" + std::to_string(i + 1), plate.Amdy[i]))
            return false;
    return true;
}

void DssPixelToSky(const TDssPlate& plate, double x, double y, double& ra, double& dec) {
    // Plate pixels count from the scan's corner, with the pixel centre half a pixel in.
    const double px = x + 1 + plate.CornerX - 0.5, py = y + 1 + plate.CornerY - 0.5;
    const double u = (plate.CentreX - plate.PixelX * px) / 1000, v = (plate.PixelY * py - plate.CentreY) / 1000;
    const double u2 = u * u, v2 = v * v, uv = u * v, r2 = u2 + v2;
    const auto& a = plate.Amdx;
    const auto& b = plate.Amdy;
    const double xi = a[0] * u + a[1] * v + a[2] + a[3] * u2 + a[4] * uv + a[5] * v2 + a[6] * r2 + a[7] * u2 * u +
                      a[8] * u2 * v + a[9] * u * v2 + a[10] * v2 * v + a[11] * u * r2 + a[12] * u * r2 * r2;
    const double eta = b[0] * v + b[1] * u + b[2] + b[3] * v2 + b[4] * uv + b[5] * u2 + b[6] * r2 + b[7] * v2 * v +
                       b[8] * v2 * u + b[9] * v * u2 + b[10] * u2 * u + b[11] * v * r2 + b[12] * v * r2 * r2;
    GnomonicToSky(ra, dec, xi * kArcsecond, eta * kArcsecond, plate.Ra0, plate.Dec0);
}

bool DssLinearSolution(const TDssPlate& plate, int width, int height, double* solution) {
    if (width < 2 || height < 2) return false;
    const TPixelSky skyOf = [&plate](double x, double y, double& ra, double& dec) {
        DssPixelToSky(plate, x, y, ra, dec);
        return true;
    };
    double found[8], worstMiss = 0;
    if (!FitGridSolution(width, height, skyOf, found, worstMiss) || !Plausible(found)) return false;
    std::copy(found, found + 8, solution);
    return true;
}
