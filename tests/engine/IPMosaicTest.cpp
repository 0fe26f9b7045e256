#include "engine/IPMosaic.h"

#include "core/ImaColor.h"
#include "core/ImaFitsHeader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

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

// A solved field moved by (10, 7) into the mosaic: its reference pixel, the sky of its pixels and
// the polynomial cards, which a reader takes before the WCS cards, all follow.
TEST(Mosaic, TheMovedSolutionKeepsTheSkyOfEveryPixel) {
    TQImage field;
    field.Allocate(100, 80, false);
    field.WriteGeometry();
    TFitsStrings& header = field.Header();
    SetFitsString(header, "CTYPE1", "RA---TAN", true);
    SetFitsString(header, "CTYPE2", "DEC--TAN", true);
    const std::pair<const char*, double> cards[] = {{"CRPIX1", 50},    {"CRPIX2", 40},    {"CRVAL1", 150},
                                                    {"CRVAL2", 30},    {"CD1_1", -2e-4},  {"CD1_2", 1.5e-5},
                                                    {"CD2_1", 1.2e-5}, {"CD2_2", 2.1e-4}};
    for (const auto& [key, value] : cards) SetFitsReal(header, key, value, true);
    field.ReadSolution();
    ASSERT_TRUE(field.AstroValid);
    for (int i = 0; i < 8; ++i) SetFitsReal(header, ("APOLY" + std::to_string(i)).c_str(), field.Solution[i], true);
    TQImage mosaic;
    field.CopyTo(mosaic);
    MoveSolutionIntoMosaic(mosaic, 10, 7);
    EXPECT_DOUBLE_EQ(GetFitsReal(mosaic.Header(), "CRPIX1"), 60);
    EXPECT_DOUBLE_EQ(GetFitsReal(mosaic.Header(), "CRPIX2"), 47);
    // The saved header alone, as the next reader of the file sees it.
    TQImage reread;
    reread.Allocate(110, 87, false);
    reread.Header() = mosaic.Header();
    reread.ReadSolution();
    // The cards hold the moved terms to the digits a card keeps.
    EXPECT_NEAR(GetFitsReal(reread.Header(), "APOLY4"), mosaic.Solution[4], 1e-15);
    EXPECT_NEAR(GetFitsReal(reread.Header(), "APOLY7"), mosaic.Solution[7], 1e-15);
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{30.0, 20.0}, std::pair{99.0, 79.0}}) {
        double ra = 0, dec = 0;
        field.PixelToSky(x, y, ra, dec);
        for (const TQImage* image : {&mosaic, &reread}) {
            double movedRa = 0, movedDec = 0;
            image->PixelToSky(x + 10, y + 7, movedRa, movedDec);
            EXPECT_NEAR(movedRa, ra, 2e-6) << x << " " << y;
            EXPECT_NEAR(movedDec, dec, 2e-6) << x << " " << y;
        }
    }
}
