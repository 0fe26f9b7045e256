/*
 * Pins down the arithmetic of combining images using literal numbers, with no dialog, window or
 * document involved. Inputs go straight into free functions, and the results come back as return
 * values, as a struct of offsets or through reference parameters. Rules with several branches are
 * tested from tables whose rows sit on both sides of a threshold or on a tie. The tests share no
 * state, so their order does not matter.
 */
#include "dialogs/combine/CombineRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

TEST(CombineRules, MosaicOrderOfTwoImages) {
    struct Case {
        bool sameSize;
        int ax, ay, bx, by;
        int64_t pixelsA, pixelsB;
        bool firstIsB;
    };
    // The last two rows reuse the points of the first two but expect the opposite answers, so with
    // unequal sizes the points must not decide.
    const Case cases[] = {
        // Same size, points differing mainly in x: the larger x is first.
        {true, 30, 10, 5, 12, 100, 100, false},
        {true, 5, 10, 30, 12, 100, 100, true},
        // Mainly in y (a tie counts as vertical).
        {true, 10, 5, 11, 40, 100, 100, true},
        {true, 10, 40, 11, 5, 100, 100, false},
        {true, 0, 0, 7, 7, 100, 100, true},
        // Of different sizes the larger one is first, B on a tie of pixels.
        {false, 30, 10, 5, 12, 100, 200, true},
        {false, 5, 10, 30, 12, 200, 100, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MosaicFirstIsB(c.sameSize, c.ax, c.ay, c.bx, c.by, c.pixelsA, c.pixelsB), c.firstIsB)
            << c.ax << "," << c.ay << " " << c.bx << "," << c.by;
}

TEST(CombineRules, MosaicOffsetsPutBothMarksOnOnePixel) {
    // For marks (10, 20) and (3, 25) the second image moves right by 7 and the first moves along y
    // by 5, putting both marks at (10, 25).
    for (auto [fx, fy, sx, sy] : {std::array{10, 20, 3, 25}, std::array{3, 25, 10, 20}, std::array{4, 4, 4, 4}}) {
        const TMosaicOffsets o = MosaicOffsets(fx, fy, sx, sy);
        EXPECT_EQ(o.FirstX + fx, o.SecondX + sx);
        EXPECT_EQ(o.FirstY + fy, o.SecondY + sy);
        EXPECT_TRUE(o.FirstX == 0 || o.SecondX == 0);
        EXPECT_TRUE(o.FirstY == 0 || o.SecondY == 0);
        EXPECT_GE(std::min({o.FirstX, o.FirstY, o.SecondX, o.SecondY}), 0);
    }
}

TEST(CombineRules, MosaicMatchKeepsTheMedianAndScalesByTheRange) {
    double mul = 0, add = 0;
    MosaicMatch(0, 0, 500, 1200, mul, add);
    EXPECT_EQ(mul, 1);
    EXPECT_EQ(add, 0);
    MosaicMatch(0, 100, 500, 1200, mul, add);
    EXPECT_DOUBLE_EQ(mul, 1.5);
    // The median is the fixed point: with a factor of 1.5, add has to be 1200 - 1800 = -600.
    EXPECT_DOUBLE_EQ(mul * 1200 + add, 1200);
    MosaicMatch(10, 0, 500, 1200, mul, add);
    // The first argument is a percentage of the range: 10% of 500 is 50.
    EXPECT_DOUBLE_EQ(add, 50);
}

TEST(CombineRules, PastePlacement) {
    int x = 0, y = 0;
    // Half the pasted size is taken off with integer division: 20 - 9 / 2 = 16 and 30 - 10 / 2 =
    // 25.
    PasteOffset(20, 30, 9, 10, x, y);
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 25);
    // A view centre within one pixel of the image centre snaps onto it; farther it stays.
    int cx = 7, cy = 9;
    SnapPasteCentre(16, 16, cx, cy);
    EXPECT_EQ(cx, 8);
    EXPECT_EQ(cy, 8);
    cx = 6;
    cy = 8;
    SnapPasteCentre(16, 16, cx, cy);
    EXPECT_EQ(cx, 6);
}

TEST(CombineRules, JoystickMovesByScreenPixelsOverTheRootOfTheZoom) {
    EXPECT_EQ(JoystickPixels(10, 48), 10);
    // The factor is the root of 48 / zoom: 192 gives a half, and 12 gives 2.
    EXPECT_EQ(JoystickPixels(10, 192), 5);
    EXPECT_EQ(JoystickPixels(-10, 192), -5);
    EXPECT_EQ(JoystickPixels(10, 12), 20);
}

TEST(CombineRules, MergeStepValues) {
    struct Case {
        int sign;
        double value, expected;
        bool additive;
    };
    // Sign 3 takes the reciprocal, and a value of 0 yields the neutral factor 1 instead of a
    // division by zero.
    const Case cases[] = {{0, 5, 5, true}, {1, 5, -5, true}, {2, 5, 5, false}, {3, 4, 0.25, false}, {3, 0, 1, false}};
    for (const Case& c : cases) {
        // Starting from the opposite value proves that the function writes the flag in each case.
        bool additive = !c.additive;
        EXPECT_DOUBLE_EQ(MergeStepValue(c.sign, c.value, additive), c.expected) << c.sign << " " << c.value;
        EXPECT_EQ(additive, c.additive);
    }
}

TEST(CombineRules, BloomingSpinStepsGrowWithTheLevelAndSnap) {
    // The result is snapped to the step: 154 + 10 = 164 becomes 160, and 154 - 10 = 144 becomes
    // 140. At exactly 100 the step is still 1.
    const std::array<std::array<double, 3>, 7> cases{{
        {95, 96, 94}, {150, 160, 140}, {1500, 1600, 1400}, {15000, 16000, 14000}, {154, 160, 140}, {100, 101, 99},
        {10001, 11000, 9000},
    }};
    for (const auto& [value, up, down] : cases) {
        EXPECT_EQ(BloomingSpinStep(value, true), up) << value;
        EXPECT_EQ(BloomingSpinStep(value, false), down) << value;
    }
}

TEST(CombineRules, NiceRoundKeepsFewDigitsWithinThirtyPercent) {
    // 1500 stays because 2000 would be 33% off, while 25 may become 20, which is 20% off. Exact
    // halves go to the even digit, hence 20 and 40.
    const std::array<std::array<double, 2>, 9> cases{{
        {1234, 1000}, {65000, 60000}, {-1234, -1000}, {4.9, 4.9}, {-3, -3}, {2e9, 2e9}, {1500, 1500}, {25, 20},
        {35, 40},
    }};
    for (const auto& [x, expected] : cases) EXPECT_EQ(NiceRound(x), expected) << x;
}

TEST(CombineRules, NiceStepIsTheNearestSeriesValue) {
    // The series runs 1, 2, 5, 10. Ties such as 3.5 and 7.5 go to the lower value, and huge input
    // stops at 5e15.
    const std::array<std::array<double, 2>, 8> cases{{
        {10627.67, 10000}, {1, 1}, {3.4, 2}, {3.6, 5}, {3.5, 2}, {7.5, 5}, {0.5, 0.5}, {1e30, 5e15},
    }};
    for (const auto& [x, expected] : cases) EXPECT_EQ(NiceStep(x), expected) << x;
}

TEST(CombineRules, OffsetSlidesTheLevelByUpToOneStep) {
    // The offset is a percentage of the step: 40 + 80 * 50 / 100 = 80.
    EXPECT_EQ(IsophoteOffsetLevel(40, 80, 50), 80);
    EXPECT_EQ(IsophoteOffsetLevel(40, 80, -100), -40);
    EXPECT_EQ(IsophoteOffsetLevel(40, 80, 0), 40);
}
