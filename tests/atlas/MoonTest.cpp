#include "atlas/uMoon.h"

#include "AtlasTestSupport.h"
#include "core/LibNumeric.h"

#include <cmath>
#include <numbers>
#include <string>

namespace {

double Separation(double ra1, double dec1, double ra2, double dec2) {
    const double c = std::sin(dec1) * std::sin(dec2) + std::cos(dec1) * std::cos(dec2) * std::cos(ra1 - ra2);
    const double x = std::cos(dec2) * std::sin(ra1 - ra2);
    const double y = std::cos(dec1) * std::sin(dec2) - std::sin(dec1) * std::cos(dec2) * std::cos(ra1 - ra2);
    return std::atan2(std::sqrt(x * x + y * y), c);
}
} // namespace

TEST(Moon, PositionMatchesPyephemOver2000To2030) {
    const auto rows = ReadReference("moon_pyephem.values", false);
    ASSERT_EQ(rows.size(), 73u);
    double worst = 0;
    for (const auto& row : rows) {
        double ra = 0, dec = 0;
        MoonPosition(row.Values[0], ra, dec);
        ASSERT_GE(ra, 0);
        ASSERT_LT(ra, 360);
        worst = std::fmax(worst,
                          Separation(ra * kDegree, dec * kDegree, row.Values[1] * kDegree, row.Values[2] * kDegree));
    }
    RecordProperty("worst_arcsec", std::to_string(worst / kDegree * 3600));
    EXPECT_LT(worst / kDegree * 3600, 10);
}

TEST(Moon, TimeScaleAndObliquity) {
    EXPECT_DOUBLE_EQ(DeltaT(2451545), 62.92);
    EXPECT_NEAR(DeltaT(2451545 + 36525), 62.92 + 16.1085 + 13.9725, 1e-9);
    EXPECT_EQ(DeltaT(2451545 + 3 * 36525), DeltaT(2451545 + 36525 * 0.5));
    EXPECT_NEAR(DeltaT(2451545 - 36525), 62.92 - 16.1085 + 13.9725, 1e-9);
    EXPECT_NEAR(MeanObliquity(2451545) / kDegree, 23.4392911, 1e-7);
    // Laskar's value for 1987 April 10 (Meeus example 22.a): 23 26' 27.407".
    EXPECT_NEAR(MeanObliquity(2446895.5) / kDegree * 3600, 23 * 3600 + 26 * 60 + 27.407, 0.002);
    EXPECT_EQ(MeanObliquity(-1e9), MeanObliquity(-3500000));
}

TEST(Moon, EclipticToEquatorialAndBack) {
    const double epsilon = 23.44 * kDegree;
    double ra = 0, dec = 0;
    EclipticToEquatorial(0, std::numbers::pi / 2, epsilon, ra, dec);
    EXPECT_NEAR(ra, std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(dec, epsilon, 1e-12);
    EclipticToEquatorial(std::numbers::pi / 2, 1.0, epsilon, ra, dec); // the ecliptic pole
    EXPECT_NEAR(ra, -std::numbers::pi / 2, 1e-9);
    EXPECT_NEAR(dec, std::numbers::pi / 2 - epsilon, 1e-9);
}

TEST(Moon, PrecessionOfKnownPositions) {
    // Equal dates change nothing, on either side of RA = pi.
    for (double ra0 : {0.3, 4.0, 6.2}) {
        double ra = ra0, dec = -0.4;
        Precess(ra, dec, 2460000.5, 2460000.5);
        EXPECT_NEAR(ra, ra0, 1e-15);
        EXPECT_NEAR(dec, -0.4, 1e-15);
    }
    // Meeus example 21.b: theta Persei from J2000 to 2028 November 13.19 TD.
    double ra = 41.054063 * kDegree, dec = 49.227750 * kDegree;
    Precess(ra, dec, 2451545, 2462088.69);
    EXPECT_NEAR(ra / kDegree, 41.547214, 2e-6);
    EXPECT_NEAR(dec / kDegree, 49.348483, 2e-6);
    // There and back.
    Precess(ra, dec, 2462088.69, 2451545);
    EXPECT_NEAR(ra / kDegree, 41.054063, 1e-8);
    EXPECT_NEAR(dec / kDegree, 49.227750, 1e-8);
}

TEST(Moon, NormalizedAngles) {
    EXPECT_NEAR(NormalizeAngle(-0.5), 2 * std::numbers::pi - 0.5, 1e-15);
    EXPECT_NEAR(NormalizeAngle(7.0), 7.0 - 2 * std::numbers::pi, 1e-15);
    EXPECT_EQ(NormalizeAngle(0), 0);
    EXPECT_GE(NormalizeAngle(-1e-17), 0);
    EXPECT_LT(NormalizeAngle(-1e-17), 2 * std::numbers::pi);
}
