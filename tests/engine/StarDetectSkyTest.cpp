// Star detection on frames that look like real sky (a nebula, plate grain, a crowded cluster, a
// gradient) and on a real 2MASS frame, against the injected stars and the source extraction library:
// few objects that are no star, and the bright stars all found.
#include "core/ImaFits.h"
#include "engine/StarBatch.h"
#include "engine/StarDetect.h"
#include "engine/StarPhotometry.h"
#include "tests/engine/FindStarsCommand.h"
#include "tests/engine/RealisticSky.h"
#include "tests/engine/SepReference.h"
#include "tests/engine/StarField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
template <class Points> bool AnyWithin(const Points& points, double x, double y, double radius) {
    return std::any_of(points.begin(), points.end(),
                       [&](const auto& p) { return std::hypot(p.X - x, p.Y - y) <= radius; });
}

struct TDetectionScore {
    int Listed = 0, Significant = 0, FalseSignificant = 0, BrightFound = 0, Bright = 0;
};

// Listed stars of S/N >= 10 that no true star lies within 1.5 pixels of, and of the brightest
// true stars those a listed star lies within 1.5 pixels of.
template <class Truth> TDetectionScore Score(const TStarList& list, const Truth& truth, std::vector<double> fluxes, int bright) {
    TDetectionScore score;
    score.Listed = list.Count();
    for (int i = 0; i < list.Count(); ++i) {
        if (list[i].SN < 10) continue;
        ++score.Significant;
        if (!AnyWithin(truth, list[i].Xc, list[i].Yc, 1.5)) ++score.FalseSignificant;
    }
    std::sort(fluxes.begin(), fluxes.end(), std::greater<>());
    const double limit = fluxes[static_cast<std::size_t>(std::min<int>(bright, static_cast<int>(fluxes.size())) - 1)];
    for (const auto& t : truth) {
        if (t.Flux < limit) continue;
        ++score.Bright;
        for (int i = 0; i < list.Count(); ++i)
            if (std::hypot(list[i].Xc - t.X, list[i].Yc - t.Y) <= 1.5) {
                ++score.BrightFound;
                break;
            }
    }
    return score;
}

void Report(const char* what, const TDetectionScore& s) {
    std::printf("%s: %d listed, %d of S/N >= 10 of which %d false (%.1f %%), %d of the %d brightest found\n", what,
                s.Listed, s.Significant, s.FalseSignificant, 100.0 * s.FalseSignificant / std::max(1, s.Significant),
                s.BrightFound, s.Bright);
}

// A nebula with a bright rim, plate grain that grows with the density (coarse over the nebula),
// photon noise, a gradient and a crowded cluster beside a sparse field.
void NebulaAndCluster(TRealisticSky& sky) {
    sky.AddSky(800, 0.2, -0.1);
    sky.AddNebula(600, 550, 260, 1200);
    for (int i = 0; i < 1400; ++i) {
        const bool cluster = i % 3 == 0;
        const double angle = 2 * std::numbers::pi * sky.Uniform();
        const double r = cluster ? 110 * std::sqrt(sky.Uniform()) : 0;
        const double x = cluster ? 300 + r * std::cos(angle) : 10 + 1004 * sky.Uniform();
        const double y = cluster ? 330 + r * std::sin(angle) : 10 + 1004 * sky.Uniform();
        // Many more faint stars than bright ones.
        const double flux = 400 * std::pow(1000.0, std::pow(sky.Uniform(), 1.6));
        sky.AddStar({x, y, flux, 3 + 2 * sky.Uniform()});
    }
    sky.AddDensityGrain(900, 0.08);
    sky.AddPhotonNoise(1.5);
    sky.AddNoise(4, 6);
    sky.Render();
}

TEST(StarDetectSky, ANebulaGrainAndCrowdingGiveFewFalseStarsAndTheBrightStarsAllFound) {
    TRealisticSky sky(1024, 1024, 31);
    NebulaAndCluster(sky);
    std::vector<double> fluxes;
    for (const TMoffatStar& s : sky.stars) fluxes.push_back(s.Flux);
    const auto measured = FindAndMeasureStars(sky.image, 1000);
    const TDetectionScore score = Score(*measured, sky.stars, fluxes, 200);
    Report("nebula frame", score);
    EXPECT_GE(score.Significant, 300);
    EXPECT_LE(score.FalseSignificant, score.Significant / 20);
    EXPECT_GE(score.BrightFound, score.Bright * 9 / 10);
}

// The same frame through the Find stars command with its defaults, which asks for S/N 1.5 only.
TEST(StarDetectSky, OnANebulaTheCommandsStarsOfSignalToNoiseTenAreStars) {
    TRealisticSky sky(1024, 1024, 31);
    NebulaAndCluster(sky);
    std::vector<double> fluxes;
    for (const TMoffatStar& s : sky.stars) fluxes.push_back(s.Flux);
    TStarList listed;
    FindAsTheCommandDoes(sky.image, listed, 1000);
    const TDetectionScore score = Score(listed, sky.stars, fluxes, 200);
    Report("nebula frame, the command", score);
    EXPECT_GE(score.Significant, 300);
    EXPECT_LE(score.FalseSignificant, score.Significant / 20);
    EXPECT_GE(score.BrightFound, score.Bright * 9 / 10);
}

// The benchmark's field: 2000 stars over 4096 x 4096 pixels; asked for 2000 the search lists about
// as many as the library finds, nearly all of them injected stars.
TEST(StarDetectSky, AFieldOfTwoThousandStarsGivesAboutAsManyAsTheLibraryFinds) {
    TStarField field(4096, 4096, 1000, 10, 81);
    std::mt19937 generator(82);
    auto uniform = [&generator] { return generator() / 4294967296.0; };
    for (int i = 0; i < 2000; ++i) {
        const double fwhm = 3 + 2 * uniform();
        field.AddStar({20 + 4056 * uniform(), 20 + 4056 * uniform(), 3000 * std::pow(100.0, uniform()), fwhm, fwhm});
    }
    const TQImage& image = field.Render();
    const std::size_t sep = TSepFrame(image).Extract().size();
    TStarList list;
    FindStars(image, list, 2000, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven,
              kNotGiven, true);
    int noStar = 0;
    for (int i = 0; i < list.Count(); ++i)
        if (!AnyWithin(field.stars, list[i].Xc, list[i].Yc, 1.5)) ++noStar;
    std::printf("2000-star field: %d listed, %d no star; the library finds %zu\n", list.Count(), noStar, sep);
    EXPECT_NEAR(list.Count(), static_cast<double>(sep), 0.03 * static_cast<double>(sep));
    EXPECT_LE(noStar, list.Count() / 50);
}

// A star at least about a pixel wide: its brightest side neighbour holds 15 % of its peak above
// the background. The frame's one-pixel spikes, which the library also lists, are no stars.
bool WideEnough(const TQImage& image, const TSepSource& s) {
    const double centre = image.GetLuminance(s.XPeak, s.YPeak);
    const double background = centre - s.Peak;
    const double side = std::max({image.GetLuminance(s.XPeak - 1, s.YPeak), image.GetLuminance(s.XPeak + 1, s.YPeak),
                                  image.GetLuminance(s.XPeak, s.YPeak - 1), image.GetLuminance(s.XPeak, s.YPeak + 1)});
    return side - background >= 0.15 * s.Peak;
}

// A crowded real frame towards the Galactic centre: the library's sources are the truth, ranked
// by their peaks (its largest fluxes are patches of unresolved light, not stars). Where the
// library keeps close stars as one blend, its barycentre lies between them: a star is taken at
// the blend's peak pixel too.
TEST(StarDetectSky, ARealCrowdedFrameAgreesWithTheLibrary) {
    TQImage image;
    LoadFitsFile(image, VELMORIX_TEST_DATA "/stars/gc_2mass_j_cut.fits");
    ASSERT_EQ(image.GetWidth(), 300);
    const std::vector<TSepSource> sources = TSepFrame(image, 32).Extract(1.5, 5);
    ASSERT_GE(sources.size(), 500u);
    std::vector<TSepSource> anywhere, stars;
    std::vector<double> peaks;
    for (TSepSource s : sources) {
        anywhere.push_back(s);
        s.X = s.XPeak;
        s.Y = s.YPeak;
        anywhere.push_back(s);
        if (!WideEnough(image, s)) continue;
        s.Flux = s.Peak;
        stars.push_back(s);
        peaks.push_back(s.Peak);
    }
    // Its stars are barely a pixel wide; the search takes them at its default widths.
    TStarList measured;
    FindStars(image, measured, 1000, kNotGiven, kNotGiven, 12, kNotGiven, 3.5, kNotGiven, kNotGiven, kNotGiven, true);
    for (int i = 0; i < measured.Count(); ++i) MeasureStar(image, measured[i], true, true, 0, 3.5f);
    const TDetectionScore falseShare = Score(measured, anywhere, peaks, 1);
    const TDetectionScore brightest = Score(measured, stars, peaks, 200);
    Report("2MASS J frame, false", falseShare);
    Report("2MASS J frame, brightest", brightest);
    EXPECT_GE(falseShare.Significant, 150);
    EXPECT_LE(falseShare.FalseSignificant, falseShare.Significant / 20);
    EXPECT_GE(brightest.BrightFound, brightest.Bright * 9 / 10);
}
} // namespace
