#pragma once
// Orders a target list into an observing path: through the hour bands 0h..23h, south to north in
// even bands and north to south in odd ones, then improved by random exchanges within a band.
#include "core/LibRandom.h"

#include <cstdint>
#include <string>
#include <vector>

struct TEquCoord {
    std::string Name;
    float Ra = 0;  // degrees
    float Dec = 0; // degrees
    int Band = 0;  // RA / 15 truncated, 0..23
};

// The cost of slewing from a to b: the larger axis difference plus an eighth of the smaller one,
// rising faster than linearly.
double StepCost(const TEquCoord& a, const TEquCoord& b);

class TEquSorter {
public:
    explicit TEquSorter(uint64_t seed = StreamSeed()) : random_(seed) {}

    void Add(const std::string& name, double ra, double dec);
    int Count() const { return static_cast<int>(items_.size()); }
    // n in 0..Count - 1.
    const TEquCoord& Item(int n) const { return items_.at(n); }
    void Sort();
    // 4,000,000 random exchanges, each kept when it does not lengthen the path; needs 4 targets.
    void Optimize();
    // StepCost summed over the pairs from first to last (clamped to 0..Count - 2).
    double PathCost(int first, int last) const;
    static double BandKey(const TEquCoord& item);

private:
    std::vector<TEquCoord> items_;
    TRandomStream random_;
};
