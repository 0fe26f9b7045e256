/*
 * Checks the arithmetic of the zoom window without opening one: the enlargement factor, the
 * layout, the part of the image shown, the pointer pixels and the status texts. Image coordinates
 * have their origin at the lower left, so moving up raises Y while a mouse position grows
 * downwards.
 */
#include "views/FormZoomRules.h"

#include "views/DocumentViews.h"

#include <gtest/gtest.h>

TEST(FormZoomRules, SmallImagesOpenAtALargerFactor) {
    EXPECT_EQ(ZoomFactorForImage(50, 40, 4), 8);
    EXPECT_EQ(ZoomFactorForImage(20, 20, 4), 16);
    // The smaller side decides: 300 pixels of width do not help a height of 29.
    EXPECT_EQ(ZoomFactorForImage(300, 29, 4), 16);
    EXPECT_EQ(ZoomFactorForImage(60, 60, 4), 4);
    EXPECT_EQ(ZoomFactorUp(16), 16);
    EXPECT_EQ(ZoomFactorUp(8), 16);
    EXPECT_EQ(ZoomFactorDown(2), 2);
    EXPECT_EQ(ZoomFactorDown(4), 2);
}

TEST(FormZoomRules, AreaFollowsTheClientAndStaysWithin4To320) {
    const TZoomLayout narrow = ZoomLayout(100, 290, 16, 16);
    // Whole image pixels only: 5 * 16 = 80 fills the box, and the remaining 20 are split into 10
    // on either side.
    EXPECT_EQ(narrow.AreaWidth, 5);
    EXPECT_EQ(narrow.AreaHeight, 16); // (290 - 16 - 10) div 16
    EXPECT_EQ(narrow.BoxWidth, 80);
    EXPECT_EQ(narrow.BoxLeft, 10);
    EXPECT_EQ(narrow.BoxTop, (274 - 256) / 2);
    EXPECT_EQ(ZoomLayout(20, 20, 16, 16).AreaWidth, 4);
    EXPECT_EQ(ZoomLayout(5000, 5000, 16, 2).AreaHeight, 320);
}

TEST(FormZoomRules, AreaIsCentredAndKeptInsideTheImage) {
    // The origin is the centre less half the area, then held inside: 63 - 6 = 57 would pass the
    // edge, so it becomes 64 - 12 = 52.
    struct Case {
        int X, Y, W, H, ImageW, ImageH;
        TZoomPoint Origin;
    } cases[] = {
        {30, 21, 12, 10, 64, 48, {24, 16}},
        {0, 0, 12, 10, 64, 48, {0, 0}},
        {63, 47, 12, 10, 64, 48, {52, 38}},
        // Wider and higher than the image: from 0, the outside filled by the copy.
        {10, 5, 40, 30, 20, 20, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZoomAreaOrigin(c.X, c.Y, c.W, c.H, c.ImageW, c.ImageH), c.Origin) << c.X << "," << c.Y;
}

TEST(FormZoomRules, CrossLeavesItsCentreFreeAndStaysInTheBitmap) {
    const std::vector<TZoomPoint> corner = ZoomPointerPixels(zpCross, 0, 0, 12, 10);
    // The arms lie 2 and 3 pixels from the centre in four directions, 8 pixels in all; in the
    // corner the left and lower arms are cut off.
    EXPECT_EQ(corner, (std::vector<TZoomPoint>{{2, 0}, {0, 2}, {3, 0}, {0, 3}}));
    EXPECT_EQ(ZoomPointerPixels(zpCross, 5, 5, 12, 10).size(), 8u);
    EXPECT_EQ(ZoomPointerPixels(zpDot, 5, 5, 12, 10), (std::vector<TZoomPoint>{{5, 5}}));
    EXPECT_TRUE(ZoomPointerPixels(zpNone, 5, 5, 12, 10).empty());
    EXPECT_TRUE(ZoomPointerPixels(zpAnnulus, 5, 5, 12, 10).empty());
}

TEST(FormZoomRules, RingsAreRedWithADimmedGreen) {
    // The source's red and blue do not brighten the result: red is fixed at 0xC0, and green and
    // blue both get the green less 20, at most 100.
    EXPECT_EQ(TintRingPixel(0x808080), 0xC06464u);  // green 128: min(100, 108)
    EXPECT_EQ(TintRingPixel(0x004000), 0xC02C2Cu);  // green 64: 44
    EXPECT_EQ(TintRingPixel(0xFF13FF), 0xC00000u);  // 19 * 256 + 255 = 5119: dark
    EXPECT_EQ(TintRingPixel(0x001400), 0xC00000u);  // 5120 but green 20 gives 0
}

TEST(FormZoomRules, KeysAndDragsMoveTheCentre) {
    EXPECT_EQ(ZoomCenterAfterKey(37, 0, {10, 10}), (TZoomPoint{9, 10}));
    // Codes 37 to 40 are left, up, right and down; Shift makes the step 4.
    EXPECT_EQ(ZoomCenterAfterKey(38, ssShift, {10, 10}), (TZoomPoint{10, 14}));
    EXPECT_EQ(ZoomCenterAfterKey(39, 0, {10, 10}), (TZoomPoint{11, 10}));
    EXPECT_EQ(ZoomCenterAfterKey(40, ssShift, {10, 10}), (TZoomPoint{10, 6}));
    EXPECT_EQ(ZoomCenterAfterKey(13, 0, {10, 10}), (TZoomPoint{10, 10}));
    // Dragging right and down by two image pixels at factor 4 shows the area left and above.
    EXPECT_EQ(ZoomDragCenter({20, 20}, {100, 100}, 108, 108, 4), (TZoomPoint{18, 22}));
    // Three screen pixels at factor 4 are less than one image pixel, and the quotient is cut
    // towards 0 in both directions.
    EXPECT_EQ(ZoomDragCenter({20, 20}, {100, 100}, 97, 97, 4), (TZoomPoint{20, 20}));
}

TEST(FormZoomRules, StatusTexts) {
    EXPECT_EQ(ZoomStatisticsText(3425, 45232, 5234, 5634.25, 657.125),
              "3425 : 45232    B = 5234  M = 5634.25  D = 657.125");
    // Minimum and maximum have 7 significant digits and are padded to 16 characters together, so B
    // starts in the same column; the mean has 6 digits.
    EXPECT_EQ(ZoomStatisticsText(-1.25, 1234567.5, 0, 1.0 / 3, 0),
              "-1.25 : 1234568 B = 0  M = 0.333333  D = 0");
    TZoomMeasure measure{12345.6, 20000.4, 99.5, false, false, 0};
    // Without real data V and B are rounded to whole numbers, while S keeps its decimals.
    EXPECT_EQ(ZoomMeasureText(measure), "V = 12346   S = 20000.4  B = 100");
    measure.RealData = true;
    measure.WithMagnitude = true;
    measure.Magnitude = 11.234567;
    EXPECT_EQ(ZoomMeasureText(measure), "V = 12345.6  Mag = 11.235   S = 20000.4  B = 99.5");
    // The second corner is inclusive: 24 + 12 - 1 = 35 and 16 + 10 - 1 = 25.
    EXPECT_EQ(ZoomPrintTitle(24, 16, 12, 10, "/data/m42.fit"), "Zoom [24,16][35,25] /data/m42.fit");
}
