#include "engine/IPRepair.h"

#include "RepairTestSupport.h"
#include "core/ImaBW.h"
#include "core/ImaColor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace repair_test;

namespace {

// The adaptive median straight from its definition, one pixel at a time.
float AdaptiveAt(const TBWImage& plane, int x, int y, float k) {
    std::array<float, 9> v;
    for (int dy = -1, n = 0; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            v[n++] = plane.GetPixelMirrored(x + dx, y + dy);
    const float c = plane.GetPixelMirrored(x, y);
    std::sort(v.begin(), v.end());
    return std::fabs(v[4] - c) > k * (v[7] - v[1]) ? v[4] : c;
}

// A 7 x 7 plane of value flat with a 3 x 3 centre block given row by row from the bottom.
void CentreBlock(TBWImage& plane, float flat, const std::array<float, 9>& block) {
    FillPlane(plane, 7, 7, flat);
    for (int i = 0; i < 9; ++i)
        plane.SetPixel(2 + i % 3, 2 + i / 3, block[i]);
}

} // namespace

TEST(AdaptiveThresholdFactor, FallsFromAbout28ToZero) {
    EXPECT_NEAR(AdaptiveThresholdFactor(0), 28.389, 0.001);
    EXPECT_NEAR(AdaptiveThresholdFactor(-5), 28.389, 0.001);
    EXPECT_NEAR(AdaptiveThresholdFactor(100), 0, 1e-6);
    EXPECT_NEAR(AdaptiveThresholdFactor(50), (8 / (8 * std::pow(0.5, 0.25) + 1) + 1.0 / 9 - 0.5) * 3.5, 1e-5);
    EXPECT_GT(AdaptiveThresholdFactor(20), AdaptiveThresholdFactor(60));
}

// Both code paths against the definition on random planes, borders included.
TEST(MedianAdaptiveFilterBW, EqualsTheDefinitionOnBothPaths) {
    TBWImage source;
    FillRandom(source, 45, 31, 21);
    for (float strength : {0.0f, 30.0f, 90.0f, 100.0f})
        for (bool fast : {false, true}) {
            TBWImage target;
            FillPlane(target, 45, 31, -1);
            MedianAdaptiveFilterBW(target, source, fast, strength);
            const float k = AdaptiveThresholdFactor(strength);
            for (int y = 0; y < 31; ++y)
                for (int x = 0; x < 45; ++x)
                    ASSERT_EQ(target.GetPixel(x, y), AdaptiveAt(source, x, y, k))
                        << strength << (fast ? " fast" : " plain") << " at " << x << "," << y;
        }
}

// In a flat area H2 - L2 is 0, so an outlier goes at every strength; a pixel in a spread
// neighbourhood stays at strength 0 unless it lies beyond 28.4 spreads.
TEST(MedianAdaptiveFilterBW, FlatOutlierGoesAtEveryStrength) {
    TBWImage source, target;
    CentreBlock(source, 10, {10, 10, 10, 10, 500, 10, 10, 10, 10});
    FillPlane(target, 7, 7, 0);
    MedianAdaptiveFilterBW(target, source, false, 0);
    EXPECT_EQ(target.GetPixel(3, 3), 10);
    // Spread H2 - L2 = 2 (L2 9, M 10, H2 11): 56 from the median stays, 57 > 28.39 * 2 goes.
    CentreBlock(source, 10, {9, 11, 10, 9, 66, 11, 10, 9, 11});
    MedianAdaptiveFilterBW(target, source, false, 0);
    EXPECT_EQ(target.GetPixel(3, 3), 66);
    CentreBlock(source, 10, {9, 11, 10, 9, 67, 11, 10, 9, 11});
    MedianAdaptiveFilterBW(target, source, false, 0);
    EXPECT_EQ(target.GetPixel(3, 3), 10);
}

// Filtering an image into itself reads only unfiltered pixels: the same as into another image.
TEST(MedianAdaptiveFilter, InPlaceEqualsIntoAnotherImage) {
    for (bool colour : {false, true}) {
        TQImage image, other;
        image.Allocate(30, 20, colour);
        other.Allocate(30, 20, colour);
        for (int p = 1; p <= image.PlaneCount(); ++p)
            FillRandom(*image.Plane(p), 30, 20, 40 + p);
        MedianAdaptiveFilter(other, image, 70);
        MedianAdaptiveFilter(image, image, 70);
        for (int p = 1; p <= image.PlaneCount(); ++p)
            EXPECT_EQ(FirstDifference(*image.Plane(p), *other.Plane(p)), "") << "plane " << p;
    }
}

TEST(MedianAdaptiveFilter, StrengthZeroOnlyCopies) {
    TQImage source, target;
    source.Allocate(12, 9, false);
    target.Allocate(12, 9, false);
    FillRandom(source.Plane1(), 12, 9, 2);
    source.Plane1().SetPixel(4, 4, 1e6f);
    MedianAdaptiveFilter(target, source, 0);
    EXPECT_EQ(FirstDifference(target.Plane1(), source.Plane1()), "");
}

TEST(ColorDifferenceMedian, MonochromeImagesAreRefused) {
    TQImage mono, colour;
    mono.Allocate(10, 10, false);
    colour.Allocate(10, 10, true);
    FillRandom(mono.Plane1(), 10, 10, 1);
    TBWImage before;
    FillPlane(before, 10, 10, 0);
    mono.Plane1().CopyDataTo(before);
    EXPECT_FALSE(ColorDifferenceMedian(mono, mono, 5));
    EXPECT_FALSE(ColorDifferenceMedian(colour, mono, 5));
    EXPECT_EQ(FirstDifference(mono.Plane1(), before), "");
}

// Red and blue become green + the disc median of their difference from green, never below 0.
TEST(ColorDifferenceMedian, FiltersTheDifferencesAndAddsGreenBack) {
    TQImage source, target;
    source.Allocate(25, 21, true);
    target.Allocate(25, 21, true);
    for (int p = 1; p <= 3; ++p)
        FillRandom(*source.Plane(p), 25, 21, 60 + p, -100, 400);
    EXPECT_TRUE(ColorDifferenceMedian(target, source, 5));
    EXPECT_EQ(FirstDifference(target.Plane1(), source.Plane1()), "");
    for (int x = 0; x < 25; x += 3)
        for (int y = 0; y < 21; y += 2) {
            TBWImage difference;
            FillPlane(difference, 25, 21, 0);
            for (int j = 0; j < 21; ++j)
                for (int i = 0; i < 25; ++i)
                    difference.SetPixel(i, j,
                                        source.RedPlane().GetPixel(i, j) - source.Plane1().GetPixel(i, j));
            const float expected =
                std::max(DiscMedianAt(difference, x, y, 5) + source.Plane1().GetPixel(x, y), 0.0f);
            ASSERT_EQ(target.RedPlane().GetPixel(x, y), expected) << x << "," << y;
        }
}

TEST(ReduceColorFringes, IsTheMedianOfTheColourDifferences) {
    TQImage image;
    image.Allocate(16, 12, true);
    for (int p = 1; p <= 3; ++p)
        FillPlane(*image.Plane(p), 16, 12, 100);
    image.RedPlane().SetPixel(5, 5, 180); // a red fringe pixel
    image.BluePlane().SetPixel(9, 7, 40);
    TBWImage wrongSize;
    FillPlane(wrongSize, 3, 3, 0);
    ReduceColorFringes(image, &wrongSize);
    EXPECT_EQ(image.RedPlane().GetPixel(5, 5), 180);
    ReduceColorFringes(image, nullptr);
    EXPECT_EQ(image.RedPlane().GetPixel(5, 5), 100);
    EXPECT_EQ(image.BluePlane().GetPixel(9, 7), 100);
}

// A bright pixel on a flat background with distinct neighbours (ascending 1 .. 8, the highest 8 and
// 7): up to strength 95 the highest neighbour replaces it, at 100 the second highest, in between a
// mix; a pixel equal to its brightest neighbour stays.
TEST(HotPixelPlainFilterBW, ReplacesTheHotPixelByItsNeighbours) {
    struct Case {
        float centre, strength, expected;
    };
    const Case cases[] = {{500, 0, 8},   {100, 0, 100}, // c - N4 = 95 is not beyond 28.39 * (8 - 2)
                          {500, 30, 8},  {500, 95, 8},  {500, 97.5f, 7.5f},
                          {500, 100, 7}, {8, 100, 8},   {7.5f, 100, 7.5f}};
    for (bool fast : {false, true})
        for (const Case& c : cases) {
            TBWImage source, target;
            CentreBlock(source, 1, {1, 2, 3, 4, c.centre, 5, 6, 7, 8});
            FillPlane(target, 7, 7, 0);
            HotPixelPlainFilterBW(target, source, fast, c.strength);
            EXPECT_FLOAT_EQ(target.GetPixel(3, 3), c.expected) << c.centre << " at " << c.strength;
        }
}

// Fast and plain paths agree everywhere on a plane with many hot pixels.
TEST(HotPixelFilters, BothPathsAgree) {
    TBWImage source;
    FillRandom(source, 61, 47, 8, 0, 100);
    uint32_t seed = 4;
    for (int i = 0; i < 200; ++i)
        source.SetPixel(LcgRandom(61, seed), LcgRandom(47, seed), 3000);
    for (float strength : {10.0f, 96.0f, 100.0f}) {
        TBWImage plain, fast, bayerPlain, bayerFast;
        for (TBWImage* p : {&plain, &fast, &bayerPlain, &bayerFast})
            FillPlane(*p, 61, 47, 0);
        HotPixelPlainFilterBW(plain, source, false, strength);
        HotPixelPlainFilterBW(fast, source, true, strength);
        HotPixelBayerFilterBW(bayerPlain, source, false, strength);
        HotPixelBayerFilterBW(bayerFast, source, true, strength);
        EXPECT_EQ(FirstDifference(plain, fast), "") << strength;
        EXPECT_EQ(FirstDifference(bayerPlain, bayerFast), "") << strength;
    }
}

// Same-colour neighbours two away judge the pixel; a direct pair holding a value as high as the
// pixel in each direction marks structure and keeps it.
TEST(HotPixelBayerFilterBW, JudgesBySameColourNeighboursAndDirectPairs) {
    struct Case {
        float left, right, down, up, expected;
    };
    const Case cases[] = {
        {10, 10, 10, 10, 20},    // a hot pixel takes the highest same-colour neighbour
        {300, 10, 10, 300, 300}, // both pairs reach the pixel: kept
        {300, 10, 10, 10, 20},   // only one pair does: still hot
        {150, 10, 10, 150, 150}, // the direct level 150 above the same-colour ones: taken instead
    };
    for (const Case& c : cases) {
        TBWImage source, target;
        FillPlane(source, 9, 9, 10);
        source.SetPixel(4, 4, 300);
        source.SetPixel(2, 4, 20);
        source.SetPixel(6, 4, 12);
        source.SetPixel(4, 2, 14);
        source.SetPixel(4, 6, 16);
        source.SetPixel(3, 4, c.left);
        source.SetPixel(5, 4, c.right);
        source.SetPixel(4, 3, c.down);
        source.SetPixel(4, 5, c.up);
        FillPlane(target, 9, 9, 0);
        HotPixelBayerFilterBW(target, source, false, 90);
        EXPECT_EQ(target.GetPixel(4, 4), c.expected) << c.left << " " << c.up;
    }
    // Planes of different size, or strength 0: the target is not touched.
    TBWImage source, target, other;
    FillPlane(source, 9, 9, 10);
    source.SetPixel(4, 4, 300);
    FillPlane(target, 9, 9, -1);
    HotPixelBayerFilterBW(target, source, false, 0);
    EXPECT_EQ(target.GetPixel(4, 4), -1);
    FillPlane(other, 8, 9, -1);
    HotPixelBayerFilterBW(other, source, false, 50);
    EXPECT_EQ(other.GetPixel(4, 4), -1);
}

TEST(HotPixelFilters, ImageRoutinesWorkInPlace) {
    TQImage image;
    image.Allocate(20, 20, true);
    for (int p = 1; p <= 3; ++p)
        FillPlane(*image.Plane(p), 20, 20, 50);
    for (int p = 1; p <= 3; ++p)
        image.Plane(p)->SetPixel(10, 10, 5000);
    HotPixelPlainFilter(image, image, 50);
    for (int p = 1; p <= 3; ++p)
        EXPECT_EQ(image.Plane(p)->GetPixel(10, 10), 50) << p;
    for (int p = 1; p <= 3; ++p)
        image.Plane(p)->SetPixel(8, 8, 5000);
    HotPixelBayerFilter(image, image, 50);
    for (int p = 1; p <= 3; ++p)
        EXPECT_EQ(image.Plane(p)->GetPixel(8, 8), 50) << p;
}
