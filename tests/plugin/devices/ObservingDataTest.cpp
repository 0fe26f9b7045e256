/*
 * Checks three independent sources of positions: a computed Sun, a table of bright star names and
 * the built-in codes of the UGC galaxies. The Sun is compared with reference vectors from a data
 * file and with known points of the ecliptic. Units differ between them: the Sun functions use
 * radians, the star names hours and degrees, and the UGC positions degrees for both coordinates.
 */
#include "plugin/devices/uBrightStarName.h"
#include "plugin/devices/uSunEquatorial.h"
#include "plugin/devices/uUgcPositions.h"

#include "atlas/uStarNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

namespace {

constexpr double kPi = std::numbers::pi;
// One arcsecond in radians; dividing by it turns a small angle into arcseconds.
constexpr double kArcsec = kPi / 180 / 3600;

TEST(SunEquatorial, MatchesErfaFrom1900To2100) {
    // ERFA epv00's negated heliocentric Earth (ICRS axes) at 81 dates, made by the atlas fixtures.
    std::ifstream file(std::string(VELMORIX_TEST_DATA) + "/atlas/sun_erfa.values");
    ASSERT_TRUE(file) << "sun_erfa.values";
    std::string line;
    int rows = 0;
    double worst = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream values(line);
        double jd = 0, x = 0, y = 0, z = 0;
        ASSERT_TRUE(values >> jd >> x >> y >> z) << line;
        double ra = 0, dec = 0;
        ASSERT_TRUE(SunEquatorial(jd, ra, dec));
        EXPECT_GE(ra, 0);
        EXPECT_LE(ra, 2 * kPi);
        // Compares unit vectors instead of angles, so a right ascension just below a full turn and
        // one just above 0 count as close. For such small differences the distance equals the
        // angle.
        const double dx = std::cos(dec) * std::cos(ra) - x, dy = std::cos(dec) * std::sin(ra) - y,
                     dz = std::sin(dec) - z;
        worst = std::fmax(worst, std::sqrt(dx * dx + dy * dy + dz * dz) / kArcsec);
        ++rows;
    }
    // Without this count a shortened data file would pass on fewer dates.
    EXPECT_EQ(rows, 81);
    RecordProperty("worst_arcsec", std::to_string(worst));
    EXPECT_LT(worst, 2);
}

TEST(SunEquatorial, RightAscensionNearZeroAtTheMarchEquinox2000) {
    double ra = 0, dec = 0;
    ASSERT_TRUE(SunEquatorial(2451623.8160, ra, dec)); // 2000-03-20 07:35 UT
    // Just before the equinox the right ascension is close to a full turn, not 0, so the shorter
    // way round is taken.
    const double fromZero = std::fmin(ra, 2 * kPi - ra);
    EXPECT_LT(fromZero, 0.01 * kPi / 180);
    // 0.01 degrees is about a quarter of an hour of the Sun's motion.
    EXPECT_NEAR(dec, 0, 0.01 * kPi / 180);
}

TEST(SunEquatorial, EclipticToEquatorialAtKnownPoints) {
    // The tilt of the ecliptic at J2000, about 23.44 degrees in radians.
    const double e = 0.40909280422232897;
    struct TCase {
        double lambda, beta, ra, dec;
    };
    const TCase cases[] = {
        {0, 0, 0, 0},
        {kPi / 2, 0, kPi / 2, e},
        {kPi, 0, kPi, 0},
        {3 * kPi / 2, 0, 3 * kPi / 2, -e},
        {0, kPi / 2, 3 * kPi / 2, kPi / 2 - e}, // the ecliptic pole
        {-0.1, 0, 2 * kPi - std::atan2(std::sin(0.1) * std::cos(e), std::cos(0.1)), -std::asin(std::sin(e) * std::sin(0.1))},
    };
    // A quarter turn along the ecliptic stands e north of the equator, and the ecliptic pole lies
    // e away from the celestial one, at 18 hours. The longitude of -0.1 must come back as a right
    // ascension between 0 and a full turn.
    for (const TCase& c : cases) {
        double ra = 0, dec = 0;
        EclipticToEquatorialJ2000(c.lambda, c.beta, ra, dec);
        EXPECT_NEAR(ra, c.ra, 1e-12) << c.lambda << " " << c.beta;
        EXPECT_NEAR(dec, c.dec, 1e-12) << c.lambda << " " << c.beta;
    }
}

TEST(BrightStarName, FindsNamesWhateverTheirCase) {
    double ra = 0, dec = 0;
    ASSERT_TRUE(FindBrightStarName("VEGA", ra, dec));
    EXPECT_NEAR(ra, 18.6156, 1e-3); // hours
    EXPECT_NEAR(dec, 38.7837, 1e-3);
    EXPECT_TRUE(FindBrightStarName("Kaus Aus.", ra, dec));
    // The whole name has to match; a longer word that begins with a listed name does not.
    EXPECT_FALSE(FindBrightStarName("Vegas", ra, dec));
    // The failed search has cleared the position left by the search before it.
    EXPECT_EQ(ra, 0);
    EXPECT_FALSE(FindBrightStarName("", ra, dec));
}

TEST(BrightStarName, FindsEveryEntryOfTheTable) {
    ASSERT_EQ(StarNameCount, 258);
    for (int i = 0; i < StarNameCount; ++i) {
        double ra = 0, dec = 0;
        ASSERT_TRUE(FindBrightStarName(StarNames[i].Name, ra, dec)) << StarNames[i].Name;
        // Of a name listed twice the first entry is found.
        int first = 0;
        while (std::string(StarNames[first].Name) != StarNames[i].Name) ++first;
        EXPECT_EQ(ra, StarNames[first].RaHours) << StarNames[i].Name;
        EXPECT_EQ(dec, StarNames[first].Dec) << StarNames[i].Name;
    }
}

TEST(UgcPosition, DecodesTheBuiltInCodes) {
    struct TCase {
        int n;
        double ra, dec;
    };
    const TCase cases[] = {
        {0, 0, 0},
        {-1, 0, 0},
        {12922, 0, 0},
        {1, 115 / 180.0, 5992 / 360.0},
        {2, 116 / 180.0, 16174 / 360.0},
        {3, 124 / 180.0, 6802 / 360.0},
        {12921, 112 / 180.0, 27814 / 360.0},
        {6472, 0, 0}, // not in the source catalogue
    };
    for (const TCase& c : cases) {
        // Started at -1, so the zeros expected for unknown numbers must really be written.
        double ra = -1, dec = -1;
        UgcPosition(c.n, ra, dec);
        EXPECT_NEAR(ra, c.ra, 1e-9) << c.n;
        // The codes count 1/180 degree (20") in right ascension and 1/360 degree (10") in
        // declination: 5992 / 360 = 16.6444. Numbers outside 1 to 12921 give 0, 0.
        EXPECT_NEAR(dec, c.dec, 1e-9) << c.n;
    }
    double ra = 0, dec = 0;
    UgcPosition(1, ra, dec);
    EXPECT_NEAR(ra, 0.6389, 1e-4);
    EXPECT_NEAR(dec, 16.6444, 1e-4);
}

TEST(UgcPosition, KnownGalaxiesAndTheWholeRange) {
    // Published J2000 positions of well-known UGC galaxies (degrees), within the 20" of the coding
    // and the catalogue's precision.
    struct TCase {
        int n;
        double ra, dec;
    };
    const TCase cases[] = {
        {454, 10.6847, 41.2690},   // M 31
        {1117, 23.4621, 30.6599},  // M 33
        {5318, 148.8882, 69.0653}, // M 81
        {8981, 210.8024, 54.3487}, // M 101
    };
    double ra = 0, dec = 0;
    for (const TCase& c : cases) {
        UgcPosition(c.n, ra, dec);
        EXPECT_NEAR(ra, c.ra, 0.02) << c.n;
        EXPECT_NEAR(dec, c.dec, 0.02) << c.n;
    }
    int found = 0;
    for (int n = 1; n <= 12921; ++n) {
        UgcPosition(n, ra, dec);
        ASSERT_GE(ra, 0);
        ASSERT_LT(ra, 360);
        ASSERT_LE(std::fabs(dec), 90);
        // 0, 0 stands for no position. 12918 found of 12921 leaves three numbers without one, 6472
        // among them.
        if (ra != 0 || dec != 0) ++found;
    }
    EXPECT_EQ(found, 12918);
}

} // namespace
