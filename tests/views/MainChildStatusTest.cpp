#include "views/MainChildStatus.h"

#include "core/ImaColor.h"
#include "core/ImaFitsHeader.h"
#include "core/LibStrings.h"
#include "engine/StarList.h"
#include "tests/views/DocumentFakes.h"
#include "views/StarsRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace {

// The main window's two labels as they stand.
class TStatusLabels : public TFakeMainWindow {
public:
    using TFakeMainWindow::TFakeMainWindow;
    void ShowStatusMessage(const std::string& text, int kind, bool sticky) override {
        TFakeMainWindow::ShowStatusMessage(text, kind, sticky);
        Label[kind] = text;
    }
    std::map<int, std::string> Label;
};

// 1 arc second per pixel, north up and east left, centre pixel (300, 300) at RA 202.47, Dec +47.2.
void GiveSolution(TQImage& image) {
    SetSolutionFromCD(image.Solution, 301, 301, -1 / 3600.0, 0, 0, 1 / 3600.0, 202.47, 47.2);
    image.AstroValid = true;
}

struct MainChildStatus : DocumentFixture, ::testing::Test {
    MainChildStatus() { DocumentServices().MainWindow = &labels; }
    TStatusLabels labels{journal};

    // New planes are not cleared.
    TVelmoDocument& Blank(int width, int height, bool colour = false) {
        TVelmoDocument& document = Windowed(width, height, colour);
        document.Image().Fill(0);
        return document;
    }

    TStarItem Star() const {
        TStarItem star = InitStarItem(10, 20, 0, 8, 4, 8);
        star.Adu = 12345.5;
        star.FwhmX = 2.5f;
        star.FwhmY = 3.04f;
        star.Xc = 10.25f;
        star.Yc = 20.5f;
        star.Mag = 12.3;
        star.HasMag = true;
        return star;
    }
};

} // namespace

TEST(MainChildStatusRam, RoundsUpFromSevenTenthsOfAMegabyteAndNeverOverflows) {
    EXPECT_EQ(StatusRamMegabytes(1000, 1000, true), 12);  // 12,700,001 div 1,000,000
    EXPECT_EQ(StatusRamMegabytes(1000, 1000, false), 4);
    EXPECT_EQ(StatusRamMegabytes(40000, 40000, true), 19200); // 19.2e9 bytes, beyond 32 bits
}

TEST_F(MainChildStatus, StatsGiveSizeMemoryAndTheFieldOfASolvedImage) {
    TVelmoDocument& document = Blank(600, 600);
    WriteStatsInMainPanel(document);
    EXPECT_EQ(labels.Label[2], "Dim.X = 600    Dim.Y = 600    RAM = 2 Mb");
    EXPECT_EQ(labels.Label[1], "");
    GiveSolution(document.Image());
    document.SetSelectionRect(5, 14, 3, 10);
    WriteStatsInMainPanel(document);
    // 600 pixels of one arc second: ten arc minutes each way.
    EXPECT_EQ(labels.Label[2], "Dim.X = 600    Dim.Y = 600    RAM = 2 Mb      Field = 10.0' x 10.0'");
    EXPECT_EQ(labels.Label[1], document.SelectionStatusText());
    document.SetAstrometryAllowed(false);
    WriteStatsInMainPanel(document);
    EXPECT_EQ(labels.Label[2], "Dim.X = 600    Dim.Y = 600    RAM = 2 Mb");
}

TEST_F(MainChildStatus, APixelWithoutStarAndAstrometryLeavesTheLeftLabelEmpty) {
    TVelmoDocument& document = Blank(40, 30);
    document.Image().SetPixel(7, 9, 2500000);
    labels.Label[1] = "old";
    WriteXYToPanels(document, 7, 9, true, false);
    EXPECT_EQ(labels.Label[1], "");
    EXPECT_EQ(labels.Label[2], "X = 7   Y = 9   Value = 2.5M");
}

// The status bar and the star list count pixels alike, from 0 (the FITS pixel minus 1): a star
// centred on the pixel the mouse is over has that pixel's X and Y as its centroid.
TEST_F(MainChildStatus, PixelPositionsCountFromZeroLikeTheStarList) {
    TVelmoDocument& document = Blank(40, 30);
    TStarItem star = Star();
    star.Xc = 0;
    star.Yc = 29;
    WriteXYToPanels(document, 0, 29, false, false);
    EXPECT_TRUE(labels.Label[2].starts_with("X = 0   Y = 29   ")) << labels.Label[2];
    EXPECT_EQ(StarCellText(star, 0, 1), "0.00");
    EXPECT_EQ(StarCellText(star, 0, 2), "29.00");
}

TEST_F(MainChildStatus, AColourPixelAddsItsThreeValues) {
    TVelmoDocument& document = Blank(40, 30, true);
    document.Image().SetPixelRGB(3, 4, 10, 20, 30);
    WriteXYToPanels(document, 3, 4, false, false);
    const std::string value = FormatValue(document.Image().GetLuminance(3, 4));
    EXPECT_EQ(labels.Label[2], "X = 3   Y = 4   Value = " + value + "  [R = 10  G = 20  B = 30]");
}

TEST_F(MainChildStatus, AStarShowsItsMagnitudeOnlyWithPhotometry) {
    TVelmoDocument& document = Blank(40, 30);
    document.Stars().Add(Star());
    const std::string tail = "X = 12   Y = 22   Value = 0";
    // "%.9g" of the flux and "%3.1f" of the widths, with "." whatever the locale.
    const std::string shape = "  ADU = 12345.5   FWHM = 2.5 3.0        ";

    WriteXYToPanels(document, 12, 22, true, false); // within 3 pixels of (10, 20)
    EXPECT_EQ(labels.Label[2], shape + tail);
    EXPECT_EQ(labels.Label[1], "Star  cx,cy = 10.25 , 20.50");

    document.Image().PhotoValid = true;
    WriteXYToPanels(document, 12, 22, true, false);
    EXPECT_EQ(labels.Label[2], "Mag = 12.30 " + shape + tail);

    document.SetPhotometryAllowed(false);
    WriteXYToPanels(document, 12, 22, true, false);
    EXPECT_EQ(labels.Label[2], shape + tail);
}

TEST_F(MainChildStatus, NoStarIsLookedForBeyondThreePixelsOrWithoutTheStarFlag) {
    TVelmoDocument& document = Blank(40, 30);
    document.Stars().Add(Star());
    WriteXYToPanels(document, 14, 20, true, false);
    EXPECT_EQ(labels.Label[2], "X = 14   Y = 20   Value = 0");
    WriteXYToPanels(document, 10, 20, false, false);
    EXPECT_EQ(labels.Label[2], "X = 10   Y = 20   Value = 0");
}

TEST_F(MainChildStatus, ARunningGestureShowsNoStarAndKeepsTheLeftLabel) {
    TVelmoDocument& document = Blank(40, 30);
    document.Stars().Add(Star());
    labels.Label[1] = "Rectangle";
    WriteXYToPanels(document, 10, 20, true, true);
    EXPECT_EQ(labels.Label[1], "Rectangle");
    EXPECT_EQ(labels.Label[2], "X = 10   Y = 20   Value = 0");
}

TEST_F(MainChildStatus, SkyPositionsOfThePixelAndOfAStarWithCoordinates) {
    TVelmoDocument& document = Blank(600, 600);
    GiveSolution(document.Image());
    // RA 202.47 degrees is 13 h 29 min 52.8 s; Dec 47.2 is +47 12 00 ("%-10.6f" pads the degrees).
    WriteXYToPanels(document, 300, 300, false, false);
    EXPECT_EQ(labels.Label[1], "RA DEC = 202.470000 +47.200000    13 29 52.800 +47 12 00.00");

    TStarItem star = Star();
    star.X = star.Y = 100;
    star.Ra = 10.5;
    star.Dec = -5.25;
    star.HasCoords = true;
    document.Stars().Add(star);
    WriteXYToPanels(document, 100, 100, true, false);
    EXPECT_EQ(labels.Label[1], "Star = 10.500000 -5.250000    00 42 00.000 -05 15 00.00");

    document.SetAstrometryAllowed(false);
    WriteXYToPanels(document, 100, 100, true, false);
    EXPECT_EQ(labels.Label[1], "Star  cx,cy = 10.25 , 20.50");
    WriteXYToPanels(document, 300, 300, false, false);
    EXPECT_EQ(labels.Label[1], "");
}

// The galactic longitude and latitude a sky label shows after "l b = "; false when it shows none.
bool GalacticOf(const std::string& label, double& l, double& b) {
    const std::size_t at = label.find("   l b = ");
    return at != std::string::npos && std::sscanf(label.c_str() + at + 9, "%lf %lf", &l, &b) == 2;
}

// A galactic-plane mosaic in plate carree (2 x 1.5 degrees): the equatorial position and the
// galactic one, within the linear solution's fit of a tenth of an arcsecond. The reference pixel
// lies at the galactic centre.
TEST_F(MainChildStatus, AGalacticMosaicShowsRaDecAndGalacticLongitudeAndLatitude) {
    TVelmoDocument& document = Blank(400, 300);
    TFitsStrings& h = document.Image().Header();
    InitFitsHeader(h);
    SetFitsString(h, "CTYPE1", "GLON-CAR", true);
    SetFitsString(h, "CTYPE2", "GLAT-CAR", true);
    SetFitsReal(h, "CRPIX1", 201, true);
    SetFitsReal(h, "CRPIX2", 151, true);
    SetFitsReal(h, "CRVAL1", 0, true);
    SetFitsReal(h, "CRVAL2", 0, true);
    SetFitsReal(h, "CDELT1", -0.005, true);
    SetFitsReal(h, "CDELT2", 0.005, true);
    document.Image().ReadSolution();
    ASSERT_TRUE(document.Image().AstroValid);
    WriteXYToPanels(document, 200, 150, false, false);
    EXPECT_TRUE(labels.Label[1].starts_with("RA DEC = 266.404996 -28.936173   17 45 37.199 -28 56 10.22")) << labels.Label[1];
    double l = 0, b = 0;
    ASSERT_TRUE(GalacticOf(labels.Label[1], l, b)) << labels.Label[1];
    EXPECT_NEAR(std::remainder(l, 360.0), 0, 1e-5);
    EXPECT_NEAR(b, 0, 1e-5);
    // One degree along the plane, east (left) of the centre; and a star there.
    WriteXYToPanels(document, 0, 150, false, false);
    ASSERT_TRUE(GalacticOf(labels.Label[1], l, b)) << labels.Label[1];
    EXPECT_NEAR(l, 1, 5e-5);
    EXPECT_NEAR(b, 0, 5e-5);
    TStarItem star = Star();
    star.X = 0;
    star.Y = 150;
    document.Image().PixelToSky(0, 150, star.Ra, star.Dec);
    star.HasCoords = true;
    document.Stars().Add(star);
    WriteXYToPanels(document, 0, 150, true, false);
    EXPECT_TRUE(labels.Label[1].starts_with("Star = ")) << labels.Label[1];
    ASSERT_TRUE(GalacticOf(labels.Label[1], l, b)) << labels.Label[1];
    EXPECT_NEAR(l, 1, 5e-5);

    SetFitsString(h, "CTYPE1", "RA---CAR", true);
    SetFitsString(h, "CTYPE2", "DEC--CAR", true);
    WriteXYToPanels(document, 200, 150, false, false);
    EXPECT_FALSE(GalacticOf(labels.Label[1], l, b)) << "an equatorial header shows no galactic position";
}

TEST_F(MainChildStatus, CoordinatesOffTheImageAreKeptOnIt) {
    TVelmoDocument& document = Blank(40, 30);
    WriteXYToPanels(document, -5, 99, false, false);
    EXPECT_EQ(labels.Label[2], "X = 0   Y = 29   Value = 0");
}
