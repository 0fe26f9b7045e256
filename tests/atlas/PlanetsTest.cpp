#include "atlas/uPlanets.h"

#include "atlas/uMoon.h"
#include "atlas/uPlanetsProvider.h"
#include "core/LibNumeric.h"

#include "AtlasTestSupport.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {
constexpr double kDeg = kDegree;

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
        const double off =
            SeparationArcsec(place.RA * kDeg, place.Dec * kDeg, row.Values[1] * kDeg, row.Values[2] * kDeg);
        const TTolerance& tolerance = kTolerances.at(row.Key);
        EXPECT_LT(off, tolerance.Arcsec) << row.Key << " at " << row.Values[0];
        EXPECT_NEAR(place.Distance, row.Values[3], 2e-4 * row.Values[3]) << row.Key << " at " << row.Values[0];
        EXPECT_NEAR(place.Magnitude, row.Values[4], tolerance.Magnitude) << row.Key << " at " << row.Values[0];
        worst[row.Key] = std::fmax(worst[row.Key], off);
        worstMag[row.Key] = std::fmax(worstMag[row.Key], std::fabs(place.Magnitude - row.Values[4]));
    }
    for (const auto& [name, arcsec] : worst)
        std::printf("%-8s worst %.3f\" %.2f mag\n", name.c_str(), arcsec, worstMag[name]);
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

TEST(SolarSystemProvider, SearchGivesTheBodiesInsideTheCircleWhateverTheLimit) {
    const double jd = 2452584.066;
    TBodyPlace jupiter;
    ASSERT_TRUE(SolarBodyPlace(TSolarBody::Jupiter, jd, jupiter));
    TSolarSystemProvider provider;
    TSkyHit hits[16];
    // A magnitude limit far below Jupiter's, the hits written from index 3 on.
    ASSERT_EQ(provider.Search(hits, 16, jupiter.RA + 0.4, jupiter.Dec, 0.5, -99, -30, jd, 3, 10), 1);
    EXPECT_EQ(hits[3].Provider, &provider);
    TSkyItem item;
    provider.GetItem(hits[3].Index, item);
    EXPECT_EQ(item.Name, "Jupiter");
    EXPECT_EQ(item.Kind, kSkyPlanet);
    EXPECT_NEAR(item.Magnitude, jupiter.Magnitude, 1e-5);
    EXPECT_EQ(provider.Search(hits, 16, jupiter.RA + 0.6, jupiter.Dec, 0.5, -99, 30, jd, 0, 10), 0);
    EXPECT_EQ(provider.Search(hits, 16, jupiter.RA, jupiter.Dec, 0.5, -99, 30, jd, 0, 0), 0);
    // The Moon at its own place, the Sun with its disc reaching into a circle beside it.
    double moonRa = 0, moonDec = 0;
    MoonPosition(jd, moonRa, moonDec);
    ASSERT_EQ(provider.Search(hits, 16, moonRa, moonDec, 0.1, -99, 30, jd, 0, 10), 1);
    provider.GetItem(hits[0].Index, item);
    EXPECT_EQ(item.Kind, kSkyMoon);
    TBodyPlace sun;
    ASSERT_TRUE(SolarBodyPlace(TSolarBody::Sun, jd, sun));
    ASSERT_EQ(provider.Search(hits, 16, sun.RA, sun.Dec + 0.3, 0.1, -99, 30, jd, 0, 10), 1);
    provider.GetItem(hits[0].Index, item);
    EXPECT_EQ(item.Kind, kSkySun);
}
