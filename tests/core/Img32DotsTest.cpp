#include "core/Img32.h"

#include "Img32Probe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
uint32_t AddedAmount(int amount) {
    TImg32 one;
    one.SetSize(1, 1);
    one.Fill(0);
    one.AddLightAmount(0, 0, kWhite, amount);
    return one.GetPixel(0, 0);
}

int LitPixels(const TImg32& r) {
    int n = 0;
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x) n += r.GetPixel(x, y) != 0;
    return n;
}
} // namespace

TEST(Img32Dots, StampDotSplitsInFiveHundredTwelfths) {
    TImg32 r;
    BlackRaster(r, 8, 8);
    // (3.25, 4.5): X = 1664, Y = 2304, so column 3, row 4, fx = 128, fy = 256.
    r.StampDot(kWhite, 3.25, 4.5, 1);
    EXPECT_EQ(r.GetPixel(3, 4), AddedAmount(383 * 255 * 4096 >> 18)); // 1526
    EXPECT_EQ(r.GetPixel(4, 4), AddedAmount(255 * 128 * 4096 >> 18)); // 510
    EXPECT_EQ(r.GetPixel(3, 5), AddedAmount(383 * 256 * 4096 >> 18)); // 1532
    EXPECT_EQ(r.GetPixel(4, 5), AddedAmount(128 * 256 * 4096 >> 18)); // 512
    EXPECT_EQ(LitPixels(r), 4);
}

TEST(Img32Dots, StampDotNeedsItsNeighboursInside) {
    TImg32 r;
    BlackRaster(r, 8, 8);
    r.StampDot(kWhite, 7.0, 2, 1);  // column 7 has no right neighbour
    r.StampDot(kWhite, 2, 6.999, 1); // rounds into row 6 (fy 511): still inside, lights row 7
    r.StampDot(kWhite, -0.01, 2, 1);
    r.StampDot(kWhite, 2, 2, 0);
    EXPECT_EQ(LitPixels(r), 1);
    EXPECT_NE(r.GetPixel(2, 7), 0u);
}

TEST(Img32Dots, BlendDotSplitsBilinearly) {
    TImg32 r;
    BlackRaster(r, 8, 8);
    // x 3.25: column round(2.75) = 3, fx 0.25; y 5.0: row round(4.5) = 4 (half to even), fy 1.
    r.BlendDot(kWhite, 3.25, 5.0, 1);
    EXPECT_EQ(r.GetPixel(3, 5), BlendedWhite(0.75));
    EXPECT_EQ(r.GetPixel(4, 5), BlendedWhite(0.25));
    EXPECT_EQ(LitPixels(r), 2);
}

TEST(Img32Dots, LargeDotHasAHardCoreAndASoftRim) {
    TImg32 r;
    BlackRaster(r, 20, 20);
    r.DrawDot(10, 10, 0x00FF00, 3); // d = 2.6, e = 1.6
    EXPECT_EQ(r.GetPixel(11, 11), 0x00FF00u); // distance 1.41 < e: written
    EXPECT_EQ(r.GetPixel(10, 10), 0x00FF00u);
    TImg32 one;
    BlackRaster(one, 1, 1);
    one.AddLight(0, 0, 0x00FF00, 1 - (2 - 1.6));
    EXPECT_EQ(r.GetPixel(12, 10), one.GetPixel(0, 0)); // distance 2: coverage 0.6
    EXPECT_EQ(r.GetPixel(12, 12), 0u);                 // distance 2.83 >= d
    EXPECT_EQ(LitPixels(r), 21);                       // 9 inner, 12 rim pixels at distances 2 and 2.24
}

TEST(Img32Dots, SmallDotSpreadsToItsNeighbours) {
    TImg32 r;
    BlackRaster(r, 5, 5);
    r.DrawDot(2, 2, kWhite, 1);
    const double c = 1 / 2.2, s = 2.2 * (c * c / 2 + c / 2); // 0.727, so no extra e
    EXPECT_EQ(r.GetPixel(2, 2), AddedWhite(s));
    EXPECT_EQ(r.GetPixel(1, 2), AddedWhite(s * 0.33));
    EXPECT_EQ(r.GetPixel(2, 3), AddedWhite(s * 0.33));
    EXPECT_EQ(r.GetPixel(3, 3), AddedWhite(s * 0.1));
    EXPECT_EQ(LitPixels(r), 9);
}

TEST(Img32Dots, ThickLineStopsShortOfItsEnd) {
    const struct {
        double x2;
        int lastLit;
    } cases[] = {{6.0, 5}, {5.4, 4}, {5.6, 5}, {6.6, 6}};
    for (const auto& c : cases) {
        TImg32 r;
        BlackRaster(r, 10, 10);
        r.DrawThickLine(kWhite, 2, 5, c.x2, 5, 1);
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(r.GetPixel(x, 5) != 0, x >= 2 && x <= c.lastLit) << "to " << c.x2 << " at " << x;
    }
    TImg32 r;
    BlackRaster(r, 4, 4);
    r.DrawThickLine(kWhite, 1, 1, 1, 1, 1);
    EXPECT_EQ(LitPixels(r), 0);
}

TEST(Img32Dots, CircleOutlineLiesOnItsRadius) {
    TImg32 full, dashed;
    BlackRaster(full, 40, 40);
    BlackRaster(dashed, 40, 40);
    full.DrawEllipse(20, 20, 10, 1, 0, kWhite, 1, false);
    dashed.DrawEllipse(20, 20, 10, 1, 0, kWhite, 1, true);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (full.GetPixel(x, y) != 0) {
                const double d = std::hypot(x - 20, y - 20);
                EXPECT_TRUE(d > 8.5 && d < 11.5) << x << "," << y;
            }
    EXPECT_NE(full.GetPixel(30, 20), 0u);
    EXPECT_NE(full.GetPixel(20, 30), 0u);
    const int all = LitPixels(full), some = LitPixels(dashed);
    EXPECT_GT(some, all / 3);
    EXPECT_LT(some, all * 3 / 4);
}

TEST(Img32Dots, EllipseIsSquashedAndTurned) {
    TImg32 flat, turned;
    BlackRaster(flat, 40, 40);
    BlackRaster(turned, 40, 40);
    flat.DrawEllipse(20, 20, 12, 0.5, 0, kWhite, 1, false);
    EXPECT_NE(flat.GetPixel(32, 20), 0u); // major axis along x
    EXPECT_NE(flat.GetPixel(20, 26), 0u) ;
    EXPECT_EQ(flat.GetPixel(20, 32), 0u);
    turned.DrawEllipse(20, 20, 12, 0.5, std::acos(-1.0) / 2, kWhite, 1, false);
    EXPECT_NE(turned.GetPixel(20, 32), 0u);
    EXPECT_EQ(turned.GetPixel(32, 20), 0u);
}

TEST(Img32Dots, AALineCoversItsPixelsOnly) {
    TImg32 r;
    BlackRaster(r, 10, 10);
    r.DrawAALine(kWhite, 1, {2, 5}, {6, 5}); // 8 dots on row 5 (row round(4.5) = 4, fy = 1)
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(r.GetPixel(x, y) != 0, y == 5 && x >= 2 && x <= 6) << x << "," << y;
    // The end dots have half weight.
    TImg32 end;
    BlackRaster(end, 10, 10);
    end.DrawAALine(kWhite, 1, {2, 5}, {2, 5});
    TImg32 twice;
    BlackRaster(twice, 1, 1);
    twice.BlendColor(0, 0, kWhite, 0.5);
    twice.BlendColor(0, 0, kWhite, 0.5);
    EXPECT_EQ(end.GetPixel(2, 5), twice.GetPixel(0, 0)); // two half dots
}
