#include "atlas/uMinorPlanetsProvider.h"

#include "atlas/uMinorPlanets.h"
#include "atlas/uMpcDesignation.h"
#include "core/LibNumeric.h"
#include "core/LibStrings.h"
#include "core/uVelmorix.h"

#include <cmath>

int TMinorPlanetsProvider::Search(TSkyHit* hits, int, double ra, double dec, double radius, double, double magnitudeLimit,
                                  double, int start, int maxCount) {
    const double limit = std::trunc((magnitudeLimit + options_.MinorPlanetExtraMag) * 10);
    const double lowest = RoundHalfEven((dec - radius) * 1e6), highest = RoundHalfEven((dec + radius) * 1e6);
    const TSkyRaWindow window(ra, dec, radius);
    int count = 0;
    for (int i = 0; i < table_.Count() && count < maxCount; ++i) {
        const TMPItem& object = *table_.Item(i);
        if (object.Dec < lowest || object.Dec > highest || object.Magnitude > limit) continue;
        if (!object.IsComet() && !options_.ShowAsteroids) continue;
        if (!window.Contains(object.RA * 0.000001)) continue;
        TSkyHit& hit = hits[start + count++];
        hit = TSkyHit{};
        hit.Provider = this;
        hit.Index = i;
    }
    return count;
}

int TMinorPlanetsProvider::GetItem(int index, TSkyItem& item) {
    if (index < 0 || index >= table_.Count()) return -1;
    const TMPItem& object = *table_.Item(index);
    item.RA = object.RA * 1e-6;
    item.Dec = object.Dec * 1e-6;
    item.Magnitude = static_cast<float>(object.Magnitude * 0.1);
    item.Kind = object.IsComet() ? kSkyComet : kSkyAsteroid;
    item.Source = 0;
    std::string designation(TrimText(std::string_view(object.Designation, 8)));
    if (!options_.MPCPackedFormat)
        designation = object.IsComet() ? UnpackCometDesignation(designation) : UnpackMinorPlanetNumber(designation);
    const std::string name(TrimText(std::string_view(object.Name, 24)));
    switch (options_.MinorPlanetName) {
    case TMinorPlanetName::mpnCode: item.Name = designation; break;
    case TMinorPlanetName::mpnName: item.Name = name; break;
    case TMinorPlanetName::mpnCodeName: item.Name = designation + " " + name; break;
    }
    if (item.Name.size() > kSkyItemNameLength) item.Name.resize(kSkyItemNameLength);
    if (object.IsComet())
        item.Angle = static_cast<int32_t>(RoundHalfEven(table_.CometTailAngle(index) / kDegree));
    return -1;
}
