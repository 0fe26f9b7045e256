#include "core/ImaDssPlate.h"

#include "core/ImaColor.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace {
constexpr double kArcsecond = std::numbers::pi / 180 / 3600;
// A pixel's side on the sky that a plate scan may have.
constexpr double kFinestPixel = 0.001 * kArcsecond;
constexpr double kCoarsestPixel = 10 * std::numbers::pi / 180;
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

// The solution of 3 x 3 normal equations by Cramer's rule; false when singular.
bool Solve3(const double m[3][3], const double r[3], double out[3]) {
    const auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    if (!(std::fabs(d) > 0)) return false;
    for (int c = 0; c < 3; ++c) {
        double t[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) t[i][j] = j == c ? r[i] : m[i][j];
        out[c] = det(t) / d;
    }
    return true;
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
    plate.Ra0 = 15 * (h + m / 60 + s / 3600) * std::numbers::pi / 180;
    plate.Dec0 = sgn * (std::fabs(d) + dm / 60 + ds / 3600) * std::numbers::pi / 180;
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
    double ra0 = 0, dec0 = 0;
    DssPixelToSky(plate, (width - 1) / 2.0, (height - 1) / 2.0, ra0, dec0);
    constexpr int kGrid = 11;
    double m[3][3] = {}, rx[3] = {}, ry[3] = {};
    for (int i = 0; i < kGrid; ++i)
        for (int j = 0; j < kGrid; ++j) {
            const double x = (width - 1) * i / (kGrid - 1.0), y = (height - 1) * j / (kGrid - 1.0);
            double ra = 0, dec = 0, xi = 0, eta = 0;
            DssPixelToSky(plate, x, y, ra, dec);
            SkyToGnomonic(xi, eta, ra, dec, ra0, dec0);
            const double basis[3] = {x, y, 1};
            for (int r = 0; r < 3; ++r) {
                rx[r] += basis[r] * xi;
                ry[r] += basis[r] * eta;
                for (int c = 0; c < 3; ++c) m[r][c] += basis[r] * basis[c];
            }
        }
    double abc[3] = {}, def[3] = {};
    if (!Solve3(m, rx, abc) || !Solve3(m, ry, def)) return false;
    const double found[8] = {ra0, dec0, abc[0], abc[1], abc[2], def[0], def[1], def[2]};
    if (!Plausible(found)) return false;
    std::copy(found, found + 8, solution);
    return true;
}
