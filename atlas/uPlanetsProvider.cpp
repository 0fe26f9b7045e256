#include "atlas/uPlanetsProvider.h"

#include "atlas/uMoon.h"
#include "core/LibLang.h"
#include "core/LibNumeric.h"
#include "engine/Astrometry.h"

#include <cmath>

namespace {

constexpr double kEarthRadiusKm = 6378.14, kMoonRadiusKm = 1737.4;

// Degrees between two places given in degrees.
double AngleBetween(double ra1, double dec1, double ra2, double dec2) {
    return AngularDistance(ra1 * kDegree, ra2 * kDegree, dec1 * kDegree, dec2 * kDegree) / kDegree;
}

// The chart's size fields of a disk: the symbol's semi-axis in pixels is size · height / 4000 /
// field, and a degree spans about 60 / 57.3 · height / field pixels.
int32_t SizeOfDiameter(double arcseconds) {
    return static_cast<int32_t>(std::lround(arcseconds / 7200 * 60 / 57.2958 * 4000));
}

} // namespace

void TSolarSystemProvider::PlaceBodies(double jd) {
    if (jd == jd_) return;
    jd_ = jd;
    for (int i = 0; i < kSolarBodies; ++i) {
        TBodyPlace place;
        SolarBodyPlace(static_cast<TSolarBody>(i), jd, place);
        TSkyItem& item = items_[i];
        item = TSkyItem{};
        item.RA = place.RA;
        item.Dec = place.Dec;
        item.Magnitude = static_cast<float>(place.Magnitude);
        item.Kind = i == 0 ? kSkySun : kSkyPlanet;
        item.Size1 = item.Size2 = SizeOfDiameter(place.Diameter);
        item.Name = TranslateString(SolarBodyName(static_cast<TSolarBody>(i)));
    }
    // The Moon: its phase angle taken as 180 degrees less the elongation (Allen's magnitude).
    TSkyItem& moon = items_[kMoonIndex];
    moon = TSkyItem{};
    MoonPosition(jd, moon.RA, moon.Dec);
    double lambda = 0, beta = 0, earthRadii = 0;
    MoonEcliptic((jd + DeltaT(jd) / 86400 - 2451545) / 36525, lambda, beta, earthRadii);
    const double phase = 180 - AngleBetween(moon.RA, moon.Dec, items_[0].RA, items_[0].Dec);
    moon.Magnitude = static_cast<float>(-12.73 + 0.026 * phase + 4e-9 * std::pow(phase, 4));
    moon.Kind = kSkyMoon;
    const double semiDiameter = std::asin(kMoonRadiusKm / (earthRadii * kEarthRadiusKm)) / kDegree * 3600;
    moon.Size1 = moon.Size2 = SizeOfDiameter(2 * semiDiameter);
    moon.Name = TranslateString("Moon");
}

int TSolarSystemProvider::Search(TSkyHit* hits, int, double ra, double dec, double radius, double, double,
                                 double julianDate, int start, int maxCount) {
    PlaceBodies(julianDate);
    int count = 0;
    for (int i = 0; i < static_cast<int>(items_.size()) && count < maxCount; ++i) {
        const TSkyItem& item = items_[i];
        const double semiDiameter = item.Size1 / (60 / 57.2958 * 4000);
        if (AngleBetween(ra, dec, item.RA, item.Dec) > radius + semiDiameter) continue;
        TSkyHit& hit = hits[start + count++];
        hit = TSkyHit{};
        hit.Provider = this;
        hit.Index = i;
    }
    return count;
}

int TSolarSystemProvider::GetItem(int index, TSkyItem& item) {
    if (index >= 0 && index < static_cast<int>(items_.size())) item = items_[index];
    return -1;
}
