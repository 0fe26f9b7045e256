// The float view: borders, the hot-pixel-proof smoothing, medians and background statistics.
#include "plugin/picamdesk/image/uBWIma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace {

struct BWImaTest : ::testing::Test {
    std::vector<float> pixels = std::vector<float>(5 * 4);
    TBWImageView view;
    BWImaTest() {
        std::iota(pixels.begin(), pixels.end(), 0.0f); // pixel (x, y) = 5y + x
        view.Attach(5, 4, pixels.data());
    }
};

TEST_F(BWImaTest, BordersAndMirrors) {
    struct Case { int x, y; float pixel, mirrored; };
    const Case cases[] = {
        {-1, 0, 0, 1}, {5, 0, 0, 3}, {0, -2, 0, 10}, {4, 4, 0, 14}, {2, 1, 7, 7}, {-9, 0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(view.Pixel(c.x, c.y), c.pixel) << c.x << "," << c.y;
        EXPECT_EQ(view.MirroredPixel(c.x, c.y), c.mirrored) << c.x << "," << c.y;
    }
    view.SetPixel(7, 0, 99);
    EXPECT_EQ(view.Pixel(4, 1), 9);
    TBWImageView other;
    EXPECT_GT(other.Identity(), view.Identity());
    EXPECT_EQ(other.Width(), 16);
    EXPECT_EQ(other.Pixel(0, 0), 0); // nothing attached
    other.Attach(0, -3, pixels.data());
    EXPECT_EQ(other.Count(), 1);
}

TEST_F(BWImaTest, SmoothingIgnoresASingleHotPixel) {
    view.SetPixel(1, 1, 60000);
    EXPECT_EQ(view.SmoothedPixel(1, 1), 7 + 11 + 12);
    EXPECT_EQ(view.SmoothedPixel(9, 9), view.SmoothedPixel(3, 2)); // clamped into the plane
}

TEST_F(BWImaTest, RowsCopyStraightOrMirrored) {
    float row[6] = {};
    view.CopyRow(1, 1, 3, 1, row);
    EXPECT_EQ(std::vector<float>(row, row + 4), (std::vector<float>{0, 6, 7, 8}));
    view.CopyRow(-1, 0, 6, 0, row);
    EXPECT_EQ(std::vector<float>(row, row + 6), (std::vector<float>{1, 0, 1, 2, 3, 4}));
}

TEST_F(BWImaTest, MediansAndStatistics) {
    EXPECT_EQ(view.MedianValue(2, 1, 1), 7);
    EXPECT_EQ(view.MedianValue(2, 1, 3), 7);
    EXPECT_EQ(view.MedianValue(0, 0, 3), 5); // 6 5 6 / 1 0 1 / 6 5 6 mirrored
    EXPECT_EQ(view.MedianValue(2, 1, 100), 0);
    double sum = 0, sigma = 0;
    view.SumAndSigma(sum, sigma);
    EXPECT_DOUBLE_EQ(sum, 190);
    EXPECT_NEAR(sigma, 5.766281297335398, 1e-9);
    EXPECT_EQ(view.MedianEstimate(), 10); // small view: the median at the centre
}

TEST_F(BWImaTest, MinMaxCleanZeroesNonFiniteValues) {
    pixels[3] = std::numeric_limits<float>::infinity();
    pixels[4] = std::numeric_limits<float>::quiet_NaN();
    pixels[5] = -2e26f;
    float low = 0, high = 0;
    view.MinMaxClean(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 19);
    EXPECT_EQ(pixels[5], 0);
}

TEST(BWImaLargeTest, EstimateAndBackgroundOfAFlatFieldWithAStar) {
    std::vector<float> pixels(64 * 64);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 100 + static_cast<float>(i % 7);
    TBWImageView view;
    view.Attach(64, 64, pixels.data());
    view.SetPixel(32, 32, 5000);
    EXPECT_EQ(view.MedianEstimate(), 103);
    float median = 0, noise = 0;
    view.LocalBackground(32, 32, 5, 15, false, median, noise);
    EXPECT_EQ(median, 103);
    EXPECT_EQ(noise, 2);
    view.LocalBackground(32, 32, 15, 15, false, median, noise);
    EXPECT_EQ(median, 0);
    EXPECT_EQ(noise, 1);
    std::fill(pixels.begin(), pixels.end(), 7.0f);
    view.LocalBackground(0, 0, 3, 9, true, median, noise);
    EXPECT_EQ(median, 7);
    EXPECT_EQ(noise, 1); // no spread: 1
}

} // namespace
