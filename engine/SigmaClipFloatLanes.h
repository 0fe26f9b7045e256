#pragma once
// The combination of eight neighbouring pixels at once when values are combined as floats: the n
// values of each pixel sorted by one comparator network across the lanes, then clipped and summed
// in double in the order SigmaClipValues(float*) takes, with exactly its results. A pixel whose
// result could depend on where the sort leaves values that compare equal but differ (zeros of both
// signs, denormals when they count as zero) or that holds a NaN is left to SigmaClipValues.
#include "engine/SigmaClipLanes.h"

#include <cstdint>
#include <vector>

// How a slot's values are held; each is read as a float the way a static_cast reads it.
enum class TLaneValues : uint8_t { Unsigned16, Signed32, Float };

class TSigmaClipFloatLanes {
public:
    // n >= 4 values a pixel.
    TSigmaClipFloatLanes(int n, double k, bool clip);

    // The most groups of eight pixels one call combines.
    static constexpr int kMaxGroups = 64;

    // sources[s]: slot s's values, kinds[s] how it holds them; the groups start at index first.
    // results[i]: what SigmaClipValues returns for pixel first + i; unsettled[g], bit l: pixel
    // first + 8 g + l is left to SigmaClipValues (its result here means nothing). rejected: the
    // values it replaced, of the pixels settled here. 1 <= groups <= kMaxGroups.
    void Combine(const void* const* sources, const TLaneValues* kinds, int64_t first, int groups, double* results,
                 uint8_t* unsettled, int64_t& rejected);

    // out[i] = static_cast<float>(results[i] / divisor) for a count that is a multiple of 8.
    static void StoreDivided(const double* results, int count, double divisor, float* out);

    using TCombine = void (*)(const TSigmaLanePlan& plan, const float* const* rows, int groups, double* results,
                              uint8_t* unsettled, int64_t& rejected);

private:
    TSigmaLanePlan plan_;
    TCombine combine_;
    // Each slot's values of the run as floats: its own where it holds floats, else converted here.
    std::vector<const float*> rows_;
    std::vector<float> converted_;
};
