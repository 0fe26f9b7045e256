#include "core/ImaColor.h"

#include "FitsTestFiles.h"
#include "core/ImaFits.h"
#include "core/ImaFitsHeader.h"
#include "core/LibNumeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {
void SetWcs(TQImage& image, bool withCd) {
    TFitsStrings& h = image.Header();
    InitFitsHeader(h);
    SetFitsReal(h, "CRPIX1", 1, true);
    SetFitsReal(h, "CRPIX2", 1, true);
    SetFitsReal(h, "CRVAL1", 10, true);
    SetFitsReal(h, "CRVAL2", 20, true);
    if (withCd) {
        SetFitsReal(h, "CD1_1", -2.7777778e-4, true);
        SetFitsReal(h, "CD1_2", 1e-5, true);
        SetFitsReal(h, "CD2_1", 1e-5, true);
        SetFitsReal(h, "CD2_2", 2.7777778e-4, true);
    } else {
        SetFitsReal(h, "CDELT1", -2.7777778e-4, true);
        SetFitsReal(h, "CDELT2", 2.7777778e-4, true);
    }
}
} // namespace

TEST(Solution, ReferencePixelGivesReferenceValue) {
    TQImage image;
    image.Allocate(300, 300, false);
    SetWcs(image, true);
    image.ReadSolution();
    ASSERT_TRUE(image.AstroValid);
    double ra, dec;
    image.PixelToSky(0, 0, ra, dec);
    EXPECT_DOUBLE_EQ(ra, 10);
    EXPECT_DOUBLE_EQ(dec, 20);
    double x, y;
    image.PixelToSky(100, 200, ra, dec);
    image.SkyToPixel(ra, dec, x, y);
    EXPECT_NEAR(x, 100, 0.02);
    EXPECT_NEAR(y, 200, 0.02);
}

TEST(Solution, CdeltWithoutRotationIsUnrotated) {
    TQImage image;
    SetWcs(image, false);
    image.ReadSolution();
    ASSERT_TRUE(image.AstroValid);
    EXPECT_DOUBLE_EQ(image.Solution[3], 0);
    EXPECT_DOUBLE_EQ(image.Solution[5], 0);
}

// Named axes must be the sky's for the WCS keys to be a solution; unnamed ones keep the old reading.
TEST(Solution, OnlySkyAxesOrNoAxisNamesGiveASolution) {
    const struct {
        const char* ctype1;
        const char* ctype2;
        bool solved;
    } cases[] = {
        {nullptr, nullptr, true},   {"RA---TAN", "DEC--TAN", true}, {"RA---TAN-SIP", "DEC--TAN-SIP", true},
        {"ra---tan", "dec--tan", true}, {"", "", false},           {"PIXEL", "PIXEL", false},
        {"LINEAR", "LINEAR", false}, {"RA---TAN", nullptr, false},  {nullptr, "DEC--TAN", false},
        {"DEC--TAN", "RA---TAN", false},
    };
    for (const auto& c : cases) {
        for (const bool withCd : {true, false}) {
            TQImage image;
            SetWcs(image, withCd);
            if (c.ctype1) SetFitsString(image.Header(), "CTYPE1", c.ctype1, true);
            if (c.ctype2) SetFitsString(image.Header(), "CTYPE2", c.ctype2, true);
            image.ReadSolution();
            EXPECT_EQ(image.AstroValid, c.solved) << (c.ctype1 ? c.ctype1 : "-") << " " << withCd;
        }
    }
}

TEST(Solution, IncompleteApolyFallsBackToWcs) {
    TQImage image;
    SetWcs(image, true);
    for (int i = 0; i < 7; ++i) SetFitsReal(image.Header(), "APOLY" + std::to_string(i), 0.5, true);
    image.ReadSolution();
    ASSERT_TRUE(image.AstroValid);
    EXPECT_NEAR(image.Solution[0], 10 * 3.14159265358979 / 180, 1e-12);
}

TEST(Solution, ShiftMovesTheSolutionWithThePixels) {
    TQImage image;
    image.Allocate(100, 100, false);
    SetWcs(image, true);
    image.ReadSolution();
    double ra0, dec0, ra1, dec1;
    image.PixelToSky(40, 50, ra0, dec0);
    image.Shift(true, true, 3, -2);
    image.PixelToSky(43, 48, ra1, dec1);
    EXPECT_NEAR(ra1, ra0, 1e-6);
    EXPECT_NEAR(dec1, dec0, 1e-6);
}

TEST(Solution, PhotometryAndRemoval) {
    TQImage image;
    SetWcs(image, true);
    SetFitsReal(image.Header(), "PPOLY0", 25, true);
    SetFitsReal(image.Header(), "PPOLY1", -1.0857, true);
    image.ReadSolution();
    ASSERT_TRUE(image.PhotoValid);
    EXPECT_EQ(image.FluxToMagnitude(0.5), 99);
    EXPECT_NEAR(image.FluxToMagnitude(10000), 25 - 1.0857 * std::log(10000.0), 0.0005);
    EXPECT_NEAR(image.MagnitudeToFlux(image.FluxToMagnitude(10000)), 10000, 10);
    image.RemoveSolution(true, false);
    EXPECT_FALSE(image.AstroValid);
    EXPECT_TRUE(image.PhotoValid);
    EXPECT_TRUE(HasFitsKey(image.Header(), "PPOLY0"));
    EXPECT_FALSE(HasFitsKey(image.Header(), "CD1_1"));
}

TEST(Solution, ObservationDateFromTheHeader) {
    TQImage image;
    InitFitsHeader(image.Header());
    SetFitsString(image.Header(), "DATE-OBS", "2015-10-22T20:30:00", true);
    double jd = 0;
    ASSERT_TRUE(image.GetObservationJD(jd));
    EXPECT_NEAR(jd, 2457318.354166667, 1e-6);
}

// Headers with a rotated TAN solution in CD, CDELT + CROTA2 and CDELT + PCi_j form, and the sky
// positions astropy gives for their pixels.
TEST(Solution, AgreesWithAstropy) {
    std::istringstream lines(FileBytes(FitsData("wcs.values")));
    std::string name;
    double x, y, ra, dec;
    std::set<std::string> files;
    while (lines >> name >> x >> y >> ra >> dec) {
        files.insert(name);
        TQImage image;
        LoadFitsFile(image, FitsData(name));
        ASSERT_TRUE(image.AstroValid) << name;
        double myRa = 0, myDec = 0;
        image.PixelToSky(x, y, myRa, myDec);
        const double dRa = std::remainder(myRa - ra, 360.0);
        EXPECT_NEAR(dRa, 0, 1e-6) << name << " " << x << "," << y;
        EXPECT_NEAR(myDec, dec, 1e-6) << name << " " << x << "," << y;
        double px = 0, py = 0;
        image.SkyToPixel(ra, dec, px, py);
        EXPECT_NEAR(px, x, 0.006) << name;
        EXPECT_NEAR(py, y, 0.006) << name;
    }
    EXPECT_EQ(files.size(), 4u);
}

// A sky survey's plate scan: no WCS keys, only the plate centre and polynomial model. The linear
// solution read from it must land where astropy (WCSLIB's reading of the model) puts the pixels.
TEST(Solution, SkySurveyPlateModelAgreesWithAstropy) {
    std::istringstream lines(FileBytes(std::string(VELMORIX_TEST_DATA) + "/astrometry/dss_plate.values"));
    TQImage image;
    InitFitsHeader(image.Header());
    std::vector<std::array<double, 4>> pixels;
    std::string kind;
    while (lines >> kind) {
        if (kind == "size") {
            int w = 0, h = 0;
            lines >> w >> h;
            image.Allocate(w, h, false);
        } else if (kind == "card") {
            std::string key, value;
            lines >> key >> value;
            if (key == "PLTDECSN")
                SetFitsString(image.Header(), key, value, true);
            else
                SetFitsReal(image.Header(), key, std::stod(value), true);
        } else {
            std::array<double, 4> p{};
            lines >> p[0] >> p[1] >> p[2] >> p[3];
            pixels.push_back(p);
        }
    }
    ASSERT_EQ(pixels.size(), 25u);
    image.ReadSolution();
    ASSERT_TRUE(image.AstroValid);
    double worst = 0;
    for (const auto& [x, y, ra, dec] : pixels) {
        double myRa = 0, myDec = 0;
        image.PixelToSky(x, y, myRa, myDec);
        const double arcsec = 3600 * std::hypot(std::remainder(myRa - ra, 360.0) * std::cos(dec * kDegree), myDec - dec);
        worst = std::max(worst, arcsec);
    }
    // 1.7" pixels: the linear fit of the model stays well inside a pixel.
    EXPECT_LT(worst, 0.5);

    // Without the plate centre the model says nothing.
    DeleteFitsKey(image.Header(), "PLTRAH");
    image.AstroValid = false;
    image.ReadSolution();
    EXPECT_FALSE(image.AstroValid);
}
