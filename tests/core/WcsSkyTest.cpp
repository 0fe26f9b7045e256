// World coordinates in galactic, ecliptic and equatorial axes and ten projections, against
// astropy's reading of the same headers (tests/data/astrometry/make_wcs_sky_fixture.py).
#include "core/ImaWcsSky.h"

#include "FitsTestFiles.h"
#include "core/ImaColor.h"
#include "core/ImaFitsHeader.h"
#include "core/LibNumeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {
struct TSkyField {
    std::string Name;
    int Width = 0, Height = 0;
    bool Fit = false;
    TFitsStrings Header;
    std::vector<std::array<double, 6>> Pixels; // x y lon lat ra dec
};

std::vector<TSkyField> ReadFields() {
    std::istringstream lines(FileBytes(std::string(VELMORIX_TEST_DATA) + "/astrometry/wcs_sky.values"));
    std::vector<TSkyField> fields;
    std::string kind;
    while (lines >> kind) {
        if (kind == "field") {
            TSkyField f;
            int fit = 0;
            lines >> f.Name >> f.Width >> f.Height >> fit;
            f.Fit = fit != 0;
            InitFitsHeader(f.Header);
            fields.push_back(f);
        } else if (kind == "card") {
            std::string key, value;
            lines >> key >> value;
            if (key.starts_with("CTYPE"))
                SetFitsString(fields.back().Header, key, value, true);
            else
                SetFitsReal(fields.back().Header, key, std::stod(value), true);
        } else {
            std::array<double, 6> p{};
            for (double& v : p) lines >> v;
            fields.back().Pixels.push_back(p);
        }
    }
    return fields;
}

double ArcSeconds(double lon1, double lat1, double lon2, double lat2) {
    return 3600 * std::hypot(std::remainder(lon1 - lon2, 360.0) * std::cos(lat2 * kDegree), lat1 - lat2);
}

TEST(WcsSky, ProjectionsAndFramesFollowAstropy) {
    const std::vector<TSkyField> fields = ReadFields();
    ASSERT_EQ(fields.size(), 11u);
    for (const TSkyField& f : fields) {
        TWcsSky sky;
        ASSERT_EQ(ReadWcsSky(f.Header, sky), TWcsKind::Projected) << f.Name;
        ASSERT_GE(f.Pixels.size(), 5u) << f.Name;
        double worstAxes = 0, worstBack = 0, worstFrame = 0;
        for (const auto& [x, y, lon, lat, ra, dec] : f.Pixels) {
            double myLon = 0, myLat = 0, backX = 0, backY = 0, myRa = 0, myDec = 0;
            ASSERT_TRUE(WcsPixelToSky(sky, x, y, myLon, myLat)) << f.Name << " " << x << " " << y;
            worstAxes = std::max(worstAxes, ArcSeconds(myLon, myLat, lon, lat));
            ASSERT_TRUE(WcsSkyToPixel(sky, lon, lat, backX, backY)) << f.Name;
            worstBack = std::max(worstBack, std::hypot(backX - x, backY - y));
            FrameToEquatorial(sky.Frame, lon, lat, myRa, myDec);
            worstFrame = std::max(worstFrame, ArcSeconds(myRa, myDec, ra, dec));
        }
        std::printf("%-16s axes %.2e\", back %.2e px, to ICRS %.4f\"\n", f.Name.c_str(), worstAxes, worstBack, worstFrame);
        if (f.Name == "glon_ait") {
            double lon = 0, lat = 0;
            EXPECT_FALSE(WcsPixelToSky(sky, 0, 0, lon, lat)) << "a corner beyond the rim of the all-sky map";
        }
        EXPECT_LT(worstAxes, 1e-4) << f.Name;
        EXPECT_LT(worstBack, 1e-6) << f.Name;
        // J2000 against ICRS: the frame bias of some 0.02".
        EXPECT_LT(worstFrame, 0.05) << f.Name;
    }
}

// The image keeps the linear gnomonic model; fitted over fields of 1 to 2.5 degrees it stays
// within 0.02 pixel of the exact mapping.
TEST(WcsSky, ImagesOfSuchHeadersGetTheFittedSolution) {
    for (const TSkyField& f : ReadFields()) {
        if (!f.Fit) continue;
        TQImage image;
        image.Allocate(f.Width, f.Height, false);
        image.Header() = f.Header;
        image.ReadSolution();
        ASSERT_TRUE(image.AstroValid) << f.Name;
        TWcsSky sky;
        ReadWcsSky(f.Header, sky);
        const double pixelArcSeconds = 3600 * std::sqrt(std::fabs(sky.Cd[0][0] * sky.Cd[1][1] - sky.Cd[0][1] * sky.Cd[1][0]));
        double worst = 0, worstBack = 0;
        for (const auto& [x, y, lon, lat, ra, dec] : f.Pixels) {
            double myRa = 0, myDec = 0, backX = 0, backY = 0;
            image.PixelToSky(x, y, myRa, myDec);
            worst = std::max(worst, ArcSeconds(myRa, myDec, ra, dec) / pixelArcSeconds);
            image.SkyToPixel(ra, dec, backX, backY);
            worstBack = std::max(worstBack, std::hypot(backX - x, backY - y));
        }
        std::printf("%-16s linear solution within %.3f px, back %.3f px\n", f.Name.c_str(), worst, worstBack);
        EXPECT_LT(worst, 0.03) << f.Name;
        EXPECT_LT(worstBack, 0.035) << f.Name;
    }
}

// An all-sky map has world coordinates but no tangent-plane solution.
TEST(WcsSky, AMapTooWideForOneTangentPlaneGetsNoSolution) {
    for (const TSkyField& f : ReadFields()) {
        if (f.Name != "glon_ait" && f.Name != "glon_car") continue;
        TQImage image;
        image.Allocate(f.Width, f.Height, false);
        image.Header() = f.Header;
        if (f.Name == "glon_car") {
            SetFitsReal(image.Header(), "CDELT1", -0.5, true);
            SetFitsReal(image.Header(), "CDELT2", 0.5, true);
        }
        image.ReadSolution();
        EXPECT_FALSE(image.AstroValid) << f.Name;
    }
}

TEST(WcsSky, HeadersThatNameNoSkyOrAnUnknownProjectionGiveNoSolution) {
    struct TCase {
        const char *Ctype1, *Ctype2;
        TWcsKind Kind;
    };
    const TCase cases[] = {
        {"GLON-CAR", "GLAT-CAR", TWcsKind::Projected}, {"GLON-CAR", "", TWcsKind::Unsupported},
        {"GLON-ZPN", "GLAT-ZPN", TWcsKind::Unsupported}, {"GLON-CAR", "GLAT-TAN", TWcsKind::Unsupported},
        {"ELON-TAN", "GLAT-TAN", TWcsKind::Unsupported}, {"PIXEL", "PIXEL", TWcsKind::Unsupported},
        {"RA---TAN", "DEC--TAN", TWcsKind::LinearTan},   {"RA---TAN-SIP", "DEC--TAN-SIP", TWcsKind::LinearTan},
        {"RA---CAR", "DEC--CAR", TWcsKind::Projected},
    };
    for (const TCase& c : cases) {
        TQImage image;
        image.Allocate(100, 100, false);
        TFitsStrings& h = image.Header();
        InitFitsHeader(h);
        SetFitsString(h, "CTYPE1", c.Ctype1, true);
        if (*c.Ctype2) SetFitsString(h, "CTYPE2", c.Ctype2, true);
        for (const char* key : {"CRPIX1", "CRPIX2"}) SetFitsReal(h, key, 50, true);
        SetFitsReal(h, "CRVAL1", 10, true);
        SetFitsReal(h, "CRVAL2", 5, true);
        SetFitsReal(h, "CDELT1", -0.001, true);
        SetFitsReal(h, "CDELT2", 0.001, true);
        TWcsSky sky;
        EXPECT_EQ(ReadWcsSky(h, sky), c.Kind) << c.Ctype1 << " " << c.Ctype2;
        image.ReadSolution();
        EXPECT_EQ(image.AstroValid, c.Kind != TWcsKind::Unsupported) << c.Ctype1 << " " << c.Ctype2;
    }
    // A singular matrix describes no sky.
    TFitsStrings h;
    InitFitsHeader(h);
    SetFitsString(h, "CTYPE1", "GLON-CAR", true);
    SetFitsString(h, "CTYPE2", "GLAT-CAR", true);
    for (const char* key : {"CRPIX1", "CRPIX2", "CRVAL1", "CRVAL2", "CDELT1"}) SetFitsReal(h, key, 1, true);
    SetFitsReal(h, "CDELT2", 0, true);
    TWcsSky sky;
    EXPECT_EQ(ReadWcsSky(h, sky), TWcsKind::Unsupported);
    EXPECT_EQ(HeaderSkyFrame(h), TSkyFrame::Galactic);
}

TEST(WcsSky, FramesTurnBackAndKnownPointsLieWhereTheyShould) {
    double l = 0, b = 0, ra = 0, dec = 0;
    // The galactic centre and north pole (J2000).
    EquatorialToFrame(TSkyFrame::Galactic, 266.404988, -28.936178, l, b);
    EXPECT_LT(ArcSeconds(l, b, 0, 0), 0.5);
    FrameToEquatorial(TSkyFrame::Galactic, 0, 90, ra, dec);
    EXPECT_LT(ArcSeconds(ra, dec, 192.859481, 27.128251), 0.01);
    // The ecliptic pole lies at 18h, 90 degrees less the obliquity.
    FrameToEquatorial(TSkyFrame::Ecliptic, 0, 90, ra, dec);
    EXPECT_LT(ArcSeconds(ra, dec, 270, 90 - 23.4392794), 0.01);
    for (const TSkyFrame frame : {TSkyFrame::Galactic, TSkyFrame::Ecliptic, TSkyFrame::Equatorial}) {
        FrameToEquatorial(frame, 123.4, -56.7, ra, dec);
        EquatorialToFrame(frame, ra, dec, l, b);
        EXPECT_LT(ArcSeconds(l, b, 123.4, -56.7), 1e-6);
    }
}
} // namespace
