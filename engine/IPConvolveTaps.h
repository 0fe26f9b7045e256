#pragma once
// The inner loop of the direct filters: a row of weighted sums of pixels at fixed offsets.
#include <cstdint>
#include <span>

// One weight of a direct filter and the offset, in floats, of the pixel it weighs.
struct TWeightedOffset {
    int64_t Offset;
    float Weight;
};

// out[i] := (0 + in[i + t.Offset] * t.Weight for each tap t in order) * scale, for i < count, each
// product and sum rounded to float. Wide registers are used where the processor has them; the
// values do not depend on that, nor on count.
void SumWeightedTaps(const float* in, float* out, int64_t count, std::span<const TWeightedOffset> taps, float scale);
