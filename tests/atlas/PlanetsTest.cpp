#include "atlas/uPlanets.h"

#include "AtlasTestSupport.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>

namespace {
constexpr double kDeg = std::numbers::pi / 180;

// Allowed distance from pyephem's place (arcseconds) and magnitude difference. pyephem sums a
// reduced VSOP87 whose Mars differs from the full series by up to 2.1" near opposition (the
// full series itself by 0.24" from the table here). Its Sun is -26.8 at any distance, and it
// takes the Sun 1 AU from the Earth for the phase angle, which moves Mercury and Venus by up to
// 0.33 mag near inferior conjunction. Its distance is the geometric one, ours the one the light
// travelled.
struct TTolerance {
    double Arcsec, Magnitude;
};
const std::map<std::string, TTolerance> kTolerances = {
    {"Sun", {1, 0.15}},    {"Mercury", {1, 0.35}}, {"Venus", {1, 0.4}},   {"Mars", {2.5, 0.1}},
    {"Jupiter", {1, 0.1}}, {"Saturn", {1, 0.1}},   {"Uranus", {1, 0.1}}, {"Neptune", {1, 0.1}}};
} // namespace

TEST(Planets, PlacesFollowPyephemOver1900To2100) {
    const auto rows = ReadReference("planet_places.values", true);
    ASSERT_EQ(rows.size(), 8u * 36);
    std::map<std::string, double> worst, worstMag;
    for (const auto& row : rows) {
        TSolarBody body{};
        ASSERT_TRUE(FindSolarBody(row.Key, body)) << row.Key;
        TBodyPlace place;
        ASSERT_TRUE(SolarBodyPlace(body, row.Values[0], place));
        const double off = SeparationArcsec(place.RA * kDeg, place.Dec * kDeg, row.Values[1] * kDeg, row.Values[2] * kDeg);
        const TTolerance& tolerance = kTolerances.at(row.Key);
        EXPECT_LT(off, tolerance.Arcsec) << row.Key << " at " << row.Values[0];
        EXPECT_NEAR(place.Distance, row.Values[3], 2e-4 * row.Values[3]) << row.Key << " at " << row.Values[0];
        EXPECT_NEAR(place.Magnitude, row.Values[4], tolerance.Magnitude) << row.Key << " at " << row.Values[0];
        worst[row.Key] = std::fmax(worst[row.Key], off);
        worstMag[row.Key] = std::fmax(worstMag[row.Key], std::fabs(place.Magnitude - row.Values[4]));
    }
    for (const auto& [name, arcsec] : worst) std::printf("%-8s worst %.3f\" %.2f mag\n", name.c_str(), arcsec, worstMag[name]);
}

TEST(Planets, NamesAreFoundInAnyCaseAndOthersAreNot) {
    TSolarBody body{};
    ASSERT_TRUE(FindSolarBody(" jupiter ", body));
    EXPECT_EQ(body, TSolarBody::Jupiter);
    ASSERT_TRUE(FindSolarBody("SUN", body));
    EXPECT_EQ(body, TSolarBody::Sun);
    EXPECT_STREQ(SolarBodyName(TSolarBody::Neptune), "Neptune");
    for (const char* other : {"", "MOON", "PLUTO", "MARSX", "M 31"}) EXPECT_FALSE(FindSolarBody(other, body)) << other;
}

TEST(Planets, DeltaTFollowsTheTableAndJoinsTheLongTermCurve) {
    // 1950 0 h, 2000 1.5 d, the middle of 1975-1980, and beyond the table.
    EXPECT_NEAR(SolarSystemDeltaT(2433282.5), 29.15, 0.01);
    EXPECT_NEAR(SolarSystemDeltaT(2451545.0), 63.83, 0.05);
    EXPECT_NEAR(SolarSystemDeltaT(2443326.0), (45.48 + 50.54) / 2, 0.05);
    EXPECT_NEAR(SolarSystemDeltaT(2524595.0), -20 + 32 * 3.8 * 3.8, 0.5); // 2200
}
