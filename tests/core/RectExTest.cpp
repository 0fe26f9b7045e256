/*
 * Pins down the conventions of the TRectEx functions: the order of the edges, sizes that count
 * both edges, and the sign of the angle.
 */
#include "core/uRectEx.h"

#include <gtest/gtest.h>

TEST(RectEx, TextAndRecordOrder) {
    const TRectEx r = RectExInit(10, 30, 20, 40);
    EXPECT_EQ(RectExToText(r), "[10,20] [30,40]");
    int32_t l, ri, b, t;
    RectExGet(r, l, ri, b, t);
    EXPECT_EQ(l, 10);
    EXPECT_EQ(ri, 30);
    EXPECT_EQ(b, 20);
    EXPECT_EQ(t, 40);
    EXPECT_EQ(RectExToText(RectExInit(-5, 0, -1, 2)), "[-5,-1] [0,2]");
}

TEST(RectEx, FromPointsKeepsDirectionUntilNormalized) {
    // The first point gives Left and Top, the second Right and Bottom; nothing is sorted before
    // RectExNormalize.
    TRectEx r = RectExFromPoints({5, 9}, {2, 3});
    EXPECT_EQ(r.Left, 5);
    EXPECT_EQ(r.Right, 2);
    EXPECT_EQ(r.Bottom, 3);
    EXPECT_EQ(r.Top, 9);
    const TRectI platform = RectExToRect(r);
    EXPECT_EQ(platform.Left, 5);
    EXPECT_EQ(platform.Top, 9);
    EXPECT_EQ(platform.Right, 2);
    EXPECT_EQ(platform.Bottom, 3);
    EXPECT_EQ(RectExWidth(r), 4); // whichever way round
    RectExNormalize(r);
    EXPECT_EQ(r.Left, 2);
    EXPECT_EQ(r.Right, 5);
    EXPECT_EQ(RectExWidth(r), 4);
    // Both edges belong to the rectangle: 9 - 3 + 1 = 7.
    EXPECT_EQ(RectExHeight(r), 7);
    EXPECT_EQ(RectExArea(r), 28);
    RectExNormalize(r);
    EXPECT_EQ(r.Left, 2);
}

TEST(RectEx, LengthInflateAndAngle) {
    // The length uses plain differences, without the extra 1: sides 3 and 4 give 5.
    EXPECT_DOUBLE_EQ(RectExLength(RectExInit(0, 3, 0, 4)), 5);
    const TRectEx grown = RectExInflate(RectExInit(10, 30, 20, 40), 2, 3);
    EXPECT_EQ(RectExToText(grown), "[8,17] [32,43]");
    EXPECT_FLOAT_EQ(RectExAngle(RectExInit(0, 10, 5, 5)), 0);
    EXPECT_FLOAT_EQ(RectExAngle(RectExInit(10, 0, 0, 10)), 45); // Right - Left = -10
    EXPECT_FLOAT_EQ(RectExAngle(RectExInit(0, 10, 10, 0)), -45);
    EXPECT_FLOAT_EQ(RectExAngle(RectExInit(3, 3, 0, 7)), 90);
    EXPECT_FLOAT_EQ(RectExAngle(RectExInit(3, 3, 7, 0)), -90);
    // Sides of 100000 give an area beyond 32 bits.
    EXPECT_EQ(RectExArea(RectExInit(0, 99999, 0, 99999)), 10000000000);
}
