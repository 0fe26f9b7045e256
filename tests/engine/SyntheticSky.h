#pragma once
// A synthetic sky for the plate-matching tests and benchmark: a random star list about a field
// centre, the "PlateSolve.db" made from it, and an image of the field rendered through a known
// tangent-plane solution (tangent point at the image centre, x growing west, y north).
#include "core/ImaColor.h"
#include "core/LibNumeric.h"
#include "engine/Astrometry.h"
#include "engine/PlateSolveDbWriter.h"
#include "tests/engine/StarField.h"

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

struct TSkyField {
    int Width = 1200;
    int Height = 800;
    double Ra = 120.0;
    double Dec = 35.0;
    double Scale = 3.0;     // arc-seconds a pixel
    double Rotation = 25.0; // degrees
    double FieldWidth() const { return Width * Scale / 3600; }
};

// Stars of magnitude 8 to 13.5 on a patch of 7 x 7 degrees of the tangent plane about the centre,
// 45 a square degree; across 0h and about a pole as anywhere else.
inline std::vector<TPlateSolveSource> RandomSky(const TSkyField& f, uint32_t seed) {
    std::mt19937 generator(seed);
    auto uniform = [&generator] { return generator() / 4294967296.0; };
    std::vector<TPlateSolveSource> stars;
    const double degree = kDegree;
    const double sinDec0 = std::sin(f.Dec * degree), cosDec0 = std::cos(f.Dec * degree);
    for (int i = 0; i < 45 * 49; ++i) {
        const double xi = (-3.5 + 7 * uniform()) * degree, eta = (-3.5 + 7 * uniform()) * degree;
        const double across = cosDec0 - eta * sinDec0;
        const double ra = std::fmod(f.Ra + std::atan2(xi, across) / degree + 360, 360);
        const double dec = std::atan2(sinDec0 + eta * cosDec0, std::hypot(xi, across)) / degree;
        // More faint stars than bright ones, as on the sky.
        const double mag = 13.5 - 5.5 * std::pow(uniform(), 2.5);
        stars.push_back({ra, dec, mag});
    }
    return stars;
}

inline void SetTrueSolution(const TSkyField& f, TPlateSolution& solution) {
    const double s = f.Scale / 3600, r = f.Rotation * kDegree;
    SetSolutionFromCD(solution, f.Width / 2.0 + 1, f.Height / 2.0 + 1, -s * std::cos(r), -s * std::sin(r),
                      -s * std::sin(r), s * std::cos(r), f.Ra, f.Dec);
}

// The image of the field: each star at its pixel through the true solution, flux from its
// magnitude, FWHM 3 pixels, on a sky of 1000 with noise 10.
inline std::unique_ptr<TStarField> RenderSky(const TSkyField& f, const std::vector<TPlateSolveSource>& stars) {
    auto field = std::make_unique<TStarField>(f.Width, f.Height, 1000, 10, 7);
    TQImage& probe = field->image;
    SetTrueSolution(f, probe.Solution);
    probe.AstroValid = true;
    for (const TPlateSolveSource& s : stars) {
        double x = 0, y = 0;
        probe.SkyToPixel(s.Ra, s.Dec, x, y);
        if (x < -10 || y < -10 || x > f.Width + 10 || y > f.Height + 10) continue;
        field->AddStar({x, y, 2e6 * std::pow(10, -0.4 * (s.Mag - 8)), 3, 3});
    }
    probe.AstroValid = false;
    field->Render();
    return field;
}
