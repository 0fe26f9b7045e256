// Star centres against the source extraction library's windowed centres on Moffat stars of every
// width: the centre must follow the star, not its brightest pixel.
#include "engine/StarDetect.h"
#include "engine/StarPhotometry.h"
#include "tests/engine/RealisticSky.h"
#include "tests/engine/SepReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <ostream>
#include <vector>

namespace {
// A grid of isolated stars of one width at random sub-pixel positions, S/N 60 to 600, over a sky
// with a gradient.
void GridOfStars(TRealisticSky& sky, double fwhm) {
    sky.AddSky(1000, 0.05, -0.03);
    const double spacing = std::max(40.0, 8 * fwhm);
    const double noise = 10;
    for (double y = spacing; y < 800 - spacing / 2; y += spacing)
        for (double x = spacing; x < 800 - spacing / 2; x += spacing) {
            // S/N of a sky-limited star within its FWHM: flux / (noise * sqrt(area)).
            const double sn = 60 * std::pow(10.0, sky.Uniform());
            const double flux = sn * noise * std::sqrt(std::numbers::pi * fwhm * fwhm) / 0.5;
            sky.AddStar({x + sky.Uniform() - 0.5, y + sky.Uniform() - 0.5, flux, fwhm * (0.95 + 0.1 * sky.Uniform())});
        }
    sky.AddNoise(noise);
    sky.Render();
}

struct TCentreErrors {
    double Rms = 0;
    double Lean = 0; // mean error along the direction from the true centre to the brightest pixel
    int Count = 0;
};

template <class Centre> TCentreErrors CompareWithSep(const TRealisticSky& sky, const Centre& centreOf) {
    const TSepFrame sep(sky.image);
    double sum2 = 0, lean = 0;
    int n = 0;
    for (const TMoffatStar& s : sky.stars) {
        double xw = 0, yw = 0, x = 0, y = 0;
        if (!sep.Windowed(s.X, s.Y, xw, yw) || !centreOf(s, x, y)) continue;
        sum2 += (x - xw) * (x - xw) + (y - yw) * (y - yw);
        const double px = std::nearbyint(s.X) - s.X, py = std::nearbyint(s.Y) - s.Y;
        const double length = std::hypot(px, py);
        if (length > 0.2) lean += ((x - xw) * px + (y - yw) * py) / length;
        ++n;
    }
    TCentreErrors e;
    e.Count = n;
    if (n > 0) {
        e.Rms = std::sqrt(sum2 / n);
        e.Lean = lean / n;
    }
    return e;
}

// The listed star nearest (x, y) within 2 pixels.
const TStarItem* Nearest(const TStarList& list, double x, double y) {
    const TStarItem* best = nullptr;
    double bestDistance = 2;
    for (int i = 0; i < list.Count(); ++i) {
        const double d = std::hypot(list[i].Xc - x, list[i].Yc - y);
        if (d < bestDistance) {
            bestDistance = d;
            best = &list[i];
        }
    }
    return best;
}

// The bounds are some 1.5 times what the centroids measure: a window of one pass, of half the
// reach or with a looser slide guard is several times off.
struct TCentroidCase {
    double Fwhm, MaxRms;
    friend void PrintTo(const TCentroidCase& c, std::ostream* os) { *os << "FWHM " << c.Fwhm; }
};

class StarCentroid : public ::testing::TestWithParam<TCentroidCase> {};

TEST_P(StarCentroid, FindStarsAndMeasuredStarsFollowTheWindowedCentre) {
    const double fwhm = GetParam().Fwhm;
    TRealisticSky sky(800, 800, 7 + static_cast<uint32_t>(fwhm * 10));
    GridOfStars(sky, fwhm);
    const int stars = static_cast<int>(sky.stars.size());

    TStarList found;
    FindStars(sky.image, found, stars, kNotGiven, 3 * fwhm + 2, kNotGiven, kNotGiven, kNotGiven, kNotGiven,
              kNotGiven, kNotGiven, true);
    const auto inList = [](const TStarList& list) {
        return [&list](const TMoffatStar& s, double& x, double& y) {
            const TStarItem* star = Nearest(list, s.X, s.Y);
            if (star == nullptr) return false;
            x = star->Xc;
            y = star->Yc;
            return true;
        };
    };
    const TCentreErrors detected = CompareWithSep(sky, inList(found));
    // Measured as the star tools measure a listed star.
    TStarList measured;
    for (int i = 0; i < found.Count(); ++i) {
        TStarItem star = found[i];
        MeasureStar(sky.image, star, true, true, 0, 3.5f);
        measured.Add(star);
    }
    const TCentreErrors photometry = CompareWithSep(sky, inList(measured));
    std::printf("FWHM %4.1f: FindStars rms %.4f lean %+.4f (%d), MeasureStar rms %.4f lean %+.4f (%d)\n", fwhm,
                detected.Rms, detected.Lean, detected.Count, photometry.Rms, photometry.Lean, photometry.Count);
    EXPECT_GE(detected.Count, stars * 9 / 10);
    EXPECT_LE(detected.Rms, GetParam().MaxRms);
    EXPECT_LE(std::fabs(detected.Lean), 0.005);
    EXPECT_GE(photometry.Count, stars * 9 / 10);
    EXPECT_LE(photometry.Rms, GetParam().MaxRms);
    EXPECT_LE(std::fabs(photometry.Lean), 0.005);
}

INSTANTIATE_TEST_SUITE_P(Widths, StarCentroid,
                         ::testing::Values(TCentroidCase{2.0, 0.04}, TCentroidCase{3.0, 0.005},
                                           TCentroidCase{4.0, 0.005}, TCentroidCase{5.0, 0.006},
                                           TCentroidCase{6.5, 0.014}, TCentroidCase{8.0, 0.025},
                                           TCentroidCase{10.0, 0.035}));

// Pairs: a star two widths from a neighbour ten times brighter, and the same star alone on the
// same noise. A window sized by the width walked towards the neighbour, or one that slides, ends
// on the neighbour; the circle alone is pulled a pixel towards it.
void PairsOfStars(TRealisticSky& sky, double fwhm, bool withNeighbours) {
    sky.AddSky(1000, 0.05, -0.03);
    for (double y = 50; y < 760; y += 60)
        for (double x = 50; x < 760; x += 60) {
            const double angle = 2 * std::numbers::pi * sky.Uniform();
            const TMoffatStar star{x + sky.Uniform() - 0.5, y + sky.Uniform() - 0.5, 2000 * fwhm, fwhm};
            sky.AddStar(star);
            if (withNeighbours)
                sky.AddStar({star.X + 2 * fwhm * std::cos(angle), star.Y + 2 * fwhm * std::sin(angle), 10 * star.Flux,
                             fwhm});
        }
    sky.AddNoise(10);
    sky.Render();
}

class StarCentroidBesideANeighbour : public ::testing::TestWithParam<double> {};

TEST_P(StarCentroidBesideANeighbour, AStarBesideABrighterNeighbourKeepsItsCentre) {
    const double fwhm = GetParam();
    const auto seed = 90 + static_cast<uint32_t>(fwhm * 10);
    TRealisticSky pairs(800, 800, seed), alone(800, 800, seed);
    PairsOfStars(pairs, fwhm, true);
    PairsOfStars(alone, fwhm, false);
    const TSepFrame sep(alone.image);
    std::vector<double> errors;
    for (const TMoffatStar& s : alone.stars) {
        double xw = 0, yw = 0;
        if (!sep.Windowed(s.X, s.Y, xw, yw)) continue;
        TStarItem star;
        star.X = static_cast<int32_t>(std::lround(s.X));
        star.Y = static_cast<int32_t>(std::lround(s.Y));
        star.R1 = 7;
        star.R2 = 1;
        star.R3 = 10;
        star.Sky = kNotGiven;
        MeasureStar(pairs.image, star, true, true, 0, 3.5f);
        errors.push_back(std::hypot(star.Xc - xw, star.Yc - yw));
    }
    std::sort(errors.begin(), errors.end());
    ASSERT_GE(errors.size(), alone.stars.size() * 9 / 10);
    std::printf("FWHM %4.1f beside a brighter star: median %.4f, 90 %% %.4f, worst %.4f (%zu)\n", fwhm,
                errors[errors.size() / 2], errors[errors.size() * 9 / 10], errors.back(), errors.size());
    // Measured: median 0.05 px, nine in ten within 0.11 px (the neighbour's light is taken off as
    // its mirror image, which its noise and its sampling leave uneven); before, a pixel or more.
    EXPECT_LE(errors[errors.size() / 2], 0.075);
    EXPECT_LE(errors[errors.size() * 9 / 10], 0.17);
}

INSTANTIATE_TEST_SUITE_P(Widths, StarCentroidBesideANeighbour, ::testing::Values(3.0, 4.0, 5.0));
} // namespace
