#include "engine/IPMosaic.h"

#include "core/ImaColor.h"

#include <gtest/gtest.h>

TEST(Mosaic, TwoSquaresOffsetByFiftyPixelsGiveOneHundredAndFiftyByOneHundred) {
    TQImage a, b;
    a.Allocate(100, 100, false);
    b.Allocate(100, 100, false);
    int32_t w = 0, h = 0;
    MosaicSize(a, b, 10, 10, 60, 10, w, h);
    EXPECT_EQ(w, 150);
    EXPECT_EQ(h, 100);
    MosaicSize(a, b, 10, 40, 60, 10, w, h);
    EXPECT_EQ(h, 130);
}

TEST(Mosaic, RampsRiseOverTheirLengthAndZeroLengthFadesOnlyTheEdge) {
    TQImage b;
    b.Allocate(10, 6, false);
    TBWImage widthRamp, heightRamp;
    MakeMosaicFeatherRamps(b, widthRamp, heightRamp, 2, 4);
    EXPECT_EQ(widthRamp.Width(), 10);
    EXPECT_EQ(heightRamp.Width(), 6);
    const float rising[] = {0, 0.25f, 0.5f, 0.75f, 1, 1, 0.75f, 0.5f, 0.25f, 0};
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(widthRamp.GetPixel(i, 0), rising[i]) << i;
    const float across[] = {0, 0.5f, 1, 1, 0.5f, 0};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(heightRamp.GetPixel(i, 0), across[i]) << i;
    MakeMosaicFeatherRamps(b, widthRamp, heightRamp, 0, 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(widthRamp.GetPixel(i, 0), i == 0 || i == 9 ? 0 : 1) << i;
}

TEST(Mosaic, BlendedImageFadesOutAtItsOutermostRowAndColumnWithRampZero) {
    TQImage a, b, result;
    a.Allocate(6, 6, false);
    b.Allocate(6, 6, false);
    a.Fill(100);
    b.Fill(40);
    result.Allocate(8, 6, false);
    TBWImage widthRamp, heightRamp;
    MakeMosaicFeatherRamps(b, widthRamp, heightRamp, 0, 0);
    // B at column 2 overlaps A over columns 2 .. 5; offset 10, gain 2 turn B's 40 into 90.
    MixMosaic(result, a, b, 10, 2, 2, 0, 0, 0, heightRamp, widthRamp);
    EXPECT_EQ(result.Plane1().GetPixel(0, 3), 100);
    EXPECT_EQ(result.Plane1().GetPixel(2, 3), 100); // B's first column: weight 0
    EXPECT_EQ(result.Plane1().GetPixel(3, 0), 100); // B's bottom row: weight 0
    EXPECT_EQ(result.Plane1().GetPixel(3, 3), 90);  // inside B: fully B
    EXPECT_EQ(result.Plane1().GetPixel(6, 3), 90);  // beyond A the result was empty
    // B's last column lies where A left the result at 0: B shows unblended even at weight 0.
    EXPECT_EQ(result.Plane1().GetPixel(7, 3), 90);
    EXPECT_EQ(result.Plane1().GetPixel(7, 0), 90);
}

TEST(Mosaic, ExactZerosOfTheFirstImageAreEmpty) {
    TQImage a, b, result;
    a.Allocate(4, 4, false);
    b.Allocate(4, 4, false);
    a.Fill(50);
    a.SetPixel(1, 1, 0);
    b.Fill(20);
    result.Allocate(4, 4, false);
    TBWImage widthRamp, heightRamp;
    MakeMosaicFeatherRamps(b, widthRamp, heightRamp, 3, 3);
    MixMosaic(result, a, b, 0, 1, 0, 0, 0, 0, heightRamp, widthRamp);
    EXPECT_EQ(result.Plane1().GetPixel(1, 1), 20);
    // Weight (1/3)^2 on the first image's 50 elsewhere.
    EXPECT_FLOAT_EQ(result.Plane1().GetPixel(1, 2), 50 + (20 - 50) * (1.0f / 3) * (1.0f / 3) * 1.0f);
}

TEST(Mosaic, NegativePositionsSkipSourceColumnsAndRows) {
    TBWImage result, source, ramp;
    result.SetSize(5, 5);
    result.Fill(0);
    source.SetSize(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) source.SetPixel(x, y, static_cast<float>(10 * y + x));
    PlacePlaneBW(result, source, ramp, false, 0, 1, -1, -2, ramp);
    EXPECT_EQ(result.GetPixel(0, 0), 12);
    EXPECT_EQ(result.GetPixel(1, 1), 23);
    EXPECT_EQ(result.GetPixel(2, 0), 0);
    PlacePlaneBW(result, source, ramp, false, 0, 1, 0, 5, ramp);
    PlacePlaneBW(result, source, ramp, false, 0, 1, 0, -4, ramp);
    EXPECT_EQ(result.GetPixel(4, 0), 0);
    // A result narrower than the source takes nothing.
    TBWImage narrow;
    narrow.SetSize(3, 5);
    narrow.Fill(-1);
    PlacePlaneBW(narrow, source, ramp, false, 0, 1, 0, 0, ramp);
    EXPECT_EQ(narrow.GetPixel(0, 0), -1);
}

TEST(Mosaic, ColourPlanesAreMixedPlaneForPlane) {
    TQImage a, b, result;
    a.Allocate(3, 3, true);
    b.Allocate(3, 3, true);
    for (int p = 1; p <= 3; ++p) {
        a.Plane(p)->Fill(static_cast<float>(p));
        b.Plane(p)->Fill(static_cast<float>(10 * p));
    }
    result.Allocate(6, 3, true);
    TBWImage widthRamp, heightRamp;
    MakeMosaicFeatherRamps(b, widthRamp, heightRamp, 0, 0);
    MixMosaic(result, a, b, 0, 1, 3, 0, 0, 0, heightRamp, widthRamp);
    for (int p = 1; p <= 3; ++p) {
        EXPECT_EQ(result.Plane(p)->GetPixel(1, 1), p);
        EXPECT_EQ(result.Plane(p)->GetPixel(4, 1), 10 * p);
    }
}
