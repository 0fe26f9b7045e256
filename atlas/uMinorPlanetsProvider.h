#pragma once
// Serves the objects of a minor-planet table to the star atlas.
#include "atlas/uSkyProviders.h"

struct TAtlasOptions;
class TMinorPlanets;

class TMinorPlanetsProvider : public TSkyProvider {
public:
    TMinorPlanetsProvider(const TMinorPlanets& table, const TAtlasOptions& options)
        : table_(table), options_(options) {}

    bool Open() override { return true; }
    bool Close() override { return true; }
    // Objects of the table's last computed positions inside the circle and brighter than the
    // limit plus the extra magnitude of the options.
    int Search(TSkyHit* hits, int capacity, double ra, double dec, double radius, double minMagnitude,
               double magnitudeLimit, double julianDate, int start, int maxCount) override;
    int GetItem(int index, TSkyItem& item) override;

private:
    const TMinorPlanets& table_;
    const TAtlasOptions& options_;
};
