#include "atlas/uAtlasNavigation.h"

#include "ChartViewFakes.h"
#include "atlas/uChartView.h"
#include "core/LibNumeric.h"
#include "core/uVelmorix.h"
#include "engine/StarList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

class AtlasNavigation : public ::testing::Test {
protected:
    AtlasNavigation() {
        view.CreateProviders();
        view.SetSize(1600, 1600);
        view.SetView(100, 30, 2);
    }
    TChartProviders Make() {
        TChartProviders made;
        made.Slots[kSlotCatalog1] = std::make_unique<TFakeProvider>(log, stars);
        made.Slots[kSlotDeepSky] = std::make_unique<TFakeProvider>(log, deepSky);
        return made;
    }

    std::shared_ptr<TProviderLog> log = std::make_shared<TProviderLog>();
    std::vector<TSkyItem> stars;
    std::vector<TSkyItem> deepSky;
    TAtlasOptions atlas;
    TCatalogOptions catalog1, catalog2;
    TChartView view{atlas, catalog1, catalog2, [this](const TCatalogOptions&, const TCatalogOptions&) { return Make(); }};
    TChartNavigator navigator{view};
};
} // namespace

TEST(AtlasNavigationSteps, FactorsOfKeysWheelAndDrags) {
    EXPECT_EQ(KeyStepFactor(false, false), 1.0);
    EXPECT_EQ(KeyStepFactor(true, false), 1.6);
    EXPECT_EQ(KeyStepFactor(false, true), 0.5);
    EXPECT_DOUBLE_EQ(KeyStepFactor(true, true), 0.8);
    EXPECT_EQ(WheelStepFactor(false, false), 1.6);
    EXPECT_DOUBLE_EQ(WheelStepFactor(false, true), 0.8);
    EXPECT_DOUBLE_EQ(WheelStepFactor(true, false), 0.8);
    EXPECT_DOUBLE_EQ(ZoomDragField(2, 100, 1600), 4);
    EXPECT_DOUBLE_EQ(ZoomDragField(2, 100, 3101), 6);
    EXPECT_DOUBLE_EQ(ZoomDragField(2, 100, 9000), 6);
    EXPECT_DOUBLE_EQ(ZoomDragField(2, 3000, 0), 0.66);
}

TEST(AtlasNavigationSteps, TimeStepsAndTheRememberedDate) {
    // A button 32 wide has its middle at 16.
    EXPECT_EQ(TimeStepDays(16, 32, 60), 0);
    EXPECT_EQ(TimeStepDays(19, 32, 60), 0);
    EXPECT_EQ(TimeStepDays(13, 32, 60), 0);
    EXPECT_DOUBLE_EQ(TimeStepDays(20, 32, 60), 60 / 1440.0);
    EXPECT_DOUBLE_EQ(TimeStepDays(2, 32, 1440), -1);
    const double now = 2460000.25;
    EXPECT_EQ(StoredChartDate(now + 0.9 / 24, now), 0);
    EXPECT_EQ(StoredChartDate(now - 0.9 / 24, now), 0);
    EXPECT_EQ(StoredChartDate(now + 1.1 / 24, now), now + 1.1 / 24);
}

TEST_F(AtlasNavigation, ButtonsStepByTheField) {
    navigator.Up();
    EXPECT_DOUBLE_EQ(view.Chart.CenterDec, 30 + 2 / 8.0);
    navigator.Down();
    EXPECT_DOUBLE_EQ(view.Chart.CenterDec, 30);
    navigator.Step = 1.6;
    navigator.Left();
    EXPECT_NEAR(view.Chart.CenterRA, 100 + 2 / 8.0 / (std::cos(30 * kDegree) + 0.01 + 0.02) * 1.6, 1e-12);
    navigator.Right();
    EXPECT_NEAR(view.Chart.CenterRA, 100, 1e-12);
    navigator.ZoomOut();
    EXPECT_NEAR(view.Chart.Field, 2 / std::pow(0.707, 1.6), 1e-12);
    navigator.ZoomIn();
    EXPECT_NEAR(view.Chart.Field, 2, 1e-12);
    navigator.Step = 1;
    navigator.Rotate(false);
    EXPECT_NEAR(view.Chart.Rotation, 0.17453292, 1e-12);
    navigator.Rotate(true);
    navigator.Rotate(true);
    EXPECT_NEAR(view.Chart.Rotation, -0.17453292, 1e-12);
}

TEST_F(AtlasNavigation, BrightnessStaysWithinItsRange) {
    int steps = 0;
    while (navigator.StepBrightness(true)) ++steps;
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(view.BrightnessStep, 4);
    while (navigator.StepBrightness(false)) ++steps;
    EXPECT_EQ(view.BrightnessStep, -2);
}

TEST_F(AtlasNavigation, MiddleDragZoomsWithinItsClamp) {
    navigator.Press(true, 800, 100);
    EXPECT_FALSE(navigator.Move(801, 102)); // inside the dead zone
    EXPECT_TRUE(navigator.Move(800, 1600));
    EXPECT_DOUBLE_EQ(view.Chart.Field, 4);
    navigator.Move(800, 3200); // clamped to twice the height, past a factor of 3
    EXPECT_DOUBLE_EQ(view.Chart.Field, 6);
    EXPECT_FALSE(navigator.IsClick(800, 100));
    navigator.Release(false, 800, 100);
    EXPECT_FALSE(navigator.Dragging());
    EXPECT_DOUBLE_EQ(view.Chart.CenterRA, 100);
}

TEST_F(AtlasNavigation, PanDragMovesTheCentreWithTheSky) {
    double ra0 = 0, dec0 = 0, ra1 = 0, dec1 = 0;
    view.ScreenToSky(800, 800, ra0, dec0);
    view.ScreenToSky(900, 700, ra1, dec1);
    navigator.Press(false, 800, 800);
    navigator.Move(900, 700);
    EXPECT_NEAR(view.Chart.CenterRA, 100 + ra0 - ra1, 1e-9);
    EXPECT_NEAR(view.Chart.CenterDec, 30 + dec0 - dec1, 1e-9);
    // The sky follows the mouse: the centre is now the point that was left of it and below it.
    EXPECT_GT(view.Chart.CenterRA, 100);
    EXPECT_LT(view.Chart.CenterDec, 30);
    navigator.Release(false, 900, 700);
}

TEST_F(AtlasNavigation, PanDragAcrossZeroHoursGoesTheShortWay) {
    view.SetView(0.05, 0, 2);
    navigator.Press(false, 800, 800);
    navigator.Move(400, 800);
    EXPECT_GT(view.Chart.CenterRA, 359);
    EXPECT_LT(view.Chart.CenterRA, 360);
}

TEST_F(AtlasNavigation, RightClickRecentresAndRightDragDoesNot) {
    double ra = 0, dec = 0;
    view.ScreenToSky(1000, 600, ra, dec);
    navigator.Press(false, 1000, 600);
    EXPECT_TRUE(navigator.IsClick(1002, 602));
    navigator.Release(true, 1002, 602);
    double ra2 = 0, dec2 = 0;
    // Recentred on the release point, within its two pixels.
    EXPECT_NEAR(view.Chart.CenterRA, ra, 0.01);
    EXPECT_NEAR(view.Chart.CenterDec, dec, 0.01);
    view.ScreenToSky(800, 800, ra2, dec2);
    navigator.Press(false, 800, 800);
    navigator.Move(800, 840);
    const double panned = view.Chart.CenterDec;
    navigator.Release(true, 800, 840);
    EXPECT_EQ(view.Chart.CenterDec, panned);
    EXPECT_NE(panned, dec2);
}

TEST_F(AtlasNavigation, ObjectUnderTheMouseIsTheNearestHit) {
    stars = {FakeStar(100, 30, 5), FakeStar(100.02, 30, 7)};
    TSkyItem galaxy = FakeStar(100, 30.0008, 9);
    galaxy.Kind = kSkyGalaxy;
    deepSky = {galaxy};
    view.CreateProviders();
    view.RefreshView();
    int x = 0, y = 0, x2 = 0, y2 = 0;
    view.SkyToScreen(100, 30, 0, x, y);
    view.SkyToScreen(100.02, 30, 0, x2, y2);
    ASSERT_GT(std::abs(x2 - x), 6);
    EXPECT_EQ(FindObjectAt(view, x + 2, y + 2, false)->Magnitude, 5);
    EXPECT_EQ(FindObjectAt(view, x2 - 1, y2, false)->Magnitude, 7);
    EXPECT_FALSE(FindObjectAt(view, x + 4, y, false));
    // The galaxy sits just above the first star: counted only with all deep-sky objects shown.
    int gx = 0, gy = 0;
    view.SkyToScreen(100, 30.0008, 0, gx, gy);
    ASSERT_EQ(gx, x);
    ASSERT_LE(std::abs(gy - y), 3);
    EXPECT_EQ(FindObjectAt(view, gx, gy, false)->Kind, kSkyStar);
    EXPECT_EQ(FindObjectAt(view, gx, gy, true)->Kind, kSkyGalaxy);
}

TEST_F(AtlasNavigation, ReferenceStarsAreTheProjectedStarsInArcSeconds) {
    stars = {FakeStar(100, 30, 5), FakeStar(100.05, 30.02, 7), FakeStar(140, 30, 6)};
    TSkyItem galaxy = FakeStar(100, 30.1, 9);
    galaxy.Kind = kSkyGalaxy;
    deepSky = {galaxy};
    atlas.ShowAllDeepsky = true;
    view.CreateProviders();
    view.RefreshView();
    TStarList list;
    list.AddStar(1, 1, 0, 3, 1, 6);
    CopyReferenceStars(view, list);
    // The star 40 degrees off is never projected, the galaxy is no star.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].X, 0);
    EXPECT_EQ(list[0].Y, 0);
    const TStarItem& s = list[1];
    double px = 0, py = 0;
    view.Projection.SkyToPlane(100.05 * kDegree, 30.02 * kDegree, px, py);
    EXPECT_NEAR(s.Xc, -px / kDegree * 3600, 1e-2);
    EXPECT_EQ(s.X, std::lround(-px / kDegree * 3600));
    EXPECT_LT(s.X, -150); // east is to the left
    EXPECT_EQ(s.Y, std::lround(py / kDegree * 3600));
    EXPECT_EQ(s.SN, 93);
    EXPECT_EQ(s.Adu, 2000 - 49);
    EXPECT_EQ(s.ApertureSum, 10 * (2000 - 49));
    EXPECT_EQ(s.Mag, 7);
    EXPECT_TRUE(s.HasCoords && s.HasMag);
    EXPECT_FALSE(s.FlagA || s.FlagP);
    EXPECT_EQ(s.EPos, -1);
    EXPECT_EQ(s.Sky, 100);
    EXPECT_EQ(s.R1 * 100 + s.R2 * 10 + s.R3, 316);
    EXPECT_EQ(s.Ra, 100.05);
}
