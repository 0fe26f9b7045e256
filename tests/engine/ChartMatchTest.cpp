#include "engine/ChartMatch.h"

#include "engine/StarList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <tuple>

TEST(ChartMatch, NextTriangleWalksEveryOrderOfEveryCombination) {
    int i = 0, j = 0, k = 0;
    NextTriangle(4, i, j, k);
    EXPECT_EQ(std::make_tuple(i, j, k), std::make_tuple(0, 1, 2));
    NextTriangle(4, i, j, k);
    EXPECT_EQ(std::make_tuple(i, j, k), std::make_tuple(0, 2, 1));
    std::set<std::tuple<int, int, int>> seen = {{0, 1, 2}, {0, 2, 1}};
    int steps = 2;
    for (NextTriangle(4, i, j, k); i + j + k > 0; NextTriangle(4, i, j, k), ++steps) {
        EXPECT_TRUE(seen.insert({i, j, k}).second);
        if (steps == 6) {
            EXPECT_EQ(std::make_tuple(i, j, k), std::make_tuple(0, 1, 3));
        }
    }
    // 4 combinations of three, each in six orders.
    EXPECT_EQ(steps, 24);
    NextTriangle(2, i, j, k);
    EXPECT_EQ(i + j + k, 0);
}

TEST(ChartMatch, AffineFromThreePoints) {
    TAffineMap m;
    EXPECT_TRUE(AffineFromThreePoints({0, 10, 0}, {0, 0, 10}, {5, 25, 5}, {7, 7, 37}, m));
    EXPECT_NEAR(m.A, 2, 1e-12);
    EXPECT_NEAR(m.B, 0, 1e-12);
    EXPECT_NEAR(m.C, 5, 1e-12);
    EXPECT_NEAR(m.D, 0, 1e-12);
    EXPECT_NEAR(m.E, 3, 1e-12);
    EXPECT_NEAR(m.F, 7, 1e-12);
    EXPECT_FALSE(AffineFromThreePoints({0, 10, 20}, {0, 5, 10}, {1, 2, 3}, {4, 5, 7}, m));
}

namespace {
// Image stars and the chart of the same stars turned, scaled and shifted.
void MakeStars(int n, TStarList& image, TStarList& chart) {
    std::mt19937 generator(4);
    auto uniform = [&generator] { return generator() / 4294967296.0; };
    const double c = 0.8 * std::cos(0.6), s = 0.8 * std::sin(0.6);
    for (int i = 0; i < n; ++i) {
        const double x = 20 + 600 * uniform(), y = 20 + 400 * uniform();
        TStarItem star;
        star.Xc = static_cast<float>(x);
        star.Yc = static_cast<float>(y);
        star.FlagA = true;
        image.Add(star);
        chart.AddCatalogStar(c * x - s * y + 100, s * x + c * y + 50, 10 + i, 20 + i);
        chart[chart.Count() - 1].Mag = 8 + 0.1 * i;
    }
}
} // namespace

TEST(ChartMatch, IdentifiesImageStarsWithChartStars) {
    TStarList image, chart;
    MakeStars(12, image, chart);
    ASSERT_TRUE(AutoMatchChartStars(image, chart, 3));
    EXPECT_NEAR(image.A, 0.8 * std::cos(0.6), 1e-2);
    EXPECT_NEAR(image.D, 0.8 * std::sin(0.6), 1e-2);
    for (int i = 0; i < image.Count(); ++i) {
        EXPECT_TRUE(image[i].FlagA && image[i].FlagP && image[i].HasCoords && image[i].HasMag);
        EXPECT_EQ(image[i].Ra, 10 + i);
        EXPECT_EQ(image[i].Dec, 20 + i);
        EXPECT_DOUBLE_EQ(image[i].Mag, 8 + 0.1 * i);
    }
}

TEST(ChartMatch, NeedsMoreThanFourStarsAndEnoughHits) {
    TStarList image, chart;
    MakeStars(4, image, chart);
    EXPECT_FALSE(AutoMatchChartStars(image, chart, 3));
    // Five stars need a score above 4.5: all five must land.
    TStarList image5, chart5;
    MakeStars(5, image5, chart5);
    EXPECT_TRUE(AutoMatchChartStars(image5, chart5, 3));
    chart5[4].X += 30;
    EXPECT_FALSE(AutoMatchChartStars(image5, chart5, 3));
    for (int i = 0; i < image5.Count(); ++i) EXPECT_FALSE(image5[i].FlagA || image5[i].FlagP);
}
