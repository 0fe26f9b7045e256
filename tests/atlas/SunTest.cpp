#include "atlas/uEarthTerms.h"
#include "atlas/uSun.h"

#include "AtlasTestSupport.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kArcsec = kPi / 180 / 3600;
} // namespace

TEST(EarthSeries, TruncatedSeriesFollowsTheFullOne) {
    // The full 2564-term series over 1900-2100; the kept terms differ by up to 1.01e-7.
    const auto rows = ReadReference("earth_series.values", false);
    ASSERT_EQ(rows.size(), 81u);
    for (const auto& row : rows) {
        double l = 0, b = 0, r = 0;
        const double t = (row.Values[0] - 2451545) / 365250;
        ASSERT_EQ(EvaluateEarthSeries(EarthTerms, EarthTermsLength, t, l, b, r), TEarthSeriesStatus::Ok);
        EXPECT_NEAR(l, row.Values[1], 2e-7) << row.Values[0];
        EXPECT_NEAR(b, row.Values[2], 2e-7) << row.Values[0];
        EXPECT_NEAR(r, row.Values[3], 2e-7) << row.Values[0];
    }
}

TEST(EarthSeries, TableHoldsTheKeptTermCounts) {
    const int expected[3][6] = {{291, 117, 39, 19, 11, 4}, {76, 35, 19, 14, 6, 2}, {204, 73, 19, 19, 9, 2}};
    int total = 0;
    for (int i = 1; EarthTerms[i] != kEarthTermsMarker;) {
        ASSERT_LT(EarthTerms[i], 0);
        const int v = -static_cast<int>(EarthTerms[i]) - 1, power = -static_cast<int>(EarthTerms[i + 1]);
        const int n = -static_cast<int>(EarthTerms[i + 2]);
        EXPECT_EQ(n, expected[v][power]) << v << " " << power;
        total += n;
        i += 3 * (n + 1);
    }
    EXPECT_EQ(total, 959);
    EXPECT_EQ(EarthTerms[EarthTermsLength - 1], kEarthTermsMarker);
}

TEST(EarthSeries, DamagedTablesAreRefused) {
    const double good[] = {kEarthTermsMarker, -1, 0, -1, 1.5, 0, 0, kEarthTermsMarker};
    const double noStart[] = {0, -1, 0, -1, 1.5, 0, 0, kEarthTermsMarker};
    const double noEnd[] = {kEarthTermsMarker, -1, 0, -1, 1.5, 0, 0};
    const double badSeries[] = {kEarthTermsMarker, -4, 0, -1, 1.5, 0, 0, kEarthTermsMarker};
    const double badPower[] = {kEarthTermsMarker, -1, -6, -1, 1.5, 0, 0, kEarthTermsMarker};
    const double noHeader[] = {kEarthTermsMarker, 1.5, 0, 0, kEarthTermsMarker};
    struct TCase {
        const double* table;
        int length;
        TEarthSeriesStatus status;
    } cases[] = {
        {good, 8, TEarthSeriesStatus::Ok},
        {noStart, 8, TEarthSeriesStatus::BadDataIndex},
        {noEnd, 7, TEarthSeriesStatus::BadDataIndex},
        {good, 0, TEarthSeriesStatus::BadDataIndex},
        {badSeries, 8, TEarthSeriesStatus::BadCoeffs},
        {badPower, 8, TEarthSeriesStatus::BadCoeffs},
        {noHeader, 5, TEarthSeriesStatus::BadCoeffs},
    };
    for (const TCase& c : cases) {
        double l = 9, b = 9, r = 9;
        EXPECT_EQ(EvaluateEarthSeries(c.table, c.length, 0.1, l, b, r), c.status) << &c - cases;
    }
    double l = 0, b = 0, r = 0;
    EvaluateEarthSeries(good, 8, 0.1, l, b, r);
    EXPECT_EQ(l, 1.5);
}

TEST(Sun, GeocentricDirectionMatchesErfa) {
    // ERFA epv00 over 1900-2100: the Sun from the Earth in ICRS axes.
    const double sinE = std::sin(84381.448 * kArcsec), cosE = std::cos(84381.448 * kArcsec);
    double worst = 0;
    for (const auto& row : ReadReference("sun_erfa.values", false)) {
        double x = 0, y = 0, z = 0;
        ASSERT_TRUE(SunGeocentric(row.Values[0], x, y, z));
        const double n = std::sqrt(x * x + y * y + z * z);
        const double ex = x / n, ey = (y * cosE - z * sinE) / n, ez = (y * sinE + z * cosE) / n;
        const double dx = ex - row.Values[1], dy = ey - row.Values[2], dz = ez - row.Values[3];
        worst = std::fmax(worst, std::sqrt(dx * dx + dy * dy + dz * dz) / kArcsec);
    }
    RecordProperty("worst_arcsec", std::to_string(worst));
    EXPECT_LT(worst, 0.2);
}
