#pragma once
// The Sun, the Moon and the planets Mercury to Neptune as an atlas object source: their places
// for the chart's date.
#include "atlas/uPlanets.h"
#include "atlas/uSkyProviders.h"

#include <array>

class TSolarSystemProvider : public TSkyProvider {
public:
    bool Open() override { return true; }
    bool Close() override { return true; }
    // The bodies whose disk reaches into the circle, whatever the magnitude limit.
    int Search(TSkyHit* hits, int capacity, double ra, double dec, double radius, double minMagnitude,
               double magnitudeLimit, double julianDate, int start, int maxCount) override;
    // Index 0 the Sun, 1..7 Mercury to Neptune, 8 the Moon.
    int GetItem(int index, TSkyItem& item) override;

    static constexpr int kMoonIndex = kSolarBodies;

private:
    void PlaceBodies(double jd);

    std::array<TSkyItem, kSolarBodies + 1> items_;
    double jd_ = -1;
};
