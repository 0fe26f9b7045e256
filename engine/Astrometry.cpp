#include "engine/Astrometry.h"

#include "core/ImaColor.h"
#include "core/LibNumeric.h"

#include <cmath>
#include <numbers>

namespace {

double PixelSeparation(const TQImage& image, double x1, double y1, double x2, double y2) {
    double ra1 = 0, dec1 = 0, ra2 = 0, dec2 = 0;
    image.PixelToSky(x1, y1, ra1, dec1);
    image.PixelToSky(x2, y2, ra2, dec2);
    return AngularDistance(ra1 * kDegree, ra2 * kDegree, dec1 * kDegree, dec2 * kDegree);
}
} // namespace

void SkyToStandard(double ra, double dec, double ra0, double dec0, double& xi, double& eta) {
    SkyToGnomonic(xi, eta, ra, dec, ra0, dec0);
}

void StandardToSky(double xi, double eta, double ra0, double dec0, double& ra, double& dec) {
    GnomonicToSky(ra, dec, xi, eta, ra0, dec0);
}

void PlateToSky(const TPlateSolution& s, double x, double y, double& raDegrees, double& decDegrees) {
    const double xi = s[2] * x + s[3] * y + s[4];
    const double eta = s[5] * x + s[6] * y + s[7];
    StandardToSky(xi, eta, s[0], s[1], raDegrees, decDegrees);
    raDegrees /= kDegree;
    decDegrees /= kDegree;
}

double Haversine(double x) { return (1 - std::cos(x)) / 2; }

double AngularDistance(double raA, double raB, double decA, double decB) {
    const double h = Haversine(decB - decA) + std::cos(decA) * std::cos(decB) * Haversine(raB - raA);
    // Rounding can carry 1 - 2h a hair beyond -1..1 near 0 and pi.
    const double c = 1 - 2 * h;
    return std::acos(c > 1 ? 1 : (c < -1 ? -1 : c));
}

double PositionAngle(double raA, double raB, double decA, double decB) {
    return std::atan2(decB - decA, std::cos((decA + decB) / 2) * (raA - raB));
}

double FieldWidthAngle(const TQImage& image) {
    if (!image.AstroValid) return 0;
    const double w = image.GetWidth(), h = image.GetHeight();
    return PixelSeparation(image, 0, h / 2, w - 1, h / 2) * (w + 1) / w;
}

double FieldHeightAngle(const TQImage& image) {
    if (!image.AstroValid) return 0;
    const double w = image.GetWidth(), h = image.GetHeight();
    return PixelSeparation(image, w / 2, 0, w / 2, h - 1) * (h + 1) / h;
}

void FindNorthEastAngles(const TQImage& image, double& north, double& east) {
    north = east = 0;
    if (!image.AstroValid) return;
    const double cx = image.GetWidth() / 2.0, cy = image.GetHeight() / 2.0;
    double ra0 = 0, dec0 = 0;
    image.PixelToSky(cx, cy, ra0, dec0);
    double bestDec = -999, bestRa = -999;
    for (int i = 0; i < 48; ++i) {
        const double theta = i * 2 * std::numbers::pi / 48;
        double ra = 0, dec = 0;
        image.PixelToSky(cx + std::cos(theta), cy - std::sin(theta), ra, dec);
        // Right ascension relative to the centre, so that a field on the 0h line still finds east.
        const double dra = std::remainder(ra - ra0, 360.0);
        if (dec > bestDec) {
            bestDec = dec;
            north = theta;
        }
        if (dra > bestRa) {
            bestRa = dra;
            east = theta;
        }
    }
}
