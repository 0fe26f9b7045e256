#include "core/LibNumeric.h"
#include "engine/SkyFormat.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>

namespace {
// The Crab nebula: 05 34 31.94, +22 00 52.2.
constexpr double kCrabRa = (5 + 34 / 60.0 + 31.94 / 3600) * 15;
constexpr double kCrabDec = 22 + 52.2 / 3600;

bool NoParts(const TSexagesimalParts& p) { return p.Units == 0 && p.Minutes == 0 && p.Seconds == 0 && p.Fraction == 0; }
} // namespace

TEST(SkyFormat, RightAscension) {
    EXPECT_EQ(FormatRaHms3(kCrabRa), "05 34 31.940");
    EXPECT_EQ(FormatRaHms1(kCrabRa), "05 34 31.9");
    EXPECT_EQ(FormatRaHm1(kCrabRa), "05 34.5");
    EXPECT_EQ(FormatRaHms3(0), "00 00 00.000");
    // The rounding carries past 24 hours.
    EXPECT_EQ(FormatRaHms3(359.999999), "00 00 00.000");
    EXPECT_EQ(FormatRaHms3(359.99999), "23 59 59.998");
    EXPECT_EQ(FormatRaHms1(359.9999), "00 00 00.0");
    EXPECT_EQ(FormatRaHm1(359.99), "00 00.0");
}

TEST(SkyFormat, Declination) {
    EXPECT_EQ(FormatDecDms2(kCrabDec), "+22 00 52.20");
    EXPECT_EQ(FormatDecDms0(kCrabDec), "+22 00 52");
    EXPECT_EQ(FormatDecDm0(kCrabDec), "+22 01");
    EXPECT_EQ(FormatDecDms2(-kCrabDec), "-22 00 52.20");
    EXPECT_EQ(FormatDecDms0(-0.6 / 3600), "-00 00 01");
    EXPECT_EQ(FormatDecDms0(0), "+00 00 00");
    EXPECT_EQ(FormatDecDm0(-45.5), "-45 30");
    EXPECT_EQ(FormatDecDms2(-89.999999), "-90 00 00.00");
}

TEST(SkyFormat, Degrees) {
    EXPECT_EQ(FormatDegrees(1.5), "1.500000 ");
    EXPECT_EQ(FormatDegrees(-123.4567891), "-123.456789");
    EXPECT_EQ(FormatSignedDegrees(1.5), "+1.500000  ");
    EXPECT_EQ(FormatSignedDegrees(0), "0.000000  ");
    EXPECT_EQ(FormatSignedDegrees(-1.5), "-1.500000 ");
}

TEST(SkyFormat, ArcMinutesAndSeconds) {
    EXPECT_EQ(FormatArcMinSec(1.5 * kDegree), "90' 0\"");
    EXPECT_EQ(FormatArcMinSec((2 / 60.0 + 12.34 / 3600) * kDegree), "2' 12.34\"");
    EXPECT_EQ(FormatArcMinSec(0.004 / 3600 * kDegree), "0' 0\"");
}

TEST(SkyFormat, JulianDate) {
    EXPECT_EQ(FormatJulianDateIso(2451545.0), "?");
    EXPECT_EQ(FormatJulianDateIso(0), "?");
    EXPECT_EQ(FormatJulianDateIso(2451545.5), "2000-01-02T00:00:00");
    EXPECT_EQ(FormatJulianDateIso(2460000.25), "2023-02-24T18:00:00");
}

// Values no sky position has would not fit the parts' integers: they show as missing ones.
TEST(SkyFormat, ValuesWithoutWholePartsShowAsMissing) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const double ra : {nan, inf, -inf, 1e300, -1e300, 1e10}) {
        EXPECT_EQ(FormatRaHms3(ra), "") << ra;
        EXPECT_EQ(FormatRaHms1(ra), "") << ra;
        EXPECT_EQ(FormatRaHm1(ra), "") << ra;
        EXPECT_TRUE(NoParts(RaParts(ra, 0.005, 2))) << ra;
    }
    for (const double dec : {nan, inf, -inf, 1e300, -1e300, -1e10}) {
        EXPECT_EQ(FormatDecDms2(dec), "") << dec;
        EXPECT_EQ(FormatDecDms0(dec), "") << dec;
        EXPECT_EQ(FormatDecDm0(dec), "") << dec;
        EXPECT_TRUE(NoParts(DecParts(dec, 0.05, 1))) << dec;
    }
    // Values past the sky's edges keep their texts.
    EXPECT_EQ(FormatRaHms3(360.0001), "00 00 00.024");
    EXPECT_EQ(FormatDecDms0(-90.0001), "-90 00 00");
    EXPECT_EQ(FormatDecDms0(-90), "-90 00 00");
    EXPECT_EQ(FormatDecDm0(90), "+90 00");
}
