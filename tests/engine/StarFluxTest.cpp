// Aperture fluxes against the source extraction library's sums over the same pixels on its
// background-subtracted frame: the aperture sum less a robust sky from the annulus.
#include "engine/StarDetect.h"
#include "engine/StarPhotometry.h"
#include "tests/engine/RealisticSky.h"
#include "tests/engine/SepReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <vector>

namespace {
struct TFluxRatios {
    double Median = 0, Scatter = 0;
    int Count = 0;
};

double MedianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Ours over the library's for the stars of S/N >= 50, measured with R1 R2 R3 as given; the
// scatter is the robust standard deviation of the ratios.
TFluxRatios CompareFluxes(const TQImage& image, int r1, int r2, int r3) {
    const TSepFrame sep(image);
    TStarList found;
    FindStars(image, found, 500, kNotGiven, 12, 20, kNotGiven, kNotGiven, r1, r2, r3, true);
    std::vector<double> ratios, localRatios;
    for (int i = 0; i < found.Count(); ++i) {
        TStarItem star = found[i];
        MeasureStar(image, star, true, true, 0, 3.5f);
        const TStarAperture ap = StarAperture(star);
        const double truth = sep.PixelSum(ap.Cx, ap.Cy, ap.Radius);
        const double area = std::numbers::pi * ap.Radius * ap.Radius;
        if (!(truth > 50 * sep.GlobalRms() * std::sqrt(area))) continue;
        ratios.push_back(star.Adu / truth);
        const double local = sep.PixelSumLessAnnulus(ap.Cx, ap.Cy, ap.Radius, ap.InnerRadius, ap.OuterRadius);
        localRatios.push_back(star.Adu / local);
    }
    TFluxRatios r;
    r.Count = static_cast<int>(ratios.size());
    r.Median = MedianOf(ratios);
    std::vector<double> deviations;
    for (const double x : ratios) deviations.push_back(std::fabs(x - r.Median));
    r.Scatter = 1.4826 * MedianOf(deviations);
    std::printf("median ratio to the library's sum less its annulus mean: %.4f\n", MedianOf(localRatios));
    return r;
}

void FieldStars(TRealisticSky& sky, bool nebula) {
    sky.AddSky(800, 0.1, -0.05);
    if (nebula) sky.AddNebula(500, 480, 300, 1500);
    for (int i = 0; i < 500; ++i)
        sky.AddStar({15 + 994 * sky.Uniform(), 15 + 994 * sky.Uniform(), 2000 * std::pow(300.0, sky.Uniform()),
                     3 + 2.5 * sky.Uniform()});
    sky.AddNoise(8, nebula ? 5 : 0);
    sky.Render();
}

struct TFluxCase {
    bool Nebula;
    int R1, R2, R3;
    friend void PrintTo(const TFluxCase& c, std::ostream* os) {
        *os << (c.Nebula ? "nebula" : "clean") << " R " << c.R1 << " " << c.R2 << " " << c.R3;
    }
};

class StarFlux : public ::testing::TestWithParam<TFluxCase> {};

TEST_P(StarFlux, MedianRatioAndScatterAgainstTheLibrary) {
    const TFluxCase c = GetParam();
    TRealisticSky sky(1024, 1024, c.Nebula ? 51 : 52);
    FieldStars(sky, c.Nebula);
    const TFluxRatios r = CompareFluxes(sky.image, c.R1, c.R2, c.R3);
    std::printf("%s, R %d %d %d: %d stars, median ratio %.4f, scatter %.4f\n", c.Nebula ? "nebula" : "clean", c.R1,
                c.R2, c.R3, r.Count, r.Median, r.Scatter);
    EXPECT_GE(r.Count, 40);
    EXPECT_NEAR(r.Median, 1, 0.01);
    EXPECT_LE(r.Scatter, 0.03);
}

// With a gap of one pixel the annulus holds the stars' wings (some 16 % of the light of these
// Moffat stars lies between 4.6 and 9.75 pixels), which lift its median or clipped mean by 3 % of
// the flux: the annulus sky must see through them, as it must through the nebula's rim.
INSTANTIATE_TEST_SUITE_P(Fields, StarFlux,
                         ::testing::Values(TFluxCase{false, 7, 1, 10}, TFluxCase{true, 7, 1, 10},
                                           TFluxCase{false, 11, 3, 12}, TFluxCase{true, 11, 3, 12}));
} // namespace
