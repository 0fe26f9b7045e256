#include "core/LibFloatArrays.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <immintrin.h>

namespace {

constexpr float kUsableLimit = 0x1p63f;
// Floats of this magnitude or more are integral already and too large for the 32-bit conversion.
constexpr float kRoundLimitSSE = 0x1p29f;

// Later equal values win, as in the SSE min and max instructions.
inline void TakeExtremes(float v, float& mn, float& mx) {
    mn = mn < v ? mn : v;
    mx = mx > v ? mx : v;
}

template <bool Round> void MinMaxCleanScalar(float* values, int64_t n, TFloatRange& range) {
    float mn = kScanStartMin;
    float mx = kScanStartMax;
    for (int64_t i = 0; i < n; ++i) {
        float v = values[i];
        // A cleaned value is not part of the range.
        if (!(std::fabs(v) < kUsableLimit)) {
            values[i] = 0;
            continue;
        }
        if constexpr (Round) v = values[i] = std::nearbyint(v);
        TakeExtremes(v, mn, mx);
    }
    range = {mn, mx};
}

// Rounds each lane to an integral value with the sign of the input kept, so that -0.3 gives -0
// exactly as nearbyint does.
inline __m128 RoundLanes(__m128 v) {
    const __m128 signBit = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u)));
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 small = _mm_cmplt_ps(_mm_and_ps(v, absMask), _mm_set1_ps(kRoundLimitSSE));
    const __m128 rounded = _mm_or_ps(_mm_cvtepi32_ps(_mm_cvtps_epi32(v)), _mm_and_ps(v, signBit));
    return _mm_or_ps(_mm_and_ps(small, rounded), _mm_andnot_ps(small, v));
}

template <bool Round> void MinMaxCleanVector(float* values, int64_t n, TFloatRange& range) {
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 limit = _mm_set1_ps(kUsableLimit);
    const __m128 startMin = _mm_set1_ps(kScanStartMin);
    const __m128 startMax = _mm_set1_ps(kScanStartMax);
    __m128 mn4 = startMin;
    __m128 mx4 = startMax;
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 original = _mm_loadu_ps(values + i);
        const __m128 usable = _mm_cmplt_ps(_mm_and_ps(original, absMask), limit);
        __m128 v = _mm_and_ps(original, usable);
        if constexpr (Round) v = RoundLanes(v);
        // Written back only where a lane changed: a clean plane is then read, not rewritten.
        const __m128i same = _mm_cmpeq_epi32(_mm_castps_si128(v), _mm_castps_si128(original));
        if (_mm_movemask_ps(_mm_castsi128_ps(same)) != 0xF) _mm_storeu_ps(values + i, v);
        // Cleaned lanes take the start values, so they never become an extreme.
        mn4 = _mm_min_ps(mn4, _mm_or_ps(_mm_and_ps(usable, v), _mm_andnot_ps(usable, startMin)));
        mx4 = _mm_max_ps(mx4, _mm_or_ps(_mm_and_ps(usable, v), _mm_andnot_ps(usable, startMax)));
    }
    alignas(16) float mins[4];
    alignas(16) float maxs[4];
    _mm_store_ps(mins, mn4);
    _mm_store_ps(maxs, mx4);
    float mn = kScanStartMin;
    float mx = kScanStartMax;
    for (int k = 0; k < 4; ++k) {
        mn = mn < mins[k] ? mn : mins[k];
        mx = mx > maxs[k] ? mx : maxs[k];
    }
    TFloatRange tail;
    MinMaxCleanScalar<Round>(values + i, n - i, tail);
    range = {mn < tail.Min ? mn : tail.Min, mx > tail.Max ? mx : tail.Max};
}

template <class SwapAt> void QuickSortRange(float* a, int lo, int hi, const SwapAt& swapAt) {
    // Recursing into the smaller part and looping on the larger keeps the stack shallow.
    while (lo < hi) {
        int i = lo;
        int j = hi;
        const float pivot = a[lo + (hi - lo) / 2];
        do {
            while (a[i] < pivot) ++i;
            while (a[j] > pivot) --j;
            if (i <= j) {
                swapAt(i, j);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - lo < hi - i) {
            if (lo < j) QuickSortRange(a, lo, j, swapAt);
            lo = i;
        } else {
            if (i < hi) QuickSortRange(a, i, hi, swapAt);
            hi = j;
        }
    }
}

int LimitCount(int n, std::size_t capacity) {
    return static_cast<int>(std::min<int64_t>(n, static_cast<int64_t>(capacity)));
}
// The highest index to use of a non-empty array.
int LimitLast(int last, std::size_t capacity) { return LimitCount(last, capacity - 1); }

} // namespace

void MinMaxClean(float* values, int64_t n, TFloatRange& range) { MinMaxCleanScalar<false>(values, n, range); }
void MinMaxCleanSSE(float* values, int64_t n, TFloatRange& range) { MinMaxCleanVector<false>(values, n, range); }
void MinMaxCleanRound(float* values, int64_t n, TFloatRange& range) { MinMaxCleanScalar<true>(values, n, range); }
void MinMaxCleanRoundSSE(float* values, int64_t n, TFloatRange& range) {
    MinMaxCleanVector<true>(values, n, range);
}

namespace {

// MinMaxOfUsableValues over whole groups of sixteen, two sets of lanes side by side: false, or true
// with the lanes' extremes folded into mn and mx and done set to the values taken.
[[gnu::target("avx2")]] bool UsableGroupsOfSixteen(const float* values, int64_t n, float& mn, float& mx,
                                                    int64_t& done) {
    const __m256i absMask = _mm256_set1_epi32(0x7FFFFFFF);
    __m256 mnA = _mm256_set1_ps(kScanStartMin), mxA = _mm256_set1_ps(kScanStartMax), mnB = mnA, mxB = mxA;
    // The largest magnitude as bits: NaN lies above every usable value's pattern.
    __m256i topA = _mm256_setzero_si256(), topB = topA;
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256 a = _mm256_loadu_ps(values + i), b = _mm256_loadu_ps(values + i + 8);
        topA = _mm256_max_epu32(topA, _mm256_and_si256(_mm256_castps_si256(a), absMask));
        topB = _mm256_max_epu32(topB, _mm256_and_si256(_mm256_castps_si256(b), absMask));
        mnA = _mm256_min_ps(mnA, a);
        mxA = _mm256_max_ps(mxA, a);
        mnB = _mm256_min_ps(mnB, b);
        mxB = _mm256_max_ps(mxB, b);
    }
    const __m256i top = _mm256_max_epu32(topA, topB);
    const __m256i limit = _mm256_set1_epi32(static_cast<int>(std::bit_cast<uint32_t>(kUsableLimit)));
    if (!_mm256_testz_si256(_mm256_cmpeq_epi32(_mm256_max_epu32(top, limit), top), _mm256_set1_epi32(-1)))
        return false;
    alignas(32) float mins[8];
    alignas(32) float maxs[8];
    _mm256_store_ps(mins, _mm256_min_ps(mnA, mnB));
    _mm256_store_ps(maxs, _mm256_max_ps(mxA, mxB));
    for (int k = 0; k < 8; ++k) {
        mn = mn < mins[k] ? mn : mins[k];
        mx = mx > maxs[k] ? mx : maxs[k];
    }
    done = i;
    return true;
}

} // namespace

bool MinMaxOfUsableValues(const float* values, int64_t n, TFloatRange& range) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    float mn = kScanStartMin, mx = kScanStartMax;
    int64_t i = 0;
    if (avx2 && !UsableGroupsOfSixteen(values, n, mn, mx, i)) return false;
    for (; i < n; ++i) {
        const float v = values[i];
        if (!(std::fabs(v) < kUsableLimit)) return false;
        TakeExtremes(v, mn, mx);
    }
    range = {mn, mx};
    return true;
}

void RoundFloatPairs(float* values, int64_t pairs) {
    for (int64_t i = 0; i < 2 * pairs; ++i) values[i] = std::nearbyint(values[i]);
}

void HistogramAdd(const float* values, int32_t* bins, int64_t n, float scale, float low, float high) {
    for (int64_t i = 0; i < n; ++i) ++bins[HistogramBin(values[i], low, high, scale)];
}

void HistogramAddSSE(const float* values, int32_t* bins, int64_t n, float low, float high, float scale) {
    const __m128 lo4 = _mm_set1_ps(low);
    const __m128 hi4 = _mm_set1_ps(high);
    const __m128 scale4 = _mm_set1_ps(scale);
    alignas(16) int32_t index[4];
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // min(v, high) gives high for NaN, as HistogramBin does.
        const __m128 c = _mm_max_ps(_mm_min_ps(_mm_loadu_ps(values + i), hi4), lo4);
        _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_cvtps_epi32(_mm_mul_ps(_mm_sub_ps(c, lo4), scale4)));
        ++bins[index[0]];
        ++bins[index[1]];
        ++bins[index[2]];
        ++bins[index[3]];
    }
    HistogramAdd(values + i, bins, n - i, scale, low, high);
}

void QuickSortFloats(std::span<float> values, int lo, int hi) {
    if (values.empty()) return;
    lo = std::max(lo, 0);
    hi = LimitLast(hi, values.size());
    float* a = values.data();
    QuickSortRange(a, lo, hi, [a](int i, int j) { SwapFloats(a[i], a[j]); });
}

void QuickSortFloatsIndexed(std::span<float> values, std::span<int32_t> companions, int lo, int hi) {
    const std::size_t capacity = std::min(values.size(), companions.size());
    if (capacity == 0) return;
    lo = std::max(lo, 0);
    hi = LimitLast(hi, capacity);
    float* a = values.data();
    int32_t* c = companions.data();
    QuickSortRange(a, lo, hi, [a, c](int i, int j) {
        SwapFloats(a[i], a[j]);
        std::swap(c[i], c[j]);
    });
}

double MedianSpread(std::span<float> values, int n, double& spread) {
    n = LimitCount(n, values.size());
    spread = 0;
    if (n < 1) return 0;
    QuickSortFloats(values, 0, n - 1);
    spread = (static_cast<double>(values[2 * n / 3]) - values[n / 3]) / 2;
    return values[n / 2];
}

namespace {

// Whether summing these floats in double is exact in any order, so that any order gives the sum of
// the sorted order: every partial sum is a multiple of the smallest unit in the last place and stays
// below 2^53 such units.
bool SumIsExactInAnyOrder(const float* v, int count) {
    float largest = 0;
    uint32_t lowestExponent = 255;
    for (int i = 0; i < count; ++i) {
        const uint32_t bits = std::bit_cast<uint32_t>(v[i]) & 0x7FFFFFFFu;
        if (bits >= 0x7F800000u) return false;
        if (bits == 0) continue;
        largest = std::max(largest, std::bit_cast<float>(bits));
        lowestExponent = std::min(lowestExponent, std::max(bits >> 23, 1u));
    }
    if (largest == 0) return true;
    // A float of biased exponent e is a multiple of 2^(e - 150); subnormals, of 2^-149.
    const int smallestUnit = static_cast<int>(lowestExponent) - 150;
    return static_cast<double>(largest) * count < std::ldexp(1.0, std::numeric_limits<double>::digits + smallestUnit);
}

// With the order statistics at n / 3 and 2n / 3 in place: sets the spread and replaces the values
// far outside the middle third. Rejected values go to both ends in turn, so the middle third stays
// the middle third; the count of each sign does not depend on the order the values are in.
void RejectFarValues(float* v, int n, double& spread) {
    const double a = v[n / 3];
    const double b = v[2 * n / 3];
    const double d = b - a;
    spread = d / 2;
    float reject = 1e25f;
    for (int i = 0; i < n; ++i) {
        if (v[i] < a - d || v[i] > b + d) {
            v[i] = reject;
            reject = -reject;
        }
    }
}

double MeanOfMiddle(const float* v, int n) {
    const int first = n / 3 + 1;
    const int last = 2 * n / 3 - 1;
    if (last < first) return 0;
    double sum = 0;
    for (int i = first; i <= last; ++i) sum += v[i];
    return sum / (last - first + 1);
}

// Puts the values of sorted positions first and last (first <= last) there, with the values that
// sort between them in between, unordered.
void SelectRange(float* v, int n, int first, int last) {
    std::nth_element(v, v + first, v + n);
    if (last > first) std::nth_element(v + first + 1, v + last, v + n);
}

// With the order statistics at n / 3 and 2n / 3 in place and those between them and beyond them
// apart: puts the values of sorted positions lo..hi there, each one selected within its part.
void PlaceRanks(float* v, int n, int lo, int hi) {
    const int third = n / 3, twoThirds = 2 * n / 3;
    auto select = [&](int k, int from) {
        if (k == third || k == twoThirds) return;
        const int begin = k < third ? 0 : k < twoThirds ? third + 1 : twoThirds + 1;
        const int end = k < third ? third : k < twoThirds ? twoThirds : n;
        std::nth_element(v + std::max(begin, from), v + k, v + end);
    };
    select(lo, 0);
    if (hi > lo) select(hi, lo + 1);
}

// The middle third after the rejection, read off the first selection: the rejected values are the
// lowest and the highest; they come back as (low + high) / 2 values -1e25 below the kept ones and
// the rest 1e25 above them, as long as no kept value lies beyond those.
bool MeanAfterRejection(float* v, int n, double& mean, double& spread) {
    const double a = v[n / 3];
    const double b = v[2 * n / 3];
    const double d = b - a;
    // Only the values below n / 3 can fall short and only those above 2n / 3 reach beyond; the
    // middle lies between a and b.
    int low = 0, high = 0;
    bool beyond = !(std::fabs(a) <= 1e25f && std::fabs(b) <= 1e25f);
    for (int i = 0; i < n / 3; ++i) {
        const bool under = v[i] < a - d;
        low += under;
        beyond |= !under && v[i] < -1e25f;
    }
    for (int i = 2 * n / 3 + 1; i < n; ++i) {
        const bool over = v[i] > b + d;
        high += over;
        beyond |= !over && v[i] > 1e25f;
    }
    if (beyond) return false;
    spread = d / 2;
    const int first = n / 3 + 1;
    const int last = 2 * n / 3 - 1;
    if (last < first) {
        mean = 0;
        return true;
    }
    // Position i of the second order holds rank i - shift of the first among the kept ones.
    const int shift = (low + high) / 2 - low;
    const int lo = std::max(first - shift, low);
    const int hi = std::min(last - shift, n - high - 1);
    const int negatives = std::max(0, std::min(lo, last - shift + 1) - (first - shift));
    const int positives = std::max(0, last - shift - std::max(hi, first - shift - 1));
    double sum = 0;
    for (int i = 0; i < negatives; ++i) sum += -1e25f;
    if (lo <= hi) {
        PlaceRanks(v, n, lo, hi);
        if (negatives + positives > 0 || !SumIsExactInAnyOrder(v + lo, hi - lo + 1)) std::sort(v + lo, v + hi + 1);
        for (int i = lo; i <= hi; ++i) sum += v[i];
    }
    for (int i = 0; i < positives; ++i) sum += 1e25f;
    mean = sum / (last - first + 1);
    return true;
}

} // namespace

double ClippedMean(std::span<float> values, int n, double& spread) {
    n = LimitCount(n, values.size());
    if (n < 10) return MedianSpread(values, n, spread);
    float* v = values.data();
    // NaN has no place in a selection's order: such samples keep the two whole sorts.
    if (std::any_of(v, v + n, [](float x) { return std::isnan(x); })) {
        QuickSortFloats(values, 0, n - 1);
        RejectFarValues(v, n, spread);
        QuickSortFloats(values, 0, n - 1);
        return MeanOfMiddle(v, n);
    }
    // Selections give the sort's order statistics and, with the middle summed in sorted order
    // unless every order gives that sum, the sort's result.
    SelectRange(v, n, n / 3, 2 * n / 3);
    double mean = 0;
    if (MeanAfterRejection(v, n, mean, spread)) return mean;
    RejectFarValues(v, n, spread);
    const int first = n / 3 + 1;
    const int last = 2 * n / 3 - 1;
    SelectRange(v, n, first, last);
    if (!SumIsExactInAnyOrder(v + first, last - first + 1)) std::sort(v + first, v + last + 1);
    return MeanOfMiddle(v, n);
}

float QuickSelectMedian(std::span<float> values, int n) {
    n = LimitCount(n, values.size());
    if (n < 1) return 0;
    float* a = values.data();
    const int k = (n - 1) / 2;
    int l = 0;
    int ir = n - 1;
    for (;;) {
        if (ir <= l + 1) {
            if (ir == l + 1 && a[ir] < a[l]) SwapFloats(a[l], a[ir]);
            return a[k];
        }
        // Median of three: a[l] <= a[l + 1] <= a[ir] bound both scans below.
        const int mid = l + (ir - l) / 2;
        SwapFloats(a[mid], a[l + 1]);
        if (a[l] > a[ir]) SwapFloats(a[l], a[ir]);
        if (a[l + 1] > a[ir]) SwapFloats(a[l + 1], a[ir]);
        if (a[l] > a[l + 1]) SwapFloats(a[l], a[l + 1]);
        int i = l + 1;
        int j = ir;
        const float pivot = a[l + 1];
        for (;;) {
            do ++i;
            while (a[i] < pivot);
            do --j;
            while (a[j] > pivot);
            if (j < i) break;
            SwapFloats(a[i], a[j]);
        }
        a[l + 1] = a[j];
        a[j] = pivot;
        if (j >= k) ir = j - 1;
        if (j <= k) l = i;
    }
}

float InterpolateTable(std::span<const float> table, int lastIndex, double x) {
    if (table.empty()) return 0;
    lastIndex = std::max(LimitLast(lastIndex, table.size()), 0);
    const double i = std::nearbyint(x - 0.5);
    if (!(i >= 0)) return table[0];
    if (i >= lastIndex) return table[lastIndex];
    const int k = static_cast<int>(i);
    const double t = x - i;
    return static_cast<float>(table[k] * (1 - t) + table[k + 1] * t);
}

void FloatMinMax(std::span<const float> values, int n, float& min, float& max) {
    n = LimitCount(n, values.size());
    min = 1e25f;
    max = -1e25f;
    for (int i = 0; i < n; ++i) {
        if (values[i] < min) min = values[i];
        if (values[i] > max) max = values[i];
    }
}

int ArgMin(std::span<const float> values, int high) {
    if (values.empty()) return -1;
    high = LimitLast(high, values.size());
    int best = 0;
    for (int i = 1; i <= high; ++i)
        if (values[i] < values[best]) best = i;
    return best;
}

int ArgMax(std::span<const float> values, int high) {
    if (values.empty()) return -1;
    high = LimitLast(high, values.size());
    int best = 0;
    for (int i = 1; i <= high; ++i)
        if (values[i] > values[best]) best = i;
    return best;
}

float FloatSum(std::span<const float> values, int high, int n) {
    const int m = LimitCount(n < 0 ? high + 1 : n, values.size());
    float sum = 0;
    for (int i = 0; i < m; ++i) sum += values[i];
    return sum;
}
