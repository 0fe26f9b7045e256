#include "atlas/uChart.h"

#include "AtlasTestSupport.h"
#include "core/LibNumeric.h"

#include <cmath>
#include <numbers>


TEST(Chart, FieldSetsLimitAndSymbolScale) {
    const struct {
        double field, stored, limit, scale;
    } cases[] = {
        {0.01, 0.05, 30, -4.80}, {0.05, 0.05, 30, -4.80}, {100, 60, 5.26, 7.68},
        {60, 60, 5.26, 7.68},    {1, 1, 15.5, 0.47},      {3, 3, 12.75, 2.40},
    };
    for (const auto& c : cases) {
        TQChart chart;
        chart.SetField(c.field);
        EXPECT_DOUBLE_EQ(chart.Field, c.stored) << c.field;
        EXPECT_NEAR(chart.StarMagLimit, c.limit, 0.005) << c.field;
        EXPECT_NEAR(chart.SymbolScale, c.scale, 0.005) << c.field;
    }
}

TEST(Chart, StartsAtTheDefaultCentreAndNow) {
    TQChart chart;
    EXPECT_EQ(chart.CenterRA, 90);
    EXPECT_EQ(chart.CenterDec, 0);
    EXPECT_EQ(chart.Field, 50);
    EXPECT_FALSE(chart.Rotated);
    EXPECT_FALSE(chart.Flipped);
    EXPECT_EQ(chart.ExtraMag, 0);
    EXPECT_EQ(TQChart::RoundToMinute(chart.Epoch), chart.Epoch);
}

TEST(Chart, RotationNearAFullTurnIsNone) {
    const struct {
        double degrees, stored;
        bool rotated;
    } cases[] = {{0.3, 0, false}, {-0.3, 0, false}, {359.7, 0, false}, {-359.7, 0, false},
                 {0.6, 0.6, true}, {370, 10, true},  {-370, -10, true},  {360, 0, false}};
    for (const auto& c : cases) {
        TQChart chart;
        chart.SetRotation(c.degrees * kDegree);
        EXPECT_NEAR(chart.Rotation, c.stored * kDegree, 1e-12) << c.degrees;
        EXPECT_EQ(chart.Rotated, c.rotated) << c.degrees;
    }
    TQChart chart;
    chart.SetRotation(30 * kDegree);
    double x = 0.3, y = -0.2;
    chart.RotatePlane(x, y);
    EXPECT_NEAR(x, 0.3 * std::cos(30 * kDegree) - 0.2 * std::sin(30 * kDegree), 1e-15);
    chart.UnrotatePlane(x, y);
    EXPECT_NEAR(x, 0.3, 1e-15);
    EXPECT_NEAR(y, -0.2, 1e-15);
}

TEST(Chart, CentreStaysOnTheSphere) {
    const struct {
        double ra, dec, storedRa, storedDec;
    } cases[] = {{360, 95, 0, 90},     {370, -95, 10, -90}, {-10, 10, 350, 10},
                 {-1e-14, 0, 0, 0},    {359.999, 0, 359.999, 0}, {1080, 0, 0, 0}};
    for (const auto& c : cases) {
        TQChart chart;
        chart.SetCenter(c.ra, c.dec);
        EXPECT_NEAR(chart.CenterRA, c.storedRa, 1e-9) << c.ra;
        EXPECT_LT(chart.CenterRA, 360) << c.ra;
        EXPECT_GE(chart.CenterRA, 0) << c.ra;
        EXPECT_EQ(chart.CenterDec, c.storedDec) << c.ra;
    }
}

TEST(Chart, RoundsTheEpochToTheMinute) {
    // 2460000.5 is midnight; 29.6 s after it rounds up, 29.4 s stays.
    EXPECT_DOUBLE_EQ(TQChart::RoundToMinute(2460000.5 + 30.6 / 86400), 2460000.5 + 1.0 / 1440);
    EXPECT_DOUBLE_EQ(TQChart::RoundToMinute(2460000.5 + 29.4 / 86400), 2460000.5);
    EXPECT_DOUBLE_EQ(TQChart::RoundToMinute(2460000.25 + 10.0 / 86400), 2460000.25);
}

TEST(AtlasProjection, MatchesAstropyTan) {
    const auto rows = ReadReference("tan_astropy.values", false);
    ASSERT_EQ(rows.size(), 160u);
    for (const auto& row : rows) {
        TAtlasProjection projection;
        projection.SetCentre(row.Values[0] * kDegree, row.Values[1] * kDegree);
        double x = 0, y = 0;
        ASSERT_TRUE(projection.SkyToPlane(row.Values[2] * kDegree, row.Values[3] * kDegree, x, y));
        EXPECT_NEAR(x, row.Values[4], 1e-9);
        EXPECT_NEAR(y, row.Values[5], 1e-9);
        double ra = 0, dec = 0;
        projection.PlaneToSky(row.Values[4], row.Values[5], ra, dec);
        EXPECT_GE(ra, 0);
        EXPECT_LT(ra, 2 * std::numbers::pi);
        // The RA of a point at a pole is any; compare the directions instead.
        const double d = std::cos(dec) * std::cos(row.Values[3] * kDegree) * std::cos(ra - row.Values[2] * kDegree) +
                         std::sin(dec) * std::sin(row.Values[3] * kDegree);
        EXPECT_NEAR(std::acos(std::fmin(d, 1.0)), 0, 1e-7);
        EXPECT_NEAR(dec, row.Values[3] * kDegree, 1e-9);
    }
}

TEST(AtlasProjection, RefusesPointsSixtyDegreesOut) {
    TAtlasProjection projection;
    projection.SetCentre(40 * kDegree, 10 * kDegree);
    double x = 0, y = 0;
    EXPECT_TRUE(projection.SkyToPlane(40 * kDegree, 69 * kDegree, x, y));
    EXPECT_NEAR(y, std::tan(59 * kDegree), 1e-12);
    EXPECT_FALSE(projection.SkyToPlane(40 * kDegree, 70.0001 * kDegree, x, y));
    EXPECT_EQ(x, 99);
    EXPECT_EQ(y, 99);
    EXPECT_FALSE(projection.SkyToPlane(220 * kDegree, -10 * kDegree, x, y));
}
