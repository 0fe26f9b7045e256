/*
 * Checks operations that resample an image: binning, conversion to a mask, and drizzling onto a
 * grid of doubled width and height. For binning, a mode code gives the target size through
 * BinnedSize, the caller allocates that target, and BinImage fills it. For drizzling,
 * DrizzleUpsample places one shifted source on the doubled grid, while DrizzleWeights adds the
 * coverage of a shift to four running sums, one for each position in a 2 x 2 cell.
 * DrizzleNormalize then divides the pixels by those sums.
 */
#include "engine/IPTransform.h"

#include "core/ImaColor.h"

#include <gtest/gtest.h>

TEST(BinnedSize, HalfThirdAndTwoThirds) {
    TQImage image;
    image.Allocate(100, 50, false);
    struct Case {
        int Mode, W, H;
    };
    // Fractions are cut off, not rounded: two thirds of 100 is 66.7 and gives 66, a third of 50 is
    // 16.7 and gives 16. Code 7 gets the same size as mode 1.
    for (const Case& c : {Case{1, 66, 33}, Case{2, 50, 25}, Case{3, 33, 16}, Case{7, 66, 33}}) {
        int32_t w = 0, h = 0;
        BinnedSize(image, c.Mode, w, h);
        EXPECT_EQ(w, c.W) << c.Mode;
        EXPECT_EQ(h, c.H) << c.Mode;
    }
}

TEST(ScaleDisplayForBinning, TheLevelsGrowWithTheBinArea) {
    struct Case {
        int Mode;
        float Factor;
    };
    // The factor is the number of source pixels in a bin, for mode 1 1.5 * 1.5 = 2.25. Codes 0 and
    // 4 leave the range as it was.
    for (const Case& c : {Case{1, 2.25f}, Case{2, 4}, Case{3, 9}, Case{0, 1}, Case{4, 1}}) {
        TQImage image;
        image.Allocate(8, 8, false);
        image.SetVisu(-3, 100, 1000);
        ScaleDisplayForBinning(image, c.Mode);
        EXPECT_EQ(image.DisplayLow, 100 * c.Factor) << c.Mode;
        EXPECT_EQ(image.DisplayHigh, 1000 * c.Factor) << c.Mode;
        EXPECT_EQ(image.DisplayType, -3);
    }
}

TEST(BinImage, ModeTwoOfAConstantImageGivesFourTimesIt) {
    TQImage source, target;
    source.Allocate(10, 8, false);
    source.Fill(7);
    int32_t w = 0, h = 0;
    BinnedSize(source, 2, w, h);
    target.Allocate(w, h, false);
    BinImage(target, source, 2);
    // A bin holds the sum of its pixels, not their mean: 4 * 7 = 28.
    EXPECT_EQ(target.Plane1().GetPixel(3, 2), 28);
}

TEST(ImageToMask, SameSizeRoundsAndLimitsOtherSizesResample) {
    TQImage image;
    image.Allocate(4, 2, false);
    // Halves round to the even neighbour, so 10.5 gives 10 but 11.5 gives 12. Values outside 0 to
    // 65535 are limited to the nearer end.
    const float values[] = {-5, 10.5f, 11.5f, 70000, 0, 1000, 2000, 3000};
    for (int i = 0; i < 8; ++i) image.SetPixel(i % 4, i / 4, values[i]);
    TQMask mask;
    mask.SetSize(4, 2);
    ImageToMask(mask, image);
    EXPECT_EQ(mask.GetValue(0, 0), 0);
    EXPECT_EQ(mask.GetValue(1, 0), 10);
    EXPECT_EQ(mask.GetValue(2, 0), 12);
    EXPECT_EQ(mask.GetValue(3, 0), 65535);
    EXPECT_EQ(mask.GetValue(2, 1), 2000);
    EXPECT_TRUE(mask.Modified());
    // Twice the size: the mask's (2, 1) reads the image at (1, 0.5).
    TQMask large;
    large.SetSize(8, 4);
    ImageToMask(large, image);
    EXPECT_EQ(large.GetValue(2, 1), 505); // (10.5 + 1000) / 2 rounded
    // Top is the index of the last row, so 4 rows give 3.
    EXPECT_EQ(large.Bounds().Top, 3);
}

TEST(Drizzle, UpsamplePutsFourTimesTheSourceOnTheEvenPixels) {
    TQImage source, target;
    source.Allocate(3, 2, true);
    for (int p = 1; p <= 3; ++p)
        for (int i = 0; i < 6; ++i) source.Plane(p)->SetPixel(i % 3, i / 3, static_cast<float>(10 * p + i));
    target.Allocate(6, 4, true);
    DrizzleUpsample(target, source, 0, 0);
    for (int p = 1; p <= 3; ++p)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                const float expected = x % 2 == 0 && y % 2 == 0 ? 4 * source.Plane(p)->GetPixel(x / 2, y / 2) : 0.0f;
                EXPECT_EQ(target.Plane(p)->GetPixel(x, y), expected) << p << " " << x << "," << y;
            }
    // Half a source pixel to the right is one pixel of the doubled grid: the odd columns.
    DrizzleUpsample(target, source, 0.5f, 0);
    EXPECT_EQ(target.Plane1().GetPixel(1, 0), 4 * source.Plane1().GetPixel(0, 0));
    // The first call left 4 * 11 = 44 here. The 0 shows that a call replaces the old target
    // content instead of adding to it.
    EXPECT_EQ(target.Plane1().GetPixel(2, 0), 0);
}

TEST(Drizzle, FourHalfPixelShiftsWeighEveryPhaseOnce) {
    // DrizzleWeights adds to what is there, so the sums must start at zero.
    TDrizzleWeights weights{};
    for (auto [dx, dy] : {std::pair{0.0f, 0.0f}, {0.5f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.5f}}) DrizzleWeights(weights, dx, dy);
    for (double w : weights) EXPECT_DOUBLE_EQ(w, 1);
    TQImage image;
    image.Allocate(4, 4, false);
    image.Fill(3);
    DrizzleNormalize(image, weights);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(image.Plane1().GetPixel(x, y), 3);
}

TEST(Drizzle, NegativeAndQuarterShiftsSplitTheirCoverage) {
    TDrizzleWeights weights{};
    // -0.75 is 0.25 past a whole pixel: half a pixel of the doubled grid, folded back.
    DrizzleWeights(weights, -0.75f, 0.25f);
    EXPECT_DOUBLE_EQ(weights[0], 0.25);
    EXPECT_DOUBLE_EQ(weights[1], 0.25);
    EXPECT_DOUBLE_EQ(weights[2], 0.25);
    EXPECT_DOUBLE_EQ(weights[3], 0.25);
}

TEST(Drizzle, NormalizeScalesEachPhaseAndLeavesAMissingPhaseAlone) {
    TQImage image;
    image.Allocate(4, 2, false);
    image.Fill(8);
    DrizzleNormalize(image, TDrizzleWeights{1, 2, 4, 0});
    // One weight of 0 makes the whole call do nothing. Had the other phases been divided here,
    // pixel (1, 0) would be 4 now and 2 after the next call, not 4.
    EXPECT_EQ(image.Plane1().GetPixel(1, 1), 8);
    DrizzleNormalize(image, TDrizzleWeights{1, 2, 4, 8});
    // The weight index is x % 2 + 2 * (y % 2): pixel (2, 1) uses weight 2 and becomes 8 / 4 = 2.
    EXPECT_EQ(image.Plane1().GetPixel(0, 0), 8);
    EXPECT_EQ(image.Plane1().GetPixel(1, 0), 4);
    EXPECT_EQ(image.Plane1().GetPixel(2, 1), 2);
    EXPECT_EQ(image.Plane1().GetPixel(3, 1), 1);
}
