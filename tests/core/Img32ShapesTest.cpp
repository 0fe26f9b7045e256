#include "core/Img32.h"

#include "Img32Probe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
struct TCase {
    int x, y;
    double coverage;
};
void ExpectCases(const TImg32& r, std::initializer_list<TCase> cases) {
    for (const TCase& c : cases) ExpectCoverage(r, c.x, c.y, c.coverage);
}
} // namespace

// Horizontal arrow (10, 20) -> (40, 20), width 3: r = 2, hw = 4, L = 30, head from hs = 21;
// d = |20 - j|, t = i - 10.
TEST(Img32Shapes, ArrowCoverage) {
    TImg32 r;
    BlackRaster(r, 60, 40);
    DrawLineShape(InitLineShape(10, 20, 40, 20, kWhite, 3), r, 1);
    ExpectCases(r, {
        {15, 20, 1}, {15, 21, 1}, {15, 22, 0}, {15, 18, 0}, // bar of d <= r - 1
        {10, 20, 1}, {9, 20, 0},                            // soft end behind P1: d at least r - 1 - t
        {32, 22, 1}, {32, 23, 0.25},          // t - hs = 1: k = 0.5, d - 1.25
        {33, 23, 1}, {33, 24, 0},                           // t - hs = 2: d - 2, the widest place
        {36, 22, 0.5}, {37, 22, 0}, {38, 21, 0.5},          // narrowing: d + (t - hs - 6) / 2
        {39, 20, 1}, {40, 20, 0.5}, {41, 20, 0}, {42, 20, 0},
    });
}

TEST(Img32Shapes, ArrowOpacityScalesCoverage) {
    TImg32 r;
    BlackRaster(r, 60, 40);
    DrawLineShape(InitLineShape(10, 20, 40, 20, kWhite, 3), r, 0.3);
    ExpectCases(r, {{15, 20, 0.3}, {32, 23, 0.25 * 0.3}});
}

TEST(Img32Shapes, ArrowRecord) {
    const TLineShape s = InitLineShape(1, 2, 4, 6, 0x123456, 5);
    EXPECT_EQ(s.dx, 3);
    EXPECT_EQ(s.dy, 4);
    EXPECT_EQ(s.cross, 1 * 6 - 2 * 4);
    EXPECT_FLOAT_EQ(s.length, 5);
    EXPECT_FLOAT_EQ(s.invLength, 0.2f);
}

// Ruler (10, 20) -> (40, 20), width 3, 2 sections: the bar covers f = |t - 15| <= 14 fully and
// fades to nothing at its ends; ticks at x = 11, 25 and 39 stand above the bar (left of the direction).
TEST(Img32Shapes, RulerBarAndTicks) {
    TImg32 r;
    BlackRaster(r, 60, 40);
    DrawRulerShape(InitRulerShape(10, 20, 40, 20, kWhite, 3, 2), r, 1);
    ExpectCases(r, {{11, 20, 1}, {20, 21, 1}, {20, 22, 0}, {10, 20, 0}, {40, 20, 0}, {39, 19, 1}});
    for (const int x : {11, 25, 39}) {
        EXPECT_NE(r.GetPixel(x, 25), 0u) << x;
        EXPECT_EQ(r.GetPixel(x, 28), 0u) << x;
        EXPECT_EQ(r.GetPixel(x + 1, 25), 0u) << x;
        EXPECT_EQ(r.GetPixel(x, 15), 0u) << x;
    }
    EXPECT_EQ(r.GetPixel(18, 25), 0u);
    TImg32 none;
    BlackRaster(none, 60, 40);
    DrawRulerShape(InitRulerShape(10, 20, 40, 20, kWhite, 3, -1), none, 1);
    EXPECT_EQ(none.GetPixel(11, 25), 0u);
}

// A circle in a 100 x 40 rectangle: diameter 40 centred at (50, 20), T = 3, R = 19.5, Ri = 16,
// mid-line 17.75, half thickness 1.75.
TEST(Img32Shapes, CircleRingInAWideRectangle) {
    const TEllipseShape s = InitEllipseShape(0, 0, 100, 40, kWhite, 3, true);
    EXPECT_EQ(s.left, 30);
    EXPECT_EQ(s.right, 70);
    EXPECT_EQ(s.w, 40);
    EXPECT_EQ(s.h, 40);
    EXPECT_DOUBLE_EQ(s.cx, 50);
    EXPECT_EQ(s.thickness, 3);
    TImg32 r;
    BlackRaster(r, 110, 50);
    DrawEllipseShape(s, r, 1);
    const double diagonal = 1.75 - std::fabs(std::hypot(12, 12) - 17.75);
    ExpectCases(r, {
        {50, 20, 0}, {66, 20, 0}, {67, 20, 1}, {68, 20, 1}, {69, 20, 0.5}, {31, 20, 0.5},
        {50, 38, 1}, {50, 2, 1}, {62, 32, diagonal}, {29, 20, 0}, {71, 20, 0},
    });
}

// A 40 x 20 ellipse, width 2: R = 9.5, Ri = 7, m = 8.25, ht = 1.25, flattening 2/3, x squeezed by 1/2.
TEST(Img32Shapes, EllipseRingIsThickenedAlongItsLongAxis) {
    TImg32 r;
    BlackRaster(r, 50, 30);
    DrawEllipseShape(InitEllipseShape(0, 0, 40, 20, kWhite, 2, false), r, 1);
    const double f = 2.0 / 3;
    auto ring = [&](double u, double C) { return 1.25 - std::fabs(u - 8.25) * (1 + f * C * C); };
    ExpectCases(r, {
        {20, 18, 1},                  // top: B = 0.25 = ht - 1
        {37, 10, ring(8.5, 0.85)},    // 0.88
        {38, 10, ring(9.0, 0.9)},     // 0.095
        {20, 10, 0},
    });
    TImg32 empty;
    BlackRaster(empty, 10, 10);
    DrawEllipseShape(InitEllipseShape(2, 2, 2, 8, kWhite, 2, false), empty, 1);
    EXPECT_EQ(empty.GetPixel(2, 5), 0u);
}

TEST(Img32Shapes, DiscCoverage) {
    TImg32 r;
    BlackRaster(r, 30, 30);
    DrawDiscShape(InitDiscShape(10, 10, kWhite, 3), r, 1); // a = 4: R = 4
    ExpectCases(r, {{10, 10, 1}, {13, 10, 1}, {14, 10, 0}, {13, 12, 4 - std::hypot(3, 2)}, {13, 13, 0}, {6, 10, 0}});
    TImg32 big;
    BlackRaster(big, 40, 40);
    DrawDiscShape(InitDiscShape(20.5f, 20, kWhite, 9), big, 0.5); // a = 10: R = 2a - 8 = 12
    ExpectCases(big, {{20, 20, 0.5}, {31, 20, 0.5}, {32, 20, 0.25}, {33, 20, 0}, {9, 20, 0.25}, {8, 20, 0}});
}

TEST(Img32Shapes, RectangleOutlineBands) {
    TImg32 r;
    BlackRaster(r, 20, 20);
    DrawRectShape(InitRectShape(12, 10, 2, 3, kWhite, 2, false, false), r, 1);
    const char* rows[] = {// rows 10 down to 3, columns 0..13
                          "..xxxxxxxxxxx.", "..xxxxxxxxxxx.", "..xx.......xx.", "..xx.......xx.",
                          "..xx.......xx.", "..xx.......xx.", "..xxxxxxxxxxx.", "..xxxxxxxxxxx."};
    for (int k = 0; k < 8; ++k)
        for (int x = 0; x < 14; ++x) EXPECT_EQ(r.GetPixel(x, 10 - k) != 0, rows[k][x] == 'x') << x << "," << 10 - k;
    EXPECT_EQ(r.GetPixel(5, 2), 0u);
    EXPECT_EQ(r.GetPixel(5, 11), 0u);
}

TEST(Img32Shapes, RectangleCornersOnly) {
    TImg32 r;
    BlackRaster(r, 50, 40);
    DrawRectShape(InitRectShape(0, 0, 40, 30, kWhite, 2, false, true), r, 1); // arm (40 + 30) div 12 + 2 = 7
    ExpectCases(r, {{7, 0, 1}, {8, 0, 0}, {33, 1, 1}, {32, 1, 0}, {20, 30, 0}, {40, 29, 1},
                    {0, 7, 1}, {0, 8, 0}, {1, 23, 1}, {1, 22, 0}, {39, 5, 1}, {2, 5, 0}});
}

TEST(Img32Shapes, SquareRectangleAndOverlappingBandsBlendOnce) {
    const TRectShape s = InitRectShape(0, 0, 10, 4, kWhite, 1, true, false);
    EXPECT_EQ(s.left, 3);
    EXPECT_EQ(s.right, 7);
    TImg32 r;
    BlackRaster(r, 10, 10);
    DrawRectShape(InitRectShape(1, 1, 6, 6, kWhite, 4, false, false), r, 0.5);
    for (int y = 1; y <= 6; ++y)
        for (int x = 1; x <= 6; ++x) ExpectCoverage(r, x, y, 0.5);
}

// A cross of width 3 in a 41 x 41 rectangle: s = 21, a = round(7.35) = 7, wedges from 7 to 21 away.
TEST(Img32Shapes, PointerCross) {
    const TPointerShape s = InitPointerShape(0, 0, 40, 40, kWhite, 3, true, true, true, true);
    EXPECT_EQ(s.size, 21);
    EXPECT_EQ(s.cx, 20);
    TImg32 r;
    BlackRaster(r, 50, 50);
    DrawPointerShape(s, r, 1);
    auto rowPattern = [&](int y) {
        std::string out;
        for (int x = 18; x <= 22; ++x) out += r.GetPixel(x, y) ? 'x' : '.';
        return out;
    };
    EXPECT_EQ(rowPattern(26), ".....");
    EXPECT_EQ(rowPattern(27), "....."); // empty tip 7 away
    EXPECT_EQ(rowPattern(28), "..x..");
    EXPECT_EQ(rowPattern(29), ".xxx.");
    EXPECT_EQ(rowPattern(41), ".xxx."); // 21 away
    EXPECT_EQ(rowPattern(42), ".....");
    EXPECT_EQ(rowPattern(12), "..x..");
    EXPECT_EQ(rowPattern(0), ".xxx."); // 20 away
    EXPECT_EQ(r.GetPixel(28, 20), kWhite);
    EXPECT_EQ(r.GetPixel(28, 21), 0u);
    EXPECT_EQ(r.GetPixel(12, 20), kWhite);
    EXPECT_EQ(r.GetPixel(11, 19), kWhite);
    EXPECT_EQ(r.GetPixel(20, 20), 0u);
}

TEST(Img32Shapes, PointerSizeForOneAxis) {
    // Up and down only: s = (|y1 - y2| div 2 + s) div 2 = (20 + 6) div 2.
    EXPECT_EQ(InitPointerShape(0, 0, 10, 40, kWhite, 2, true, true, false, false).size, 13);
    EXPECT_EQ(InitPointerShape(0, 0, 40, 10, kWhite, 2, false, false, true, true).size, 13);
    EXPECT_EQ(InitPointerShape(0, 0, 40, 10, kWhite, 2, true, false, true, false).size, 6);
    // An even width leans half a pixel left: columns cx - 1 and cx.
    TImg32 r;
    BlackRaster(r, 20, 20);
    DrawPointerShape(InitPointerShape(0, 0, 20, 20, kWhite, 2, true, false, false, false), r, 1);
    // s = 11, a = 4, b = 0: rows 13 .. 20.
    EXPECT_EQ(r.GetPixel(9, 13), 0u);
    EXPECT_EQ(r.GetPixel(9, 14), kWhite);
    EXPECT_EQ(r.GetPixel(10, 14), kWhite);
    EXPECT_EQ(r.GetPixel(11, 14), 0u);
}

// Around (10, 10)-(30, 20): left 6, right 33, bottom 6, top 23; dashes of 9 -> 5 blocks.
TEST(Img32Shapes, CornerMarks) {
    const TCornerMarks m = InitCornerMarks(10, 10, 30, 20, 0x111111, 0x222222);
    EXPECT_EQ(m.left, 6);
    EXPECT_EQ(m.right, 33);
    EXPECT_EQ(m.bottom, 6);
    EXPECT_EQ(m.top, 23);
    TImg32 r;
    BlackRaster(r, 40, 30);
    DrawCornerMarks(m, r);
    const uint32_t a = 0x111111, b = 0x222222;
    const struct {
        int x, y;
        uint32_t colour;
    } cases[] = {{6, 6, a}, {7, 7, a}, {8, 6, b}, {10, 7, a}, {15, 6, a}, {16, 6, 0},   {33, 6, a}, {31, 6, b},
                 {25, 7, a}, {24, 6, 0}, {34, 23, a}, {6, 8, b}, {6, 16, a},  {33, 22, b}, {20, 6, 0}, {6, 12, b}};
    for (const auto& c : cases) EXPECT_EQ(r.GetPixel(c.x, c.y), c.colour) << c.x << "," << c.y;
}
