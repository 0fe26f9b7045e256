// Star search and measurement give the same lists, in the same order and to the last bit, on
// one thread and on many.
#include "core/ImaColor.h"
#include "core/ImaFits.h"
#include "core/LibThreads.h"
#include "engine/StarBatch.h"
#include "engine/StarDetect.h"
#include "engine/StarFinder.h"
#include "engine/StarPhotometry.h"
#include "tests/core/ThreadCountGuard.h"
#include "tests/engine/StarField.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
template <class T> bool SameBits(T a, T b) {
    if constexpr (std::is_same_v<T, float>) return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
    else if constexpr (std::is_same_v<T, double>) return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
    else return a == b;
}

#define EXPECT_SAME_FIELD(a, b, field) EXPECT_TRUE(SameBits(a.field, b.field)) << #field << ": " << a.field << " / " << b.field

void ExpectSameList(const TStarList& a, const TStarList& b, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(a.Count(), b.Count());
    for (int i = 0; i < a.Count(); ++i) {
        SCOPED_TRACE("star " + std::to_string(i));
        const TStarItem &s = a[i], &t = b[i];
        EXPECT_SAME_FIELD(s, t, Id);
        EXPECT_SAME_FIELD(s, t, X);
        EXPECT_SAME_FIELD(s, t, Y);
        EXPECT_SAME_FIELD(s, t, FwhmX);
        EXPECT_SAME_FIELD(s, t, FwhmY);
        EXPECT_SAME_FIELD(s, t, SN);
        EXPECT_SAME_FIELD(s, t, Sky);
        EXPECT_SAME_FIELD(s, t, SkySpread);
        EXPECT_SAME_FIELD(s, t, EPos);
        EXPECT_SAME_FIELD(s, t, EMag);
        EXPECT_SAME_FIELD(s, t, Xc);
        EXPECT_SAME_FIELD(s, t, Yc);
        EXPECT_SAME_FIELD(s, t, Ra);
        EXPECT_SAME_FIELD(s, t, Dec);
        EXPECT_SAME_FIELD(s, t, Adu);
        EXPECT_SAME_FIELD(s, t, ApertureSum);
        EXPECT_SAME_FIELD(s, t, Mag);
        EXPECT_SAME_FIELD(s, t, JD);
        EXPECT_SAME_FIELD(s, t, FlagA);
        EXPECT_SAME_FIELD(s, t, FlagP);
        EXPECT_SAME_FIELD(s, t, HasCoords);
        EXPECT_SAME_FIELD(s, t, HasMag);
        EXPECT_SAME_FIELD(s, t, Reference);
        EXPECT_SAME_FIELD(s, t, R1);
        EXPECT_SAME_FIELD(s, t, R2);
        EXPECT_SAME_FIELD(s, t, R3);
    }
}

// Everything the search and the measurements give on one image, at one thread count.
struct TStarResults {
    std::vector<TStarPeak> Peaks;
    int Codes[3] = {};
    TStarList Found[3];
    std::unique_ptr<TStarList> Measured;
    TStarList Batch;
    std::unique_ptr<TBWImage> Growth;
};

// Maximum counts: a small one with its quality code, one whose scan stops early, one that takes all.
constexpr int kCounts[3] = {2, 150, 5000};

void Collect(const TQImage& image, const TQImage& other, int threads, TStarResults& r) {
    ThreadCountGuard guard(threads);
    TStarFinder finder;
    finder.Detect(image, 1000, 4);
    for (int i = 0; i < finder.Count(); ++i) r.Peaks.push_back(finder.Peak(i));
    for (int i = 0; i < 3; ++i)
        r.Codes[i] = FindStars(image, r.Found[i], kCounts[i], kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven,
                               kNotGiven, kNotGiven, kNotGiven, i != 1);
    r.Measured = FindAndMeasureStars(image, 400);
    for (int i = 0; i < r.Measured->Count(); ++i) r.Batch.Add((*r.Measured)[i]);
    r.Batch.StarsPerImage = r.Batch.Count();
    MeasureBatchStars(other, r.Batch, 2460000.5);
    r.Growth = MeasureGrowthCurve(image, *r.Measured, 6, 2.5f, 4, 2, 8);
}

void ExpectSameResults(const TQImage& image, const TQImage& other) {
    TStarResults serial;
    Collect(image, other, 1, serial);
    ASSERT_GT(serial.Peaks.size(), 100u);
    ASSERT_GT(serial.Measured->Count(), 20);
    for (int threads : {2, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        TStarResults parallel;
        Collect(image, other, threads, parallel);
        ASSERT_EQ(parallel.Peaks.size(), serial.Peaks.size());
        for (std::size_t i = 0; i < serial.Peaks.size(); ++i) {
            EXPECT_EQ(parallel.Peaks[i].Flux, serial.Peaks[i].Flux) << i;
            EXPECT_EQ(parallel.Peaks[i].X, serial.Peaks[i].X) << i;
            EXPECT_EQ(parallel.Peaks[i].Y, serial.Peaks[i].Y) << i;
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(parallel.Codes[i], serial.Codes[i]);
            ExpectSameList(parallel.Found[i], serial.Found[i], "FindStars " + std::to_string(kCounts[i]));
        }
        ExpectSameList(*parallel.Measured, *serial.Measured, "FindAndMeasureStars");
        ExpectSameList(parallel.Batch, serial.Batch, "MeasureBatchStars");
        ASSERT_TRUE(serial.Growth && parallel.Growth);
        const TBWImage &a = *serial.Growth, &b = *parallel.Growth;
        ASSERT_EQ(a.Width(), b.Width());
        ASSERT_EQ(a.Height(), b.Height());
        EXPECT_EQ(std::memcmp(a.Data(), b.Data(), sizeof(float) * a.Width() * a.Height()), 0) << "growth curve";
    }
}

// Stars of every brightness, some close pairs and some at the edges, on a noisy sky.
TStarField& SyntheticField(uint32_t seed) {
    static std::map<uint32_t, std::unique_ptr<TStarField>> fields;
    auto& field = fields[seed];
    if (!field) {
        field = std::make_unique<TStarField>(1500, 1100, 800, 12, seed);
        AddStarGrid(*field, 37, 200, 400000, seed + 1);
        for (int i = 0; i < 30; ++i) field->AddStar({60.0 * i + 7, 1098.5 - 2.0 * i, 30000, 3.5, 3.5});
        field->Render(60000);
    }
    return *field;
}
} // namespace

TEST(StarThreads, SyntheticFieldGivesTheSameResultsOnEveryThreadCount) {
    ExpectSameResults(SyntheticField(5).image, SyntheticField(6).image);
}

TEST(StarThreads, ColourFieldGivesTheSameResultsOnEveryThreadCount) {
    const TQImage& mono = SyntheticField(5).image;
    TQImage colour;
    colour.Allocate(mono.GetWidth(), mono.GetHeight(), true);
    for (int y = 0; y < mono.GetHeight(); ++y)
        for (int x = 0; x < mono.GetWidth(); ++x) {
            const float v = mono.Plane1().GetPixel(x, y);
            colour.SetPixelRGB(x, y, 0.7f * v, v, 1.3f * v + 0.3f);
        }
    ExpectSameResults(colour, SyntheticField(6).image);
}

TEST(StarThreads, SkyImageGivesTheSameResultsOnEveryThreadCount) {
    TQImage image;
    LoadFitsFile(image, VELMORIX_TEST_DATA "/fits/sep-image.fits");
    ASSERT_EQ(image.GetWidth(), 256);
    ExpectSameResults(image, image);
}
