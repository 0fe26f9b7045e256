#include "engine/SigmaMan.h"

#include "engine/SigmaClipFloatLanes.h"
#include "engine/SigmaClipLanes.h"

#include "core/ImaColor.h"
#include "core/ImaReaders.h"
#include "core/LibPlaneAlloc.h"
#include "core/LibThreads.h"
#include "tests/engine/AstrometryTestSupport.h"
#include "tests/engine/WorkplaceFrames.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::unique_ptr<TQImage> FlatImage(int width, int height, bool colour, float value) {
    auto image = std::make_unique<TQImage>();
    image->Allocate(width, height, colour);
    image->Fill(value);
    return image;
}

// Every image of the list as one image of the same small size, of floating-point values if asked.
bool AddFlat(TSigmaMan& combiner, const std::vector<float>& values, bool floating = false) {
    for (float v : values) {
        auto image = FlatImage(4, 3, false, v);
        image->RealFloat = floating;
        if (!combiner.AddImage(*image)) return false;
    }
    return true;
}

float CombinedValue(TSigmaMan& combiner, int mode, double k) {
    auto result = FlatImage(4, 3, false, -7);
    EXPECT_TRUE(combiner.Combine(mode, *result, k));
    return result->Plane1().Data()[11];
}

} // namespace

TEST(SigmaMan, ClipValuesTable) {
    struct TCase {
        std::vector<int32_t> values;
        double k;
        bool clip;
        int64_t result;
        int64_t rejected;
    } const cases[] = {
        {{5000, 103, 100, 102, 101}, 1.5, true, 508, 1},
        {{5000, 103, 100, 102, 101}, 1.5, false, 102, 0},
        {{7}, 3, true, 7, 0},
        {{10, 13}, 3, false, 11, 0},
        {{-10, -13}, 3, false, -11, 0}, // truncated toward zero
        {{10, 13}, 3, true, 23, 0},
        {{40, 10, 13}, 3, false, 13, 0},
        {{40, 10, 13}, 0.1, true, 39, 0}, // three values are never clipped
        {{4, 1, 3, 2}, 3, false, 3, 0},   // the upper middle value
        {{2147483647, 2147483647, 2147483647, 2147483647, 2147483647}, 3, true, 5 * int64_t{2147483647}, 0},
        {{-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647, 2147483647}, 1, true, int64_t{2147483645}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        std::vector<int32_t> v = c.values;
        TClipCounters counters;
        EXPECT_EQ(SigmaClipValues(v.data(), static_cast<int>(v.size()), counters, c.k, c.clip), c.result);
        EXPECT_EQ(counters.Rejected, c.rejected);
        EXPECT_EQ(counters.Total, c.clip && v.size() > 3 ? static_cast<int64_t>(v.size()) : 0);
    }
}

TEST(SigmaMan, LongListsAreSortedAndClippedAlike) {
    // 61 values: 0..59 shuffled plus one outlier; beyond 50 values another sort runs.
    std::vector<int32_t> values;
    for (int i = 0; i < 60; ++i) values.push_back((i * 37) % 60);
    values.push_back(100000);
    std::vector<int32_t> copy = values;
    TClipCounters counters;
    EXPECT_EQ(SigmaClipValues(copy.data(), 61, counters, 1.0, false), 30);
    copy = values;
    // lo = v[20] = 20, hi = v[40] = 40, centre 30, half width 22: 0..7, 53..59 and the outlier
    // become 30.
    const int64_t kept = (8 + 52) * 45 / 2;
    EXPECT_EQ(SigmaClipValues(copy.data(), 61, counters, 1.0, true), kept + 16 * 30);
    EXPECT_EQ(counters.Rejected, 16);
    EXPECT_EQ(counters.Total, 61);
}

TEST(SigmaMan, ModesOfTwoAndThreeImages) {
    const float nan = std::nanf("");
    struct TCase {
        std::vector<float> images;
        int mode;
        float expected;
        bool floating = false;
    } const cases[] = {
        {{10, 13}, cmMedian, 11},      {{10, 13}, cmClippedMean, 12},      {{10, 13}, cmClippedSum, 23},
        {{10, 13, 40}, cmMedian, 13},  {{10, 13, 40}, cmClippedMean, 13},  {{10, 13, 40}, cmClippedSum, 39},
        {{100, 101, 102, 103, 5000}, cmClippedMean, 102},
        // Normalised flats: the median of two is their mean, a master at the flats' level.
        {{0.4f, 0.6f}, cmMedian, 0.5f, true},
        // A NaN pixel counts as 0 in whatever frame it lies.
        {{0.5f, nan, 0.6f}, cmMedian, 0.5f, true},
        {{nan, 0.5f, 0.6f}, cmMedian, 0.5f, true},
        {{0.6f, 0.5f, nan}, cmMedian, 0.5f, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.images) + " mode " + std::to_string(c.mode));
        TSigmaMan combiner(10, fs::temp_directory_path().string());
        ASSERT_TRUE(AddFlat(combiner, c.images, c.floating));
        EXPECT_FLOAT_EQ(CombinedValue(combiner, c.mode, 1.5), c.expected);
    }
    TSigmaMan empty(10, fs::temp_directory_path().string());
    auto result = FlatImage(4, 3, false, 0);
    EXPECT_FALSE(empty.Combine(cmMedian, *result, 3));
}

TEST(SigmaMan, StorageKeepsEveryValueOfEveryPlane) {
    struct TCase {
        float green, red, blue;
        bool colour;
        TSigmaStorage kind;
        float back[3];
    } const cases[] = {
        {65535, 0, 0, false, skMemory16, {65535, 0, 0}},
        {65536, 0, 0, false, skMemory32, {65536, 0, 0}},
        {-0.4f, 0, 0, false, skMemory16, {0, 0, 0}},
        {-3, 0, 0, false, skMemory32, {-3, 0, 0}},
        {100.6f, 70000, 5, true, skMemory32, {101, 70000, 5}},
        {100, 5, -20, true, skMemory32, {100, 5, -20}},
        {3e9f, -3e9f, 12, true, skMemory32, {2147483647.0f, -2147483648.0f, 12}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.green);
        TSigmaMan combiner(10, fs::temp_directory_path().string());
        auto image = FlatImage(5, 2, c.colour, c.green);
        if (c.colour) {
            image->RedPlane().Data()[3] = c.red;
            image->BluePlane().Data()[9] = c.blue;
        }
        ASSERT_TRUE(combiner.AddImage(*image));
        EXPECT_EQ(combiner.Storage(0), c.kind);
        auto result = FlatImage(5, 2, c.colour, 0);
        ASSERT_TRUE(combiner.Combine(cmMedian, *result, 3));
        EXPECT_EQ(result->Plane1().Data()[0], c.back[0]);
        if (c.colour) {
            EXPECT_EQ(result->RedPlane().Data()[3], c.back[1]);
            EXPECT_EQ(result->BluePlane().Data()[9], c.back[2]);
        }
    }
}

// The frame is converted in chunks of a million values side by side: a value beyond 16 bits in the
// last chunk only still keeps every value of the frame, in 32 bits.
TEST(SigmaMan, AValueBeyondSixteenBitsInALaterChunkKeepsTheWholeFrame) {
    constexpr int kWidth = 1500, kHeight = 1000;
    TSigmaMan combiner(100, fs::temp_directory_path().string());
    auto image = FlatImage(kWidth, kHeight, false, 0);
    float* values = image->Plane1().Data();
    for (int64_t i = 0; i < int64_t{kWidth} * kHeight; ++i) values[i] = static_cast<float>(i % 60000);
    values[int64_t{kWidth} * kHeight - 1] = 70000;
    ASSERT_TRUE(combiner.AddImage(*image));
    EXPECT_EQ(combiner.Storage(0), skMemory32);
    auto result = FlatImage(kWidth, kHeight, false, -1);
    ASSERT_TRUE(combiner.Combine(cmMedian, *result, 3));
    for (int64_t i = 0; i < int64_t{kWidth} * kHeight; ++i)
        ASSERT_EQ(result->Plane1().Data()[i], values[i]) << i;
}

TEST(SigmaMan, RefusesTheThousandAndFirstImage) {
    TSigmaMan combiner(10, fs::temp_directory_path().string());
    auto image = FlatImage(2, 2, false, 1);
    for (int i = 0; i < kSigmaMaxImages; ++i) ASSERT_TRUE(combiner.AddImage(*image));
    EXPECT_FALSE(combiner.AddImage(*image));
    EXPECT_EQ(combiner.ImageCount(), kSigmaMaxImages);
}

TEST(SigmaMan, RefusesAnImageWithoutMemory) {
    TSigmaMan combiner(10, fs::temp_directory_path().string());
    auto image = FlatImage(100, 100, false, 1);
    SetPlaneAllocFailAbove(1000);
    const bool added = combiner.AddImage(*image);
    SetPlaneAllocFailAbove(0);
    EXPECT_FALSE(added);
    EXPECT_EQ(combiner.ImageCount(), 0);
    EXPECT_EQ(combiner.StoredSize(), 0);
}

TEST(SigmaMan, SpillsEveryFrameBeyondTheBudgetIntoItsOwnFolder) {
    TTempFolder folder;
    const std::string foreign = folder.Path() + PreProcTempFileName(12);
    std::ofstream(foreign) << "not ours";
    std::string spillFile;
    {
        TSigmaMan combiner(300, folder.Path());
        // 2000 x 2000 colour, 16-bit: 24000000 bytes as stored.
        auto frame = FlatImage(2000, 2000, true, 1000);
        for (int i = 0; i < 14; ++i) {
            frame->Plane1().Data()[7] = static_cast<float>(i);
            ASSERT_TRUE(combiner.AddImage(*frame));
            EXPECT_EQ(combiner.Storage(i), i < 12 ? skMemory16 : skFile16) << i;
        }
        EXPECT_EQ(combiner.StoredSize(), 14 * 24000);
        spillFile = combiner.SpillFileName(12);
        EXPECT_NE(spillFile, foreign);
        EXPECT_EQ(fs::path(spillFile).filename(), "PreProc0012.tmp");
        EXPECT_EQ(fs::path(spillFile).parent_path().parent_path(), fs::path(folder.Path()).parent_path());
        EXPECT_EQ(fs::file_size(spillFile), 24000000u);
        EXPECT_FALSE(fs::exists(combiner.SpillFileName(11)));
        ASSERT_TRUE(combiner.Combine(cmMedian, *frame, 3));
        EXPECT_EQ(frame->Plane1().Data()[7], 7);
        EXPECT_EQ(frame->BluePlane().Data()[3999999], 1000);
    }
    EXPECT_FALSE(fs::exists(fs::path(spillFile).parent_path()));
    EXPECT_TRUE(fs::exists(foreign));
}

TEST(SigmaMan, SpilledAndThreadedCombinationsMatchTheInMemoryOne) {
    // 300 x 250 values: several windows, the last one partial; mixed 16- and 32-bit slots.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-200, 70000);
    std::vector<std::unique_ptr<TQImage>> frames;
    for (int f = 0; f < 9; ++f) {
        frames.push_back(FlatImage(300, 250, true, 0));
        for (int p = 1; p <= 3; ++p)
            for (int64_t i = 0; i < 75000; ++i)
                frames.back()->Plane(p)->Data()[i] = static_cast<float>(f % 3 == 0 ? value(random) % 60000 + 200 : value(random));
    }
    TTempFolder folder;
    struct TRun {
        int budget;
        int threads;
    } const runs[] = {{1000, 1}, {0, 1}, {0, 4}, {1000, 3}};
    std::vector<float> reference;
    TClipCounters referenceCounters;
    for (const TRun& run : runs) {
        SCOPED_TRACE(run.budget + run.threads);
        SetThreadCountOverride(run.threads);
        TSigmaMan combiner(run.budget, folder.Path());
        for (const auto& frame : frames) ASSERT_TRUE(combiner.AddImage(*frame));
        EXPECT_EQ(combiner.Storage(0), run.budget == 0 ? skFile16 : skMemory16);
        EXPECT_EQ(combiner.Storage(1), run.budget == 0 ? skFile32 : skMemory32);
        auto result = FlatImage(300, 250, true, 0);
        ASSERT_TRUE(combiner.Combine(cmClippedMean, *result, 1.2));
        std::vector<float> values;
        for (int p = 1; p <= 3; ++p) values.insert(values.end(), result->Plane(p)->Data(), result->Plane(p)->Data() + 75000);
        if (reference.empty()) {
            reference = values;
            referenceCounters = combiner.Counters();
            EXPECT_EQ(referenceCounters.Total, 9 * 225000);
            EXPECT_GT(referenceCounters.Rejected, 0);
        } else {
            EXPECT_EQ(values, reference);
            EXPECT_EQ(combiner.Counters().Total, referenceCounters.Total);
            EXPECT_EQ(combiner.Counters().Rejected, referenceCounters.Rejected);
        }
    }
    SetThreadCountOverride(0);
}

// Seven normalised flats of float values 0.2 .. 0.8: the master keeps the fractions, in memory and
// from spill files alike.
TEST(SigmaMan, FloatingPointFramesKeepTheirFractions) {
    const float levels[] = {0.41f, 0.2f, 0.8f, 0.43f, 0.39f, 0.42f, 0.4f};
    std::vector<std::unique_ptr<TQImage>> flats;
    for (int f = 0; f < 7; ++f) {
        flats.push_back(FlatImage(64, 64, false, levels[f]));
        flats.back()->RealFloat = true;
        flats.back()->Plane1().Data()[5] = levels[f] + 0.01f * static_cast<float>(f);
    }
    flats.back()->Plane1().Data()[7] = 0.95f;
    TTempFolder folder;
    for (int budget : {10, 0}) {
        SCOPED_TRACE(budget);
        TSigmaMan combiner(budget, folder.Path());
        for (const auto& flat : flats) ASSERT_TRUE(combiner.AddImage(*flat));
        EXPECT_EQ(combiner.Storage(6), budget == 0 ? skFileFloat : skMemoryFloat);
        auto median = FlatImage(64, 64, false, 0), mean = FlatImage(64, 64, false, 0);
        ASSERT_TRUE(combiner.Combine(cmMedian, *median, 1.8));
        ASSERT_TRUE(combiner.Combine(cmClippedMean, *mean, 1.8));
        // Sorted 0.2 0.39 0.4 0.41 0.42 0.43 0.8: the median 0.41; lo 0.4, hi 0.42, centre 0.41,
        // half width 0.036: 0.2 and 0.8 count as 0.41.
        EXPECT_FLOAT_EQ(median->Plane1().Data()[0], 0.41f);
        EXPECT_NEAR(mean->Plane1().Data()[0], (0.41 * 3 + 0.39 + 0.4 + 0.42 + 0.43) / 7, 1e-6);
        EXPECT_FLOAT_EQ(median->Plane1().Data()[5], 0.43f + 0.01f * 3);
        // With the last flat at 0.95: lo 0.41, hi 0.43, centre 0.42; 0.2, 0.8 and 0.95 count as 0.42.
        EXPECT_NEAR(mean->Plane1().Data()[7], (0.39 + 0.41 + 0.42 + 0.43 + 3 * 0.42) / 7, 1e-6);
    }
}

TEST(SigmaMan, SpillFailuresAreReported) {
    TTempFolder folder;
    auto image = FlatImage(40, 40, false, 5);
    {
        // A missing parent: the private folder cannot be made, even when running as root.
        TSigmaMan combiner(0, folder.Path() + "missing/deeper/");
        EXPECT_FALSE(combiner.AddImage(*image));
        EXPECT_EQ(combiner.ImageCount(), 0);
        EXPECT_EQ(combiner.StoredSize(), 0);
        TSigmaMan roomy(10, folder.Path() + "missing/deeper/");
        EXPECT_TRUE(roomy.AddImage(*image));
    }
    for (int damage = 0; damage < 2; ++damage) {
        SCOPED_TRACE(damage);
        TSigmaMan combiner(0, folder.Path());
        ASSERT_TRUE(combiner.AddImage(*image));
        ASSERT_TRUE(combiner.AddImage(*image));
        if (damage == 0)
            fs::remove(combiner.SpillFileName(1));
        else
            fs::resize_file(combiner.SpillFileName(1), 100);
        auto result = FlatImage(40, 40, false, 0);
        EXPECT_FALSE(combiner.Combine(cmMedian, *result, 3));
        if (damage == 0) {
            EXPECT_EQ(combiner.Storage(1), skUnusable);
        }
    }
    EXPECT_TRUE(fs::is_empty(folder.Path()));
}

TEST(SigmaMan, ClippedMeanRemovesCosmicRayHits) {
    // 20 frames of sky 1000 with noise 10 and 2000 hits per 16 Mpx (scaled to 1 Mpx).
    constexpr int kSide = 1024;
    constexpr int kFrames = 20;
    std::mt19937 random(11);
    std::normal_distribution<double> noise(1000, 10);
    std::uniform_int_distribution<int> where(0, kSide * kSide - 1);
    std::uniform_int_distribution<int> strength(500, 60000);
    TTempFolder folder;
    std::vector<float> results[2];
    for (int run = 0; run < 2; ++run) {
        random.seed(11);
        // The second run has a budget that spills half of the frames.
        TSigmaMan combiner(run == 0 ? 1000 : 20, folder.Path());
        auto frame = FlatImage(kSide, kSide, false, 0);
        float* data = frame->Plane1().Data();
        for (int f = 0; f < kFrames; ++f) {
            for (int i = 0; i < kSide * kSide; ++i) data[i] = static_cast<float>(std::round(noise(random)));
            for (int h = 0; h < 125; ++h) data[where(random)] += static_cast<float>(strength(random));
            ASSERT_TRUE(combiner.AddImage(*frame));
        }
        EXPECT_EQ(combiner.Storage(kFrames - 1), run == 0 ? skMemory16 : skFile16);
        ASSERT_TRUE(combiner.Combine(cmClippedMean, *frame, 3));
        results[run].assign(data, data + kSide * kSide);
    }
    EXPECT_EQ(results[0], results[1]);
    double sum = 0, squares = 0;
    float highest = 0;
    for (float v : results[0]) {
        sum += v;
        squares += static_cast<double>(v) * v;
        highest = std::max(highest, v);
    }
    const double n = kSide * kSide;
    const double mean = sum / n;
    EXPECT_NEAR(mean, 1000, 0.1);
    EXPECT_LE(std::sqrt(squares / n - mean * mean), 2.32);
    EXPECT_LE(highest, 1000 + 6.7 * 10 / std::sqrt(20.0));
}

// The comparator network sorts every list of zeros and ones (and so every list) of each length.
TEST(SigmaMan, SortingNetworkSortsEveryLength) {
    for (int n = 1; n <= 16; ++n) {
        const auto network = SortingNetwork(n);
        for (uint32_t bits = 0; bits < (1u << n); ++bits) {
            std::vector<int> v(n);
            for (int i = 0; i < n; ++i) v[i] = (bits >> i) & 1;
            for (const auto& [a, b] : network)
                if (v[a] > v[b]) std::swap(v[a], v[b]);
            ASSERT_TRUE(std::is_sorted(v.begin(), v.end())) << n << " " << bits;
        }
    }
    std::mt19937 random(5);
    for (const int n : {17, 20, 31, 100, 257, 1000}) {
        std::vector<int> v(n);
        for (int& x : v) x = static_cast<int>(random() % 50);
        for (const auto& [a, b] : SortingNetwork(n))
            if (v[a] > v[b]) std::swap(v[a], v[b]);
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << n;
    }
}

// 16-bit frames are combined eight pixels at a time: every pixel and the counters come out as the
// pixel alone gives them, whatever the count of frames, the mode, the factor and where the values
// lie (in memory or spilled; windows that cross from one colour plane into the next).
TEST(SigmaMan, SixteenBitFramesCombineAsEachPixelAlone) {
    struct TCase {
        int frames;
        int mode;
        double k;
        int budget;
    } const cases[] = {{4, cmClippedMean, 1.8, 1000}, {5, cmMedian, 3, 1000},    {20, cmClippedMean, 3, 1000},
                       {20, cmClippedSum, 0.5, 0},     {37, cmClippedMean, 1e12, 1000}, {9, cmClippedSum, -3, 1000},
                       {12, cmMedian, 1, 0}};
    constexpr int kWidth = 301, kHeight = 250; // 75250 pixels a plane
    constexpr int64_t kPlanePixels = int64_t{kWidth} * kHeight;
    TTempFolder folder;
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, mode " << c.mode << ", k " << c.k);
        std::mt19937 random(c.frames);
        std::vector<std::unique_ptr<TQImage>> frames;
        for (int f = 0; f < c.frames; ++f) {
            frames.push_back(FlatImage(kWidth, kHeight, true, 0));
            for (int p = 1; p <= 3; ++p)
                for (int64_t i = 0; i < kPlanePixels; ++i) {
                    // Sky with noise, repeated values, and hits up to the top of the range.
                    const uint32_t r = random();
                    frames.back()->Plane(p)->Data()[i] =
                        static_cast<float>(r % 97 == 0 ? r % 65536 : 1000 + static_cast<int>(r % 41) - 20);
                }
        }
        TSigmaMan combiner(c.budget, folder.Path());
        for (const auto& frame : frames) ASSERT_TRUE(combiner.AddImage(*frame));
        ASSERT_EQ(combiner.Storage(0), c.budget == 0 ? skFile16 : skMemory16);
        auto result = FlatImage(kWidth, kHeight, true, -1);
        ASSERT_TRUE(combiner.Combine(c.mode, *result, c.k));
        TClipCounters alone;
        std::vector<int32_t> values(c.frames);
        int64_t differing = 0;
        for (int p = 1; p <= 3; ++p)
            for (int64_t i = 0; i < kPlanePixels; ++i) {
                for (int f = 0; f < c.frames; ++f) values[f] = static_cast<int32_t>(frames[f]->Plane(p)->Data()[i]);
                const int64_t r = SigmaClipValues(values.data(), c.frames, alone, c.k, c.mode != cmMedian);
                const double m = c.mode == cmClippedMean ? static_cast<double>(r) / c.frames : static_cast<double>(r);
                differing += result->Plane(p)->Data()[i] != static_cast<float>(std::nearbyint(m)) ? 1 : 0;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(combiner.Counters().Total, alone.Total);
        EXPECT_EQ(combiner.Counters().Rejected, alone.Rejected);
    }
}

namespace {

// The values of one pixel across the frames, drawn for a case of the float lanes' table.
using TFloatDraw = float (*)(std::mt19937&);

float Magnitudes(std::mt19937& r) {
    // Mantissas over 2^-30 .. 2^30: doubles round differently in any other order of summation.
    const float m = 1.0f + static_cast<float>(r() % 8388608) / 8388608.0f;
    return (r() % 2 == 0 ? m : -m) * std::ldexp(1.0f, static_cast<int>(r() % 61) - 30);
}
float Ties(std::mt19937& r) { return static_cast<float>(r() % 3) - 1.0f; }
float SignedZeros(std::mt19937& r) {
    const float pick[] = {0.0f, -0.0f, 0.0f, -0.0f, 1.0f, -1.0f, 1e-40f, -1e-40f};
    return pick[r() % 8];
}
float Infinities(std::mt19937& r) {
    const float inf = std::numeric_limits<float>::infinity();
    return r() % 5 == 0 ? (r() % 2 == 0 ? inf : -inf) : static_cast<float>(r() % 100);
}
float Huge(std::mt19937& r) {
    // Near the float maximum: a sum in float overflows.
    const float top = std::numeric_limits<float>::max();
    return (r() % 4 == 0 ? -top : top) * (0.5f + static_cast<float>(r() % 1000) / 2000.0f);
}
float Sky(std::mt19937& r) {
    // Normalised sky with noise and a few hits far above it, negative after a dark.
    const float v = 0.5f + static_cast<float>(static_cast<int>(r() % 2001) - 1000) * 1e-4f;
    return r() % 23 == 0 ? v * 40.0f : r() % 29 == 0 ? -v : v;
}
float WithNaN(std::mt19937& r) { return r() % 40 == 0 ? std::nanf("") : static_cast<float>(r() % 10); }

} // namespace

// Float values are combined eight pixels at a time: every pixel the lanes settle gives the bits and
// the rejected count that it gives alone; the lanes leave only what they must (a NaN, a median that
// is a zero or a denormal) to the pixel alone.
TEST(SigmaMan, FloatLanesGiveTheBitsOfEachPixelAlone) {
    if (!TSigmaClipLanes::Available()) GTEST_SKIP() << "no AVX2";
    struct TCase {
        const char* name;
        TFloatDraw draw;
        int n;
        bool clip;
        double k;
        bool mayLeave; // pixels may be left to the plain path
    } const cases[] = {
        {"magnitudes", Magnitudes, 4, true, 1.5, false},    {"magnitudes", Magnitudes, 5, true, 0.5, false},
        {"magnitudes", Magnitudes, 20, true, 3, false},     {"magnitudes", Magnitudes, 21, true, 1e30, false},
        {"magnitudes", Magnitudes, 61, true, 1, false},     {"magnitudes", Magnitudes, 1000, true, 2, false},
        {"magnitudes", Magnitudes, 21, false, 0, false},    {"magnitudes", Magnitudes, 1000, false, 0, false},
        {"ties", Ties, 5, true, 0.5, false},                {"ties", Ties, 20, true, 0, false},
        {"ties", Ties, 21, false, 0, true},                 {"zeros", SignedZeros, 4, true, 1, false},
        {"zeros", SignedZeros, 20, true, 1e300, false},     {"zeros", SignedZeros, 61, true, -2, false},
        {"zeros", SignedZeros, 5, false, 0, true},          {"zeros", SignedZeros, 61, false, 0, true},
        {"infinities", Infinities, 4, true, 1.5, false},    {"infinities", Infinities, 21, true, 3, false},
        {"infinities", Infinities, 20, false, 0, false},    {"huge", Huge, 5, true, 3, false},
        {"huge", Huge, 20, true, 1e300, false},             {"huge", Huge, 21, false, 0, false},
        {"sky", Sky, 20, true, 1.5, false},                 {"sky", Sky, 1000, true, 3, false},
        {"NaN", WithNaN, 20, true, 1.5, true},              {"NaN", WithNaN, 21, false, 0, true},
    };
    constexpr int kPixels = 64;
    // As the program runs (denormals are zero, results flushed to zero) and without.
    const unsigned savedCsr = _mm_getcsr();
    for (const unsigned csr : {savedCsr, savedCsr | 0x8040u}) {
        _mm_setcsr(csr);
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << c.n << " values, clip " << c.clip << ", k " << c.k
                                            << ", csr " << std::hex << csr);
            std::mt19937 random(c.n * 7 + (c.clip ? 1 : 0));
            std::vector<std::vector<float>> slots(c.n, std::vector<float>(kPixels));
            for (auto& slot : slots)
                for (float& v : slot) v = c.draw(random);
            std::vector<const void*> sources;
            for (const auto& slot : slots) sources.push_back(slot.data());
            const std::vector<TLaneValues> kinds(c.n, TLaneValues::Float);
            TSigmaClipFloatLanes lanes(c.n, c.k, c.clip);
            TClipCounters alone;
            int64_t rejected = 0, left = 0, differing = 0;
            double results[kPixels];
            uint8_t unsettled[kPixels / 8];
            lanes.Combine(sources.data(), kinds.data(), 0, kPixels / 8, results, unsettled, rejected);
            for (int i = 0; i < kPixels; ++i) {
                if ((unsettled[i / 8] >> i % 8 & 1) != 0) {
                    ++left;
                    continue;
                }
                std::vector<float> values(c.n);
                for (int s = 0; s < c.n; ++s) values[s] = slots[s][i];
                const double r = SigmaClipValues(values.data(), c.n, alone, c.k, c.clip);
                differing += std::bit_cast<uint64_t>(r) != std::bit_cast<uint64_t>(results[i]) ? 1 : 0;
            }
            EXPECT_EQ(differing, 0);
            EXPECT_EQ(rejected, alone.Rejected);
            if (!c.mayLeave) {
                EXPECT_EQ(left, 0);
            }
        }
    }
    _mm_setcsr(savedCsr);
}

namespace {

// Every mode of the combiner with the lanes and without: the same bits, the same counters, and
// values rejected where they are counted.
void ExpectLanesCombineAsThePlainPath(TSigmaMan& combiner, int width, int height, bool colour, double k) {
    struct TPermitSSEAfterwards {
        ~TPermitSSEAfterwards() { SetPermitSSE(true); }
    } permitAfterwards;
    for (const int mode : {cmMedian, cmClippedMean, cmClippedSum}) {
        SCOPED_TRACE(mode);
        std::vector<uint32_t> bits[2];
        TClipCounters counted[2];
        for (int plain = 0; plain < 2; ++plain) {
            SetPermitSSE(plain == 0);
            const TClipCounters before = combiner.Counters();
            auto result = FlatImage(width, height, colour, -1);
            ASSERT_TRUE(combiner.Combine(mode, *result, k));
            for (int p = 1; p <= result->PlaneCount(); ++p)
                for (int64_t i = 0; i < int64_t{width} * height; ++i)
                    bits[plain].push_back(std::bit_cast<uint32_t>(result->Plane(p)->Data()[i]));
            counted[plain] = {combiner.Counters().Total - before.Total, combiner.Counters().Rejected - before.Rejected};
        }
        int64_t differing = 0;
        for (size_t i = 0; i < bits[0].size(); ++i) differing += bits[0][i] != bits[1][i] ? 1 : 0;
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(counted[0].Total, counted[1].Total);
        EXPECT_EQ(counted[0].Rejected, counted[1].Rejected);
        if (mode != cmMedian) {
            EXPECT_GT(counted[1].Rejected, 0);
        }
    }
}

} // namespace

// Float frames, some spilled, beside a 16-bit and a 32-bit frame: the combination through the lanes
// is the one of the plain path, bit for bit, counters included.
TEST(SigmaMan, FloatFramesCombineAsWithoutTheLanes) {
    if (!TSigmaClipLanes::Available()) GTEST_SKIP() << "no AVX2";
    constexpr int kWidth = 301, kHeight = 250; // 75250 pixels a plane: the last window ends in 6 pixels
    constexpr int64_t kPlanePixels = int64_t{kWidth} * kHeight;
    constexpr int kFrames = 21;
    std::mt19937 random(17);
    std::vector<std::unique_ptr<TQImage>> frames;
    for (int f = 0; f < kFrames; ++f) {
        frames.push_back(FlatImage(kWidth, kHeight, true, 0));
        frames.back()->RealFloat = f > 1;
        for (int p = 1; p <= 3; ++p)
            for (int64_t i = 0; i < kPlanePixels; ++i) {
                const uint32_t r = random();
                float v = f == 0   ? static_cast<float>(1000 + r % 41)
                          : f == 1 ? static_cast<float>(r % 90000) - 200
                                   : Sky(random);
                // Rows of zeros of both signs, NaN and infinities in some pixels of the float frames.
                if (f > 1 && i % kWidth < 5) v = r % 3 == 0 ? -0.0f : r % 3 == 1 ? 0.0f : 1.0f;
                if (f > 1 && r % 5003 == 0) v = std::nanf("");
                if (f > 1 && r % 7001 == 0) v = r % 2 == 0 ? std::numeric_limits<float>::infinity() : -1e38f;
                frames.back()->Plane(p)->Data()[i] = v;
            }
    }
    TTempFolder folder;
    // 903 kB a frame: the last ten frames are spilled.
    TSigmaMan combiner(10, folder.Path());
    for (const auto& frame : frames) ASSERT_TRUE(combiner.AddImage(*frame));
    ASSERT_EQ(combiner.Storage(0), skMemory16);
    ASSERT_EQ(combiner.Storage(1), skMemory32);
    ASSERT_EQ(combiner.Storage(2), skMemoryFloat);
    ASSERT_EQ(combiner.Storage(kFrames - 1), skFileFloat);
    ExpectLanesCombineAsThePlainPath(combiner, kWidth, kHeight, true, 1.5);
}

// Each real frame of the workplace, its centre as twenty calibrated float frames (scaled, offset,
// with fractional noise, a few hits and dead pixels): the lanes give the bits of the plain path in
// every mode. The crop is 301 x 257 a plane, so planes end inside a run of the lanes.
class SigmaManRealFrames : public ::testing::TestWithParam<const char*> {};

TEST_P(SigmaManRealFrames, FloatStacksCombineAsWithoutTheLanes) {
    if (!TSigmaClipLanes::Available()) GTEST_SKIP() << "no AVX2";
    const fs::path file = fs::path(VELMORIX_SHARED_DATA) / GetParam();
    if (!fs::exists(file)) GTEST_SKIP() << "no real frame at " << file;
    TQImage image;
    LoadImageFile(file.string(), nullptr, image);
    ASSERT_GT(image.GetWidth(), 0);
    const int width = std::min(301, image.GetWidth()), height = std::min(257, image.GetHeight());
    const int left = (image.GetWidth() - width) / 2, top = (image.GetHeight() - height) / 2;
    const bool colour = image.PlaneCount() == 3;
    constexpr int kFrames = 20;
    std::mt19937 random(static_cast<unsigned>(file.filename().string().size()));
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    TSigmaMan combiner(4000, "");
    for (int f = 0; f < kFrames; ++f) {
        auto frame = FlatImage(width, height, colour, 0);
        frame->RealFloat = true;
        const float gain = 0.9f + 0.013f * f, offset = -3.7f * f;
        for (int p = 1; p <= frame->PlaneCount(); ++p)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const float v = image.Plane(p)->Data()[int64_t{top + y} * image.GetWidth() + left + x];
                    const uint32_t hit = random() % 500;
                    const float calibrated = v * gain + offset + noise(random);
                    frame->Plane(p)->Data()[int64_t{y} * width + x] =
                        hit == 0 ? calibrated * 40 : hit == 1 ? offset - 1000 : calibrated;
                }
        ASSERT_TRUE(combiner.AddImage(*frame));
    }
    ASSERT_EQ(combiner.Storage(0), skMemoryFloat);
    for (const double k : {1.5, 3.0}) ExpectLanesCombineAsThePlainPath(combiner, width, height, colour, k);
}

INSTANTIATE_TEST_SUITE_P(Workplace, SigmaManRealFrames, ::testing::ValuesIn(kWorkplaceFrames));
