#pragma once
// Routines on plain float arrays shared by the planes, the display state and the filters:
// range scans that clean unusable values, histogram accumulation, sorts, robust central values
// and small table helpers. Arrays with a capacity come as spans; indices beyond them are never
// touched. The SSE twins give exactly the results of the scalar routines.
#include <cmath>
#include <cstdint>
#include <span>

struct TFloatRange {
    float Min;
    float Max;
};

// Start values of the cleaning scans: an empty scan leaves min above max.
inline constexpr float kScanStartMin = 0x1p83f;
inline constexpr float kScanStartMax = -0x1p83f;

// Values of magnitude 2^63 or more, infinities and NaN become 0 in place and stay out of the
// range. The rounding scans also round every value to an integral one (half to even).
void MinMaxClean(float* values, int64_t n, TFloatRange& range);
void MinMaxCleanSSE(float* values, int64_t n, TFloatRange& range);
void MinMaxCleanRound(float* values, int64_t n, TFloatRange& range);
void MinMaxCleanRoundSSE(float* values, int64_t n, TFloatRange& range);

// The range the cleaning scan would give, without writing, when every value is usable; false
// otherwise. Equal extremes but for a zero's sign: which zero the cleaning scan keeps depends on
// its order. A reader runs it on each slice it has just decoded, while the slice is in the cache.
bool MinMaxOfUsableValues(const float* values, int64_t n, TFloatRange& range);

// Rounds 2 * pairs values in place, half to even.
void RoundFloatPairs(float* values, int64_t pairs);

// The bin of one value: clamped into low..high (NaN counts as high), then round(scale * (v - low))
// in single precision, exactly as the SSE loop computes it.
inline int HistogramBin(float v, float low, float high, float scale) {
    float c = v < high ? v : high;
    c = c > low ? c : low;
    return static_cast<int>(std::nearbyint((c - low) * scale));
}
// bins[HistogramBin(v)] += 1 for n values; the bins must cover round(scale * (high - low)).
void HistogramAdd(const float* values, int32_t* bins, int64_t n, float scale, float low, float high);
void HistogramAddSSE(const float* values, int32_t* bins, int64_t n, float low, float high, float scale);

// Sorts values[lo..hi] ascending in place (quicksort, middle pivot); the range is limited to the span.
void QuickSortFloats(std::span<float> values, int lo, int hi);
// The same, exchanging companions[i] along with values[i] (pixel positions kept with samples).
void QuickSortFloatsIndexed(std::span<float> values, std::span<int32_t> companions, int lo, int hi);
inline void SwapFloats(float& a, float& b) {
    const float t = a;
    a = b;
    b = t;
}

// Sorts the first n values; the result is v[n div 2] and spread (v[2n div 3] - v[n div 3]) / 2.
double MedianSpread(std::span<float> values, int n, double& spread);
// Mean of the middle third (of the sorted order) after rejecting values far outside it; MedianSpread
// below 10 values. Reorders the first n values.
double ClippedMean(std::span<float> values, int n, double& spread);
// Reorders the first n values and returns the one at index (n - 1) div 2: the lower median.
float QuickSelectMedian(std::span<float> values, int n);

// Linear interpolation in table[0..lastIndex]; the end entries stand beyond both ends.
float InterpolateTable(std::span<const float> table, int lastIndex, double x);

// Extremes of the first n values, starting from 1e25 and -1e25.
void FloatMinMax(std::span<const float> values, int n, float& min, float& max);
// Position of the smallest (largest) of values[0..high]; the first one wins on ties.
int ArgMin(std::span<const float> values, int high);
int ArgMax(std::span<const float> values, int high);
// Sum of the first n values, or of values[0..high] when n < 0, in single precision.
float FloatSum(std::span<const float> values, int high, int n);
