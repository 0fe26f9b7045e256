// Region statistics against numpy's values of an astropy-written colour image
// (tests/data/stars/make_stars_fixtures.py).
#include "core/ImaColor.h"
#include "core/ImaReaders.h"
#include "core/ImaStats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

struct TExpected {
    int64_t N = 0;
    double Min = 0, Max = 0, Mean = 0, Sum = 0, Std = 0, Background = 0;
    int MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
};

std::map<std::string, TExpected> ReadValues() {
    std::ifstream in(std::string(VELMORIX_TEST_DATA) + "/stars/stats.values");
    std::map<std::string, TExpected> values;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string name, background;
        TExpected e;
        s >> name >> e.N >> e.Min >> e.MinX >> e.MinY >> e.Max >> e.MaxX >> e.MaxY >> e.Mean >> e.Sum >> e.Std >>
            background;
        e.Background = background == "nan" ? 0 : std::stod(background);
        values[name] = e;
    }
    return values;
}

class ImaStats : public ::testing::Test {
protected:
    void SetUp() override {
        LoadImageFile(std::string(VELMORIX_TEST_DATA) + "/stars/stats_rgb.fits", nullptr, image);
        ASSERT_TRUE(image.IsColor());
        expected = ReadValues();
        ASSERT_EQ(expected.size(), 4u);
    }
    // The fixture's disc mask: centre (30, 20), radius 9.
    void UseDiscMask() {
        TQMask& mask = image.GetMask();
        mask.SetSize(image.GetWidth(), image.GetHeight());
        mask.Allocate();
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                mask.SetValue(x, y, (x - 30) * (x - 30) + (y - 20) * (y - 20) <= 81 ? 65535 : 0);
        ASSERT_TRUE(image.IsMasked());
    }
    void Check(const TStatsRegion& region, const TExpected& e, bool withBackground) {
        const int64_t n = RegionPixelCount(image, region);
        EXPECT_EQ(n, e.N);
        const TMinMax m = ImageMinMax(image, region);
        EXPECT_EQ(m.Min, e.Min);
        EXPECT_EQ(m.MinX, e.MinX);
        EXPECT_EQ(m.MinY, e.MinY);
        EXPECT_EQ(m.Max, e.Max);
        EXPECT_EQ(m.MaxX, e.MaxX);
        EXPECT_EQ(m.MaxY, e.MaxY);
        double sum = 0, deviation = 0;
        LuminanceSumAndDeviation(image, region, n, sum, deviation);
        // The printed digits: 11 for the sum, 8 for average and deviation.
        EXPECT_NEAR(sum, e.Sum, std::fabs(e.Sum) * 1e-11);
        EXPECT_NEAR(sum / static_cast<double>(n), e.Mean, e.Mean * 1e-8);
        EXPECT_NEAR(deviation, e.Std, e.Std * 1e-8);
        if (withBackground) {
            EXPECT_FLOAT_EQ(RegionMedian(image, region, n), e.Background);
        }
    }

    TQImage image;
    std::map<std::string, TExpected> expected;
};

} // namespace

TEST_F(ImaStats, WholeImageEqualsNumpy) { Check(StatsRegion(image, false, 0, 0, 0, 0), expected["image"], false); }

TEST_F(ImaStats, RectangleEqualsNumpy) { Check(StatsRegion(image, true, 33, 6, 24, 2), expected["rect"], true); }

TEST_F(ImaStats, MaskEqualsNumpy) {
    UseDiscMask();
    Check(StatsRegion(image, false, 0, 0, 0, 0), expected["mask"], true);
}

// n counts the mask pixels inside the rectangle, the pixels the sums visit.
TEST_F(ImaStats, RectangleAndMaskCountOnlyTheVisitedPixels) {
    UseDiscMask();
    const TStatsRegion region = StatsRegion(image, true, 6, 33, 2, 24);
    EXPECT_TRUE(region.Rectangle);
    EXPECT_TRUE(region.Masked);
    Check(region, expected["both"], true);
}

TEST(ImaStatsEdges, FlatRegionHasZeroDeviationAndEmptyMaskGivesZeros) {
    TQImage image;
    image.Allocate(7, 5, false);
    image.Fill(0.1f);
    TStatsRegion region = StatsRegion(image, false, 0, 0, 0, 0);
    double sum = 0, deviation = -1;
    LuminanceSumAndDeviation(image, region, RegionPixelCount(image, region), sum, deviation);
    EXPECT_EQ(deviation, 0);
    EXPECT_TRUE(LuminanceMinMax(image, region).Min == 0 && LuminanceMinMax(image, region).Max == 0);

    image.GetMask().SetSize(7, 5);
    image.GetMask().Allocate();
    image.GetMask().Fill(0);
    region = StatsRegion(image, false, 0, 0, 0, 0);
    EXPECT_EQ(RegionPixelCount(image, region), 0);
    const TMinMax m = ImageMinMax(image, region);
    EXPECT_EQ(m.Min, 0);
    EXPECT_EQ(m.Max, 0);
    EXPECT_EQ(RegionMedian(image, region, 0), 0);
    LuminanceSumAndDeviation(image, region, 0, sum, deviation);
    EXPECT_EQ(sum, 0);
}

TEST(ImaStatsEdges, FirstOfEqualMinimaInLoopOrder) {
    TQImage image;
    image.Allocate(4, 3, false);
    image.Fill(5);
    image.SetPixel(3, 0, 1);
    image.SetPixel(0, 1, 1);
    image.SetPixel(2, 2, 9);
    image.SetPixel(1, 2, 9);
    const TMinMax m = ImageMinMax(image, StatsRegion(image, false, 0, 0, 0, 0));
    EXPECT_EQ(m.MinX, 3);
    EXPECT_EQ(m.MinY, 0);
    EXPECT_EQ(m.MaxX, 1);
    EXPECT_EQ(m.MaxY, 2);
}
