#include "plugin/picamdesk/image/uCcdStars.h"

#include "plugin/picamdesk/image/uBWIma.h"
#include "plugin/picamdesk/common/uDisplayParts.h"
#include "tests/plugin/picamdesk/PanelTestBed.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct CcdStars : ::testing::Test {
    TPanelTestBed bed;

    // A grey host image of background 100 with Gaussian stars (sigma 1.5) on it.
    static TFakeImage& StarImage(int width, int height) { return TFakeImageHost::images.at(TFakeImageHost::Add(width, height, false, 100)); }
    static void AddStar(TFakeImage& image, int cx, int cy, float amplitude) {
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                image.planes[0][static_cast<size_t>(x + y * image.width)] += amplitude * static_cast<float>(std::exp(-r2 / 4.5));
            }
    }
    static TDualmap Map(int width, int height, uint16_t value) {
        TDualmap map;
        map.SetSize(width, height);
        std::fill(map.Frame(), map.Frame() + map.PixelCount(), value);
        return map;
    }
};

TEST_F(CcdStars, TheGuideStarSkipsSaturatedStarsAndNeedsAnImageOf80Pixels) {
    TFakeImage& image = StarImage(200, 200);
    AddStar(image, 120, 70, 5000);
    AddStar(image, 50, 150, 70000);
    int x = 0, y = 0, w = 0, h = 0;
    FindGuideStar(10, x, y, w, h);
    EXPECT_EQ(x, 55000);
    EXPECT_EQ(y, 59500);
    EXPECT_EQ(w, 10500);
    EXPECT_EQ(h, 10500);

    TFakeImage& narrow = StarImage(79, 200);
    AddStar(narrow, 40, 100, 5000);
    FindGuideStar(10, x, y, w, h);
    EXPECT_EQ(x, -1);
    // A plain sky is too faint to go on.
    StarImage(200, 200);
    FindGuideStar(10, x, y, w, h);
    EXPECT_EQ(x, -1);
}

TEST_F(CcdStars, CheckStarJudgesSignalAndShape) {
    TFakeImage& image = StarImage(100, 100);
    AddStar(image, 30, 30, 5000);
    // A line is no star.
    for (int x = 60; x < 90; ++x) image.planes[0][static_cast<size_t>(x + 70 * 100)] = 5000;
    TBWImageView view;
    view.Attach(100, 100, image.planes[0].data());
    EXPECT_EQ(CheckStar(view, 30, 30, 1.1, 5.5), 1);
    EXPECT_EQ(CheckStar(view, 75, 70, 1.1, 5.5), -1);
    EXPECT_EQ(CheckStar(view, 10, 80, 1.1, 5.5), -2);
}

TEST_F(CcdStars, ARegionCopyClampsSaturationAndCentresOnItsStar) {
    TFakeImage& image = StarImage(100, 100);
    AddStar(image, 40, 50, 3000);
    image.planes[0][5 + 5 * 100] = 70000;
    TDualmap map;
    double cx = 0, cy = 0;
    ASSERT_TRUE(CopyRegionToMap(map, 30, 40, 20, 20, cx, cy));
    EXPECT_EQ(map.Width(), 20);
    EXPECT_NEAR(cx, 10, 1e-6);
    EXPECT_NEAR(cy, 10, 1e-6);
    ASSERT_TRUE(CopyRegionToMap(map, 0, 0, 10, 10, cx, cy));
    EXPECT_EQ(map.Pixel(5, 5), 65535);
    EXPECT_EQ(map.DarkPixel(5, 5), 65535);
    TFakeImageHost::active = 0;
    EXPECT_FALSE(CopyRegionToMap(map, 0, 0, 10, 10, cx, cy));
    EXPECT_EQ(bed.services.journal.back(), "beep");
}

TEST_F(CcdStars, WidthsAtHalfMaximumInterpolateTheCrossings) {
    TDualmap map = Map(9, 9, 100);
    const uint16_t row[] = {100, 100, 300, 900, 1100, 700, 100, 100, 100};
    for (int x = 0; x < 9; ++x) map.SetPixel(x, 4, row[x]);
    for (int y = 0; y < 9; ++y) map.SetPixel(4, y, row[y]);
    double vertical = 0, horizontal = 0;
    MapStarWidths(map, 4, 4, 100, vertical, horizontal);
    EXPECT_NEAR(horizontal, 1.5 + 1 + 1.0 / 6, 1e-9);
    EXPECT_NEAR(vertical, horizontal, 1e-9);
    MapStarWidths(map, 0, 4, 100, vertical, horizontal);
    EXPECT_EQ(horizontal, 0);
    int brightness = 0, wx10 = 0, hx10 = 0;
    MapStarStats(map, brightness, wx10, hx10);
    // 1100 + 900 + 700 + 900 + 700 less five backgrounds, by ten.
    EXPECT_EQ(brightness, (4300 - 500) / 10);
    EXPECT_EQ(wx10, 27);
}

TEST_F(CcdStars, HotPixelsGoAndStarsStay) {
    TDualmap map = Map(30, 30, 100);
    map.SetPixel(5, 5, 5000);
    for (int y = 15; y < 26; ++y)
        for (int x = 15; x < 26; ++x)
            map.SetPixel(x, y, static_cast<uint16_t>(100 + 5000 * std::exp(-((x - 20) * (x - 20) + (y - 20) * (y - 20)) / 4.5)));
    RemoveHotPixels(map, 50);
    EXPECT_EQ(map.Pixel(5, 5), 100);
    EXPECT_EQ(map.Pixel(20, 20), 5100);
}

TEST_F(CcdStars, BackgroundPercentileAndMarks) {
    TDualmap map = Map(13, 13, 7);
    for (int y = 4; y < 9; ++y)
        for (int x = 4; x < 9; ++x) map.SetPixel(x, y, 1000);
    EXPECT_EQ(LocalMedianBackground(map, 6, 6), 7);
    EXPECT_EQ(LocalMedianBackground(map, 6, 6, 100), 0);
    double cx = 0, cy = 0;
    CentroidAt(map, 6, 6, cx, cy);
    EXPECT_DOUBLE_EQ(cx, 6);

    TDualmap ramp = Map(10, 10, 0);
    for (int i = 0; i < 100; ++i) ramp.Frame()[i] = static_cast<uint16_t>(99 - i);
    EXPECT_EQ(LowPercentile(ramp), 10);

    TDualmap marks = Map(40, 40, 0);
    MarkTestPixels(marks);
    for (auto [x, y] : {std::pair{0, 0}, {0, 39}, {39, 0}, {13, 18}, {14, 30}, {24, 9}}) EXPECT_EQ(marks.Pixel(x, y), 60000);
    int value = 0, x = 0, y = 0;
    BrightestPixel(marks, value, x, y);
    EXPECT_EQ(value, 60000);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

} // namespace
