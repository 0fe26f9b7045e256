/*
 * Checks the float array routines on short inputs with known answers and on seeded random ones
 * against a plainer reference. The scans and histograms run in a scalar and an SSE form on the
 * same values and have to agree; QuickSortFloats is held against std::sort, and QuickSelectMedian
 * against the sorted array. ClippedMean is compared bit for bit with a reference that itself uses
 * QuickSortFloats, so a change to that sort can show up there too. The seeds are fixed, so a
 * failure repeats with the same standard library.
 */
#include "core/LibFloatArrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Values that exercise every branch of the scans: halves, negatives, signed zeros, the cleaning
// limit 2^63, the SSE rounding limit 2^29, infinities and NaN.
std::vector<float> AwkwardValues(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    const float specials[] = {0.5f,    1.5f,     2.5f,         -0.5f,        -2.5f,  -0.3f,  -0.0f, 0.0f,
                              kNaN,    kInf,     -kInf,        0x1p63f,      -0x1p63f, 0x1p62f, 0x1p29f,
                              0x1p29f - 32, -0x1p30f, 1e-40f, 65535.5f, 1e30f};
    std::uniform_real_distribution<float> uniform(-70000.0f, 70000.0f);
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        // About a quarter of the values are specials, a quarter are exact halves and the rest are
        // uniform.
        const unsigned pick = rng() % 4;
        v[i] = pick == 0 ? specials[rng() % std::size(specials)] : uniform(rng);
        // For example 1234.3 doubles to 2468.6, rounds to 2469 and becomes 1234.5, a tie that
        // shows which way a scan rounds.
        if (pick == 1) v[i] = std::nearbyint(v[i] * 2) / 2; // exact halves
    }
    return v;
}

// Compares bytes because == would call a NaN different from itself and -0 equal to 0.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

} // namespace

TEST(FloatArrays, MinMaxCleanReplacesUnusableValuesByZero) {
    std::vector<float> v = {1, kNaN, 3};
    TFloatRange r;
    MinMaxClean(v.data(), 3, r);
    // The zero put in place of the NaN does not count for the range, otherwise the minimum would
    // be 0.
    EXPECT_EQ(r.Min, 1);
    EXPECT_EQ(r.Max, 3);
    EXPECT_EQ(v, (std::vector<float>{1, 0, 3}));

    std::vector<float> limits = {0x1p63f, -kInf, std::nextafter(0x1p63f, 0.0f), -5};
    MinMaxClean(limits.data(), 4, r);
    // The limit itself is already cleaned away: 2^63 becomes 0, while the next smaller float
    // stays.
    EXPECT_EQ(limits, (std::vector<float>{0, 0, std::nextafter(0x1p63f, 0.0f), -5}));
    EXPECT_EQ(r.Min, -5);
    EXPECT_EQ(r.Max, std::nextafter(0x1p63f, 0.0f));
}

TEST(FloatArrays, MinMaxCleanRoundRoundsHalfToEven) {
    std::vector<float> v = {1.5f, 2.5f};
    TFloatRange r;
    MinMaxCleanRound(v.data(), 2, r);
    // Both become 2; rounding halves away from zero would turn 2.5 into 3. The range is that of
    // the rounded values.
    EXPECT_EQ(v, (std::vector<float>{2, 2}));
    EXPECT_EQ(r.Min, 2);
    EXPECT_EQ(r.Max, 2);
}

TEST(FloatArrays, EmptyScanLeavesTheStartValues) {
    TFloatRange r{0, 0};
    MinMaxCleanSSE(nullptr, 0, r);
    // The range passed in is overwritten, not widened. A minimum above the maximum marks a scan
    // that saw no value.
    EXPECT_EQ(r.Min, 0x1p83f);
    EXPECT_EQ(r.Max, -0x1p83f);
}

TEST(FloatArrays, SseScansGiveTheScalarResultsBitForBit) {
    // An SSE register holds four floats, so these lengths cover a tail alone (1, 3), full vectors
    // alone (4, 64) and both (7, 1001).
    for (std::size_t n : {1u, 3u, 4u, 7u, 64u, 1001u}) {
        for (bool round : {false, true}) {
            std::vector<float> scalar = AwkwardValues(n, static_cast<unsigned>(n));
            // Copied before the scans run, since they change their array in place.
            std::vector<float> vector = scalar;
            TFloatRange rs, rv;
            if (round) {
                MinMaxCleanRound(scalar.data(), static_cast<int64_t>(n), rs);
                MinMaxCleanRoundSSE(vector.data(), static_cast<int64_t>(n), rv);
            } else {
                MinMaxClean(scalar.data(), static_cast<int64_t>(n), rs);
                MinMaxCleanSSE(vector.data(), static_cast<int64_t>(n), rv);
            }
            EXPECT_TRUE(SameBits(scalar, vector)) << n << " round " << round;
            EXPECT_EQ(rs.Min, rv.Min);
            EXPECT_EQ(rs.Max, rv.Max);
        }
    }
}

// The reader's scan stands in for the cleaning scan only where that would clean nothing: then its
// extremes are the cleaning scan's; any value the cleaning touches refuses it.
TEST(FloatArrays, UsableValueScanGivesTheCleaningRangeOrRefuses) {
    for (std::size_t n : {0u, 1u, 3u, 4u, 7u, 16u, 64u, 1001u}) {
        std::vector<float> values = AwkwardValues(n, static_cast<unsigned>(n) + 7);
        // The negated comparison also catches NaN, for which every ordering comparison is false.
        // After this loop the cleaning scan finds nothing to replace, so its range is the one to
        // expect.
        for (float& v : values)
            if (!(std::fabs(v) < 0x1p63f)) v = 0;
        std::vector<float> cleaned = values;
        TFloatRange expected{}, found{};
        MinMaxCleanSSE(cleaned.data(), static_cast<int64_t>(n), expected);
        ASSERT_TRUE(MinMaxOfUsableValues(values.data(), static_cast<int64_t>(n), found)) << n;
        EXPECT_EQ(found.Min, expected.Min) << n;
        EXPECT_EQ(found.Max, expected.Max) << n;
        // There is no element to spoil, and n - 1 would wrap round to a huge index.
        if (n == 0) continue;
        // One refusing value, in the vector part and in the tail.
        for (float bad : {kNaN, kInf, -kInf, 0x1p63f, -0x1p64f})
            for (std::size_t at : {std::size_t{0}, n - 1}) {
                std::vector<float> spoilt = values;
                spoilt[at] = bad;
                EXPECT_FALSE(MinMaxOfUsableValues(spoilt.data(), static_cast<int64_t>(n), found)) << n << " " << at;
            }
    }
}

TEST(FloatArrays, RoundFloatPairsRoundsTwiceThePairCount) {
    std::vector<float> v = {0.5f, 1.5f, -2.5f, 3.7f, 9.5f};
    RoundFloatPairs(v.data(), 2);
    // Two pairs are four values: 0.5, 1.5, -2.5 and 3.7 are rounded, halves to even, and the fifth
    // stays 9.5.
    EXPECT_EQ(v, (std::vector<float>{0, 2, -2, 4, 9.5f}));
}

TEST(FloatArrays, HistogramAddClampsAndRoundsIntoBins) {
    // 4 bins over 0..3 with scale 1: -7 and NaN clamp to the ends, 1.5 rounds to 2.
    const std::vector<float> v = {-7, 0.4f, 1.5f, 2.5f, 3, 99, kNaN};
    std::vector<int32_t> bins(4, 0);
    HistogramAdd(v.data(), bins.data(), static_cast<int64_t>(v.size()), 1.0f, 0.0f, 3.0f);
    // Bin 0 counts -7 and 0.4, bin 2 counts 1.5 and 2.5, which both round to the even 2, and bin 3
    // counts 3, 99 and NaN: NaN lands at the high end.
    EXPECT_EQ(bins, (std::vector<int32_t>{2, 0, 2, 3}));
}

TEST(FloatArrays, HistogramAddSseCountsLikeTheScalarLoop) {
    const std::vector<float> v = AwkwardValues(5003, 17);
    const float low = -1000, high = 60000;
    // Maps low to bin 0 and high to bin 4095. The samples reach beyond both limits, so the
    // clamping is compared as well.
    const float scale = 4095.0f / (high - low);
    std::vector<int32_t> scalar(4097, 0), vector(4097, 0);
    HistogramAdd(v.data(), scalar.data(), static_cast<int64_t>(v.size()), scale, low, high);
    // The argument order differs from the scalar call: here scale comes last, there before the
    // limits. All three are floats, so the compiler does not notice a swap.
    HistogramAddSSE(v.data(), vector.data(), static_cast<int64_t>(v.size()), low, high, scale);
    EXPECT_EQ(scalar, vector);
}

TEST(FloatArrays, QuickSortMatchesAStandardSortOnAwkwardInputs) {
    std::mt19937 rng(5);
    // Empty, single, swapped and all-equal arrays, then sorted, reversed and heavily tied ones
    // below, the usual hard cases for a quicksort. None holds NaN, which std::sort cannot order.
    std::vector<std::vector<float>> inputs = {{}, {1}, {2, 1}, std::vector<float>(500, 3.0f)};
    std::vector<float> ascending(300), descending(300), fewValues(1000), random(1000);
    for (int i = 0; i < 300; ++i) ascending[i] = static_cast<float>(i), descending[i] = static_cast<float>(300 - i);
    for (auto& f : fewValues) f = static_cast<float>(rng() % 3);
    for (auto& f : random) f = static_cast<float>(rng() % 100000) / 7;
    inputs.insert(inputs.end(), {ascending, descending, fewValues, random});
    for (std::vector<float> v : inputs) {
        std::vector<float> expected = v;
        std::sort(expected.begin(), expected.end());
        // The last index is inclusive, so the empty array is passed as 0 to -1 and has to be left
        // alone.
        QuickSortFloats(v, 0, static_cast<int>(v.size()) - 1);
        EXPECT_EQ(v, expected);
    }
}

TEST(FloatArrays, QuickSortStaysInsideTheRangeAndTheArray) {
    std::vector<float> v = {9, 8, 7, 6, 5};
    QuickSortFloats(v, 1, 3);
    // Indices 1 to 3 are sorted, both ends included; 9 and 5 outside them do not move.
    EXPECT_EQ(v, (std::vector<float>{9, 6, 7, 8, 5}));
    QuickSortFloats(v, -4, 99); // limited to the array
    EXPECT_EQ(v, (std::vector<float>{5, 6, 7, 8, 9}));
}

TEST(FloatArrays, IndexedSortCarriesTheCompanions) {
    std::vector<float> v = {3, 1, 2, 1, 0.5f};
    std::vector<int32_t> who = {0, 1, 2, 3, 4};
    const std::vector<float> original = v;
    QuickSortFloatsIndexed(v, who, 0, 4);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    // The value 1 occurs twice, so the order of its companions is open. Looking each one up in the
    // original array accepts either order.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(original[who[i]], v[i]);
}

TEST(FloatArrays, TheTwoMedianConventions) {
    // QuickSelectMedian takes index (n - 1) div 2 (the lower median), MedianSpread index n div 2.
    std::vector<float> a = {4, 1, 3, 2};
    std::vector<float> b = a;
    // Sorted, the values are 1 2 3 4. Index (4 - 1) div 2 = 1 gives 2 here, index 4 div 2 = 2
    // gives 3 below.
    EXPECT_EQ(QuickSelectMedian(a, 4), 2);
    double spread;
    EXPECT_EQ(MedianSpread(b, 4, spread), 3);
    EXPECT_EQ(spread, (3 - 2) / 2.0); // v[8 div 3] - v[4 div 3]
    std::vector<float> odd = {5, 1, 4, 2, 3};
    EXPECT_EQ(QuickSelectMedian(odd, 5), 3);
}

TEST(FloatArrays, QuickSelectMedianFindsTheLowerMedianOfRandomArrays) {
    std::mt19937 rng(11);
    for (int n = 1; n <= 60; ++n) {
        std::vector<float> v(static_cast<std::size_t>(n));
        // Only 20 different values, so the longer arrays are full of ties.
        for (auto& f : v) f = static_cast<float>(rng() % 20);
        std::vector<float> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(QuickSelectMedian(v, n), sorted[(n - 1) / 2]) << n;
    }
    std::vector<float> none;
    // A count larger than the empty array gives 0 instead of a read past its end.
    EXPECT_EQ(QuickSelectMedian(none, 5), 0);
}

TEST(FloatArrays, MedianSpreadOfOneValue) {
    std::vector<float> v = {7.25f};
    double spread = -1;
    EXPECT_EQ(MedianSpread(v, 1, spread), 7.25);
    // Both spread indices, 2 div 3 and 1 div 3, are 0, so the value is subtracted from itself.
    EXPECT_EQ(spread, 0);
    EXPECT_EQ(MedianSpread(v, 0, spread), 0);
}

TEST(FloatArrays, ClippedMeanBelowTenValuesIsTheMedian) {
    std::vector<float> v = {9, 1, 8, 2, 7, 3, 6, 4, 1000};
    double spread;
    EXPECT_EQ(ClippedMean(v, 9, spread), 6); // sorted: 1 2 3 4 6 7 8 9 1000, index 4
    // Indices 18 div 3 = 6 and 9 div 3 = 3 hold 8 and 4.
    EXPECT_EQ(spread, (8 - 4) / 2.0);
}

TEST(FloatArrays, ClippedMeanIgnoresOutliersAtBothEnds) {
    // 1..28 with -1000 and 1000: the middle third after rejection is 11..19.
    std::vector<float> v;
    for (int i = 1; i <= 28; ++i) v.push_back(static_cast<float>(i));
    v.push_back(-1000);
    v.push_back(1000);
    std::shuffle(v.begin(), v.end(), std::mt19937(3));
    double spread;
    // Sorted, indices 10 and 20 hold 10 and 20, so the spread is 5 and values outside 0 to 30 are
    // rejected. One outlier goes to each end, and indices 11 to 19 then hold 11 to 19, with mean
    // 15.
    EXPECT_EQ(ClippedMean(v, 30, spread), 15);
    EXPECT_EQ(spread, 5);
}

namespace {

// The definition: sort, reject beyond a third's width around the middle third (alternately to
// +1e25 and -1e25), sort again, mean of the middle third.
double ClippedMeanBySorting(std::vector<float> v, double& spread) {
    const int n = static_cast<int>(v.size());
    // Not std::sort, whose behaviour is undefined for the samples that contain NaN.
    QuickSortFloats(v, 0, n - 1);
    const double a = v[n / 3], b = v[2 * n / 3], d = b - a;
    spread = d / 2;
    float reject = 1e25f;
    for (float& x : v)
        if (x < a - d || x > b + d) {
            // The alternating sign sends rejected values to both ends in turn, which keeps the
            // middle third near the centre. The loop runs over sorted values, so the order decides
            // which one gets which sign. NaN fails both comparisons and stays.
            x = reject;
            reject = -reject;
        }
    QuickSortFloats(v, 0, n - 1);
    double sum = 0;
    // The border elements themselves are left out: for n = 10 the sum takes indices 4 and 5 and is
    // divided by 6 - 1 - 3 = 2.
    for (int i = n / 3 + 1; i <= 2 * n / 3 - 1; ++i) sum += v[i];
    return sum / (2 * n / 3 - 1 - n / 3);
}

// Lets a NaN result match the same NaN, and tells results apart that differ in the last bit.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

TEST(FloatArrays, ClippedMeanGivesTheResultOfSortingBitForBit) {
    // All kinds draw from this one generator in turn, so inserting a kind or a size changes the
    // samples of those after it.
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0, 1);
    // Each kind of sample: counts, ties, units far apart (no exact sum), outliers, NaN, infinity,
    // values beyond the rejected values' +-1e25.
    const std::function<float(int)> kinds[] = {
        [&](int) { return std::round(1000 + 30 * noise(random)); },
        [&](int) { return 1000 + 30 * noise(random); },
        [&](int) { return 1e-3f * noise(random); },
        [&](int i) { return i % 3 == 0 ? 1e-30f * noise(random) : 1e6f * noise(random); },
        [&](int i) { return i % 7 == 0 ? 1e5f * noise(random) : 100 + noise(random); },
        [&](int i) { return i % 5 == 0 ? kNaN : noise(random); },
        [&](int i) { return i % 9 == 0 ? kInf : i % 11 == 0 ? -kInf : noise(random); },
        [&](int i) { return static_cast<float>(i % 4); },
        [&](int i) { return (i % 2 ? 1 : -1) * std::pow(10.0f, 30 * noise(random)); },
        [&](int) { return 1e30f * (1 + 0.1f * noise(random)); },
        [&](int) { return -1e30f * (1 + 0.1f * noise(random)); },
    };
    // The sizes start at 10 because shorter arrays give the median, which the reference does not
    // compute.
    for (size_t kind = 0; kind < std::size(kinds); ++kind)
        for (int n : {10, 11, 12, 37, 500, 4999, 70001}) {
            std::vector<float> v(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = kinds[kind](i);
            double expectedSpread = 0, spread = 0;
            // The reference takes its vector by value, so ClippedMean still gets the unsorted
            // sample.
            const double expected = ClippedMeanBySorting(v, expectedSpread);
            const double result = ClippedMean(v, n, spread);
            EXPECT_TRUE(SameBits(result, expected)) << kind << " " << n << ": " << result << " " << expected;
            EXPECT_TRUE(SameBits(spread, expectedSpread)) << kind << " " << n;
        }
}

TEST(FloatArrays, InterpolateTable) {
    const std::vector<float> t = {10, 20, 40, 80};
    struct Case {
        double x;
        float expected;
    } cases[] = {{-3, 10}, {0, 10}, {0.5, 15}, {1, 20}, {1.75, 35}, {2, 40}, {3, 80}, {3 + 5, 80}};
    // Between entries the result is linear: 1.75 gives 20 + 0.75 * (40 - 20) = 35. Outside the
    // table the nearest end value holds.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(InterpolateTable(t, 3, c.x), c.expected) << c.x;
    EXPECT_EQ(InterpolateTable(t, 99, 50), 80); // lastIndex limited to the table
}

TEST(FloatArrays, ExtremesAndSums) {
    const std::vector<float> v = {1, 5, 5, -2, -2};
    // Of equal extremes the first index is returned.
    EXPECT_EQ(ArgMax(v, 2), 1);
    EXPECT_EQ(ArgMin(v, 4), 3);
    EXPECT_EQ(ArgMin(v, 2), 0);
    float mn, mx;
    // The second argument is a count here: 3 covers 1, 5, 5, and -2 at index 3 stays out. In
    // FloatSum below it is the last index, so 4 covers all five values.
    FloatMinMax(v, 3, mn, mx);
    EXPECT_EQ(mn, 1);
    EXPECT_EQ(mx, 5);
    FloatMinMax(v, 0, mn, mx);
    // With nothing to look at, the start values remain, the minimum above the maximum.
    EXPECT_EQ(mn, 1e25f);
    EXPECT_EQ(mx, -1e25f);
    EXPECT_EQ(FloatSum(v, 4, -1), 7);
    // 6 is 1 + 5, the first two values; with -1 above the whole range is summed.
    EXPECT_EQ(FloatSum(v, 4, 2), 6);
    EXPECT_EQ(FloatSum(v, 99, -1), 7); // limited to the array
}
