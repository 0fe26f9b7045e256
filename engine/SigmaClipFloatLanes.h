#pragma once
// The combination of eight neighbouring pixels at once when values are combined as floats: the n
// values of each pixel sorted by one comparator network across the lanes, then clipped and summed
// in double in the order SigmaClipValues(float*) takes, with exactly its results. A pixel whose
// result could depend on where the sort leaves values that compare equal but differ (zeros of both
// signs, denormals when they count as zero) or that holds a NaN is left to SigmaClipValues.
#include "engine/SigmaClipLanes.h"

#include <cstdint>

// How a slot's values are held; each is read as a float the way a static_cast reads it.
enum class TLaneValues : uint8_t { Unsigned16, Signed32, Float };

class TSigmaClipFloatLanes {
public:
    // n >= 4 values a pixel.
    TSigmaClipFloatLanes(int n, double k, bool clip);

    // sources[s]: slot s's values, kinds[s] how it holds them; the eight pixels start at index first.
    // results: what SigmaClipValues returns for each pixel; rejected: the values it replaced, of
    // the pixels settled here. Returns the pixels not settled, bit l for pixel first + l.
    unsigned Combine(const void* const* sources, const TLaneValues* kinds, int64_t first, double* results,
                     int64_t& rejected);

    using TCombine = unsigned (*)(const TSigmaLanePlan& plan, const void* const* sources, const TLaneValues* kinds,
                                  int64_t first, double* results, int64_t& rejected);

private:
    TSigmaLanePlan plan_;
    TCombine combine_;
};
