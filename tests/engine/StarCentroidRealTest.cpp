// Star centres on a real sky image against the windowed positions SExtractor gives in its
// catalogue of it: blends, extended sources and stars at the edge included.
#include "core/ImaColor.h"
#include "core/ImaReaders.h"
#include "engine/StarDetect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
struct TWindowedSource {
    double X, Y; // XWIN_IMAGE, YWIN_IMAGE, 0-based
};

std::vector<TWindowedSource> ReadWindowedPositions(const std::string& path) {
    std::vector<TWindowedSource> sources;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        double v[5] = {};
        for (double& value : v) fields >> value;
        sources.push_back({v[3] - 1, v[4] - 1});
    }
    return sources;
}

class StarCentroidReal : public ::testing::TestWithParam<int> {};

// Each found star against the catalogue source nearest it within 3 pixels. Before the window
// started again from the peak, the second of two stars 5 pixels apart took the centre between
// them (1.9 pixels off), and a faint blob's noise spike held a window too narrow to leave it.
TEST_P(StarCentroidReal, FoundStarsLieOnTheCatalogueWindowedPositions) {
    TQImage image;
    LoadImageFile(VELMORIX_TEST_DATA "/fits/sep-image.fits", nullptr, image);
    ASSERT_EQ(image.GetWidth(), 256);
    const auto catalogue = ReadWindowedPositions(VELMORIX_TEST_DATA "/fits/sep-image.cat");
    ASSERT_EQ(catalogue.size(), 65u);
    TStarList list;
    FindStars(image, list, 100, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, GetParam(), kNotGiven,
              kNotGiven, true);
    std::vector<double> errors;
    for (int i = 0; i < list.Count(); ++i) {
        double nearest = 3;
        for (const TWindowedSource& s : catalogue) nearest = std::min(nearest, std::hypot(s.X - list[i].Xc, s.Y - list[i].Yc));
        if (nearest < 3) errors.push_back(nearest);
    }
    ASSERT_GE(errors.size(), 50u);
    std::sort(errors.begin(), errors.end());
    const double median = errors[errors.size() / 2];
    const double p95 = errors[static_cast<std::size_t>(0.95 * static_cast<double>(errors.size()))];
    std::printf("R1 %d: %zu stars, median %.3f px, 95th percentile %.3f px\n", GetParam(), errors.size(), median, p95);
    EXPECT_LE(median, 0.15);
    EXPECT_LE(p95, 0.6);
}

INSTANTIATE_TEST_SUITE_P(Apertures, StarCentroidReal, ::testing::Values(kNotGiven, 9));
} // namespace
