#include "engine/IPGradient.h"

#include "core/ImaColor.h"
#include "core/LibThreads.h"
#include "TransformTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>

using namespace transform_test;

namespace {
// The four 3 x 3 filters, SSE and plain paths of the compass filters apart.
const std::function<void(TBWImage&, const TBWImage&)> kNeighbourhoodFilters[] = {
    [](TBWImage& t, const TBWImage& s) { SobelFilterBW(t, s, true); },
    [](TBWImage& t, const TBWImage& s) { SobelFilterBW(t, s, false); },
    [](TBWImage& t, const TBWImage& s) { FreemanFilterBW(t, s, true, false); },
    [](TBWImage& t, const TBWImage& s) { FreemanFilterBW(t, s, true, true); },
    [](TBWImage& t, const TBWImage& s) { FreemanFilterBW(t, s, false, false); },
    [](TBWImage& t, const TBWImage& s) { FreemanFilterBW(t, s, false, true); },
};
} // namespace

TEST(SobelFilter, MatchesScipyOnRandomPlanesBordersIncluded) {
    std::ifstream in(std::string(VELMORIX_TEST_DATA) + "/gradient/sobel.values");
    ASSERT_TRUE(in);
    int width = 0, height = 0, planes = 0;
    while (in >> width >> height) {
        TBWImage source, target, expected;
        source.SetSize(width, height);
        expected.SetSize(width, height);
        target.SetSize(width, height);
        for (TBWImage* plane : {&source, &expected})
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    double v = 0;
                    in >> v;
                    plane->SetPixel(x, y, static_cast<float>(v));
                }
        SobelFilterBW(target, source, true);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_NEAR(target.GetPixel(x, y), expected.GetPixel(x, y), 1e-5 * (1 + expected.GetPixel(x, y)))
                    << width << "x" << height << " at " << x << "," << y;
        ++planes;
    }
    EXPECT_EQ(planes, 3);
}

TEST(SobelFilter, SobelAndPrewittGiveFourOnAUnitRamp) {
    TBWImage source, target;
    source.SetSize(9, 7);
    FillPlane(source, [](int x, int) { return static_cast<float>(x); });
    for (bool sobel : {true, false}) {
        target.SetSize(9, 7);
        SobelFilterBW(target, source, sobel);
        for (int y = 1; y < 6; ++y)
            for (int x = 1; x < 8; ++x) EXPECT_NEAR(target.GetPixel(x, y), 4, 1e-5) << sobel;
    }
}

TEST(CompassFilters, KirschGivesFiveAndFreemanFourRoundAPointOfEight) {
    TBWImage source, target;
    source.SetSize(9, 9);
    source.Fill(0);
    source.SetPixel(4, 4, 8);
    for (bool freeman : {false, true})
        for (bool sse : {false, true}) {
            target.SetSize(9, 9);
            FreemanFilterBW(target, source, freeman, sse);
            EXPECT_EQ(target.GetPixel(4, 4), 0) << freeman;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx || dy) {
                        EXPECT_NEAR(target.GetPixel(4 + dx, 4 + dy), freeman ? 4 : 5, 1e-6) << freeman << sse;
                    }
            EXPECT_EQ(target.GetPixel(1, 1), 0);
        }
}

TEST(NeighbourhoodFilters, AConstantPlaneGivesZeroEverywhere) {
    TBWImage source, target;
    source.SetSize(13, 6);
    source.Fill(321);
    for (const auto& filter : kNeighbourhoodFilters) {
        target.SetSize(13, 6);
        target.Fill(-1);
        filter(target, source);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 13; ++x) ASSERT_NEAR(target.GetPixel(x, y), 0, 1e-3) << x << "," << y;
    }
}

TEST(CompassFilters, TheSsePathGivesThePlainPathsValues) {
    TBWImage source, plain, sse;
    source.SetSize(37, 11);
    FillRandom(source, 5);
    for (bool freeman : {false, true}) {
        plain.SetSize(37, 11);
        sse.SetSize(37, 11);
        FreemanFilterBW(plain, source, freeman, false);
        FreemanFilterBW(sse, source, freeman, true);
        ExpectSamePlane(plain, sse);
    }
}

TEST(NeighbourhoodFilters, OnlyTheSelectionChanges) {
    TQImage source, target;
    source.Allocate(12, 10, false);
    FillRandom(source.Plane1(), 6);
    source.CopyTo(target);
    target.GetMask().SetSize(12, 10);
    target.GetMask().Allocate();
    target.GetMask().FillShape(3, 4, 6, 6, 65535, false);
    target.GetMask().UpdateBounds();
    SobelFilter(target, source, true);
    EXPECT_EQ(target.Plane1().GetPixel(1, 1), source.Plane1().GetPixel(1, 1));
    EXPECT_EQ(target.Plane1().GetPixel(9, 5), source.Plane1().GetPixel(9, 5));
    EXPECT_NE(target.Plane1().GetPixel(4, 5), source.Plane1().GetPixel(4, 5));
}

TEST(IsoPhotes, ARampOfTenPerPixelIsMarkedEveryTenPixels) {
    TQImage source, target;
    source.Allocate(120, 5, false);
    target.Allocate(120, 5, true);
    FillPlane(source.Plane1(), [](int x, int) { return 10.0f * x; });
    for (bool markOnly : {false, true}) {
        IsoPhotesFilter(target, source, markOnly, 0, 1000, 100);
        for (int x = 0; x < 120; ++x) {
            const bool marked = x > 0 && x % 10 == 0 && x <= 100;
            const float expected = marked ? (markOnly ? 65535.0f : 10.0f * x) : 0.0f;
            EXPECT_EQ(target.Plane1().GetPixel(x, 2), expected) << x << " " << markOnly;
            EXPECT_EQ(target.BluePlane().GetPixel(x, 2), expected) << x;
        }
    }
}

TEST(IsoPhotes, AreaKeepsTheBandAndCountsIt) {
    TQImage source, target;
    source.Allocate(3, 1, false);
    target.Allocate(3, 1, false);
    source.SetPixel(0, 0, 150);
    source.SetPixel(1, 0, 250);
    source.SetPixel(2, 0, 100);
    double sum = 0;
    int32_t count = 0;
    IsoPhotesArea(target, source, false, sum, count, 100, 200);
    EXPECT_EQ(target.Plane1().GetPixel(0, 0), 150);
    EXPECT_EQ(target.Plane1().GetPixel(1, 0), 0);
    EXPECT_EQ(target.Plane1().GetPixel(2, 0), 100);
    EXPECT_EQ(sum, 250);
    EXPECT_EQ(count, 2);
    IsoPhotesArea(target, source, true, sum, count, 100, 200);
    EXPECT_EQ(target.Plane1().GetPixel(0, 0), 200);
    TQImage other;
    other.Allocate(4, 1, false);
    IsoPhotesArea(other, source, false, sum, count, 100, 200);
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(count, 0);
}

TEST(LarSek, ConstantPlaneGivesZeroWhereTheSamplesFallInside) {
    TBWImage source, target;
    source.SetSize(41, 41);
    source.Fill(500);
    for (bool sse : {false, true}) {
        target.SetSize(41, 41);
        LarSekFilterBW(target, source, 20, 20, 2, 15, sse);
        for (int y = 8; y < 33; ++y)
            for (int x = 8; x < 33; ++x) ASSERT_NEAR(target.GetPixel(x, y), 0, 1e-3) << x << "," << y;
        // Both samples of a corner fall outside, where the outside value 0 enters.
        EXPECT_NEAR(target.GetPixel(0, 0), 1000, 1e-3);
    }
}

TEST(LarSek, SamplesTheTurnedPointsAndBothPathsAgree) {
    TBWImage source, plain, sse;
    source.SetSize(50, 40);
    FillPlane(source, [](int x, int y) { return static_cast<float>(x + 3 * y); });
    plain.SetSize(50, 40);
    sse.SetSize(50, 40);
    LarSekFilterBW(plain, source, 25, 20, 0, 90, false);
    LarSekFilterBW(sse, source, 25, 20, 0, 90, true);
    ExpectSamePlane(plain, sse);
    // Radial 0 and 90 degrees: from (30, 22) the samples are (27, 15) and (23, 25).
    EXPECT_NEAR(plain.GetPixel(30, 22), 2 * (30 + 66) - (27 + 45) - (23 + 75), 1e-3);
}

TEST(GradientFilter, WholePixelAndBilinearPaths) {
    TBWImage source, target;
    source.SetSize(8, 6);
    FillPlane(source, [](int x, int y) { return static_cast<float>(x * x + 7 * y); });
    source.SetOutsideValue(-100);
    target.SetSize(8, 6);
    GradientFilterBW(target, source, false, 1, 0);
    for (int x = 0; x < 7; ++x) EXPECT_EQ(target.GetPixel(x, 2), source.GetPixel(x, 2) - source.GetPixel(x + 1, 2));
    EXPECT_EQ(target.GetPixel(7, 2), source.GetPixel(7, 2) + 100);
    for (bool sse : {false, true}) {
        GradientFilterBW(target, source, sse, 0.5, 1);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_FLOAT_EQ(target.GetPixel(x, y), source.GetPixel(x, y) - source.GetBilinear(x + 0.5, y + 1))
                    << x << "," << y << " " << sse;
    }
    GradientFilterBW(target, source, false, 0, 0);
    EXPECT_EQ(target.GetPixel(3, 3), 0);
}

TEST(GradientFilter, TheSsePathGivesThePlainPathsValues) {
    TBWImage source, plain, sse;
    source.SetSize(45, 13);
    FillRandom(source, 8);
    for (const double d : {-2.25, 0.5, 3.75}) {
        plain.SetSize(45, 13);
        sse.SetSize(45, 13);
        GradientFilterBW(plain, source, false, d, -d / 2);
        GradientFilterBW(sse, source, true, d, -d / 2);
        ExpectSamePlane(plain, sse);
    }
}

TEST(GradientFilter, NonFiniteShiftsAreNoShiftAndHugeOnesAreLimited) {
    TBWImage source, target, expected;
    source.SetSize(9, 7);
    FillRandom(source, 3);
    source.SetOutsideValue(-7);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        double dx, dy, sameAsDx, sameAsDy;
    } cases[] = {
        {nan, 0, 0, 0},        {nan, 1, 0, 1},          {inf, 0.5, 0, 0.5},        {-inf, -inf, 0, 0},
        {3e9 + 0.5, 0.25, 1e6, 0.25}, {-3e9 - 0.5, 2, -1e6, 2}, {1e300, 0, 1e6, 0}, {0.5, -5e9 + 0.5, 0.5, -1e6},
    };
    for (const auto& c : cases)
        for (bool sse : {false, true}) {
            target.SetSize(9, 7);
            expected.SetSize(9, 7);
            GradientFilterBW(target, source, sse, c.dx, c.dy);
            GradientFilterBW(expected, source, false, c.sameAsDx, c.sameAsDy);
            ExpectSamePlane(expected, target);
        }
}

TEST(SampleMedianAbs, OfPlusAndMinusFiveIsFive) {
    TQImage image;
    image.Allocate(100, 50, false);
    FillPlane(image.Plane1(), [](int x, int) { return x % 2 ? 5.0f : -5.0f; });
    EXPECT_EQ(SampleMedianAbs(image), 5);
    TQImage colour;
    colour.Allocate(100, 50, true);
    colour.Fill(-10);
    EXPECT_NEAR(SampleMedianAbs(colour), 10, 1e-5);
}

TEST(GradientFilters, OneAndEightThreadsGiveTheSameValues) {
    TBWImage source;
    source.SetSize(101, 77);
    FillRandom(source, 7);
    auto run = [&](int threads, int filter) {
        ThreadCountGuard guard(threads);
        auto target = std::make_unique<TBWImage>();
        target->SetSize(101, 77);
        switch (filter) {
        case 0: SobelFilterBW(*target, source, true); break;
        case 1: FreemanFilterBW(*target, source, true, true); break;
        case 2: IsoPhotesFilterBW(*target, source, false, 0, 1000, 50); break;
        case 3: LarSekFilterBW(*target, source, 40, 30, 3, 20, true); break;
        default: GradientFilterBW(*target, source, true, 0.3, -1.7); break;
        }
        return target;
    };
    for (int filter = 0; filter < 5; ++filter) ExpectSamePlane(*run(1, filter), *run(8, filter));
}

TEST(GradientFilters, ImageRoutinesFilterEveryColourPlane) {
    TQImage source;
    source.Allocate(30, 20, true);
    for (int p = 1; p <= 3; ++p) FillRandom(*source.Plane(p), 30 + p);
    struct Case {
        std::function<void(TQImage&, const TQImage&)> Image;
        std::function<void(TBWImage&, const TBWImage&)> Plane;
    };
    const Case cases[] = {
        {[](TQImage& t, const TQImage& s) { SobelFilter(t, s, false); },
         [](TBWImage& t, const TBWImage& s) { SobelFilterBW(t, s, false); }},
        {[](TQImage& t, const TQImage& s) { FreemanFilter(t, s, false); },
         [](TBWImage& t, const TBWImage& s) { FreemanFilterBW(t, s, false, false); }},
        {[](TQImage& t, const TQImage& s) { LarSekFilter(t, s, 12, 9, 2, 30); },
         [](TBWImage& t, const TBWImage& s) { LarSekFilterBW(t, s, 12, 9, 2, 30, false); }},
        {[](TQImage& t, const TQImage& s) { GradientFilter(t, s, 1.5, -2); },
         [](TBWImage& t, const TBWImage& s) { GradientFilterBW(t, s, false, 1.5, -2); }},
    };
    for (const Case& c : cases) {
        TQImage target;
        target.Allocate(30, 20, true);
        c.Image(target, source);
        for (int p = 1; p <= 3; ++p) {
            TBWImage expected;
            expected.SetSize(30, 20);
            c.Plane(expected, *source.Plane(p));
            ExpectSamePlane(*target.Plane(p), expected);
        }
    }
    // The 3 x 3 filters want the same colour mode.
    TQImage mono;
    mono.Allocate(30, 20, false);
    mono.Fill(-1);
    SobelFilter(mono, source, true);
    FreemanFilter(mono, source, true);
    EXPECT_EQ(mono.Plane1().GetPixel(5, 5), -1);
}
