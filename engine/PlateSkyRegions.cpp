#include "engine/PlateSkyRegions.h"

#include "core/LibNumeric.h"
#include "engine/Astrometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
double Wrapped(double ra) {
    const double r = std::fmod(ra, 360.0);
    return r < 0 ? r + 360 : r;
}

TSkyRegion Cap(bool north, double edge, double margin) {
    TSkyRegion r;
    r.Ra = 0;
    r.Dec = north ? 90 : -90;
    r.HalfWidth = 180;
    r.DecLow = north ? edge - margin : -90;
    r.DecHigh = north ? 90 : edge + margin;
    const double radius = (r.DecHigh - r.DecLow) * kDegree;
    r.Area = 2 * std::numbers::pi * (1 - std::cos(radius)) / (kDegree * kDegree);
    return r;
}
} // namespace

std::vector<TSkyRegion> PlateSearchRegions(double ra, double dec, double raRange, double decRange, double core,
                                           double margin) {
    std::vector<TSkyRegion> regions;
    if (!(core > 0) || !(margin >= 0)) return regions;
    const double low = std::max(dec - decRange / 2, -90.0), high = std::min(dec + decRange / 2, 90.0);
    if (high < low) return regions;
    const int bands = std::max(1, static_cast<int>(std::ceil((high - low) / core)));
    const double bandHeight = (high - low) / bands;
    for (int b = 0; b < bands; ++b) {
        const double b0 = low + b * bandHeight, b1 = b0 + bandHeight;
        // Within half a region of a pole the band is a cap about it.
        if (b1 > 90 - core / 2 && b0 > 0) {
            regions.push_back(Cap(true, b0, margin));
            continue;
        }
        if (b0 < -90 + core / 2 && b1 < 0) {
            regions.push_back(Cap(false, b1, margin));
            continue;
        }
        const double poleward = std::min(std::max(std::fabs(b0), std::fabs(b1)), 89.0);
        const double extent = core / std::cos(poleward * kDegree);
        const bool whole = raRange >= 360 || raRange + extent >= 360;
        const double span = whole ? 360 : std::max(raRange, 1e-6);
        const int columns = std::max(1, static_cast<int>(std::ceil(span / extent)));
        const double width = span / columns;
        const double reach = std::min(poleward + margin, 89.9);
        for (int c = 0; c < columns; ++c) {
            TSkyRegion r;
            r.Ra = Wrapped((whole ? 0 : ra - span / 2) + (c + 0.5) * width);
            r.Dec = (b0 + b1) / 2;
            r.HalfWidth = std::min(180.0, width / 2 + margin / std::cos(reach * kDegree));
            r.DecLow = std::max(b0 - margin, -90.0);
            r.DecHigh = std::min(b1 + margin, 90.0);
            r.Area = (r.DecHigh - r.DecLow) * 2 * r.HalfWidth * std::cos(r.Dec * kDegree);
            regions.push_back(r);
        }
    }
    const double ra0 = ra * kDegree, dec0 = dec * kDegree;
    std::stable_sort(regions.begin(), regions.end(), [&](const TSkyRegion& a, const TSkyRegion& b) {
        return AngularDistance(ra0, a.Ra * kDegree, dec0, a.Dec * kDegree) <
               AngularDistance(ra0, b.Ra * kDegree, dec0, b.Dec * kDegree);
    });
    return regions;
}
