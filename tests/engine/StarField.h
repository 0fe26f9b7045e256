#pragma once
// Synthetic star fields for the star tests and benchmarks: Gaussian stars integrated over each
// pixel (so the pixels of a star sum to its flux) on a flat sky with Gaussian noise from a fixed
// seed, pixel values rounded as a camera would give them.
#include "core/ImaColor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

struct TFieldStar {
    double X;
    double Y;
    double Flux;
    double FwhmX;
    double FwhmY;
};

// The star's share of pixel (px, py), which covers px - 0.5 .. px + 0.5.
inline double StarPixelFlux(const TFieldStar& s, int px, int py) {
    constexpr double kSigmaPerFwhm = 0.42466090014400953; // 1 / (2 sqrt(2 ln 2))
    const double ax = 1 / (s.FwhmX * kSigmaPerFwhm * std::sqrt(2.0));
    const double ay = 1 / (s.FwhmY * kSigmaPerFwhm * std::sqrt(2.0));
    const double fx = 0.5 * (std::erf((px + 0.5 - s.X) * ax) - std::erf((px - 0.5 - s.X) * ax));
    const double fy = 0.5 * (std::erf((py + 0.5 - s.Y) * ay) - std::erf((py - 0.5 - s.Y) * ay));
    return s.Flux * fx * fy;
}

class TStarField {
public:
    TStarField(int width, int height, double sky, double noise, uint32_t seed) : sky_(sky) {
        image.Allocate(width, height, false);
        values_.assign(static_cast<std::size_t>(width) * height, sky);
        std::mt19937 generator(seed);
        // Box-Muller on the raw generator, so the field is the same with every standard library.
        for (std::size_t i = 0; i + 1 < values_.size(); i += 2) {
            const double u1 = (generator() + 1.0) / 4294967297.0;
            const double u2 = generator() / 4294967296.0;
            const double r = noise * std::sqrt(-2 * std::log(u1));
            values_[i] += r * std::cos(2 * std::numbers::pi * u2);
            values_[i + 1] += r * std::sin(2 * std::numbers::pi * u2);
        }
    }

    void AddStar(const TFieldStar& s) {
        stars.push_back(s);
        const double reach = 4 * std::fmax(s.FwhmX, s.FwhmY) + 2;
        const int w = image.GetWidth(), h = image.GetHeight();
        for (int py = std::max(0, int(s.Y - reach)); py <= std::min(h - 1, int(s.Y + reach)); ++py)
            for (int px = std::max(0, int(s.X - reach)); px <= std::min(w - 1, int(s.X + reach)); ++px)
                values_[Index(px, py)] += StarPixelFlux(s, px, py);
    }

    // Writes the pixels, rounded and held at most at ceiling (a saturated camera).
    TQImage& Render(double ceiling = 1e30) {
        float* data = image.Plane1().Data();
        for (std::size_t i = 0; i < values_.size(); ++i) data[i] = static_cast<float>(std::nearbyint(std::fmin(values_[i], ceiling)));
        return image;
    }

    // Flux of all injected stars in the pixels within radius of (cx, cy).
    double InjectedFlux(double cx, double cy, double radius) const {
        double sum = 0;
        for (int py = int(cy - radius) - 1; py <= int(cy + radius) + 1; ++py)
            for (int px = int(cx - radius) - 1; px <= int(cx + radius) + 1; ++px)
                if (std::hypot(px - cx, py - cy) <= radius)
                    for (const TFieldStar& s : stars) sum += StarPixelFlux(s, px, py);
        return sum;
    }

    double Sky() const { return sky_; }

    TQImage image;
    std::vector<TFieldStar> stars;

private:
    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * image.GetWidth() + x; }
    std::vector<double> values_;
    double sky_;
};

// Stars on a grid with a spacing of cell pixels, at sub-pixel offsets and FWHM 3 to 5 drawn from
// the seed, fluxes from fluxLow to fluxHigh on a logarithmic scale.
inline void AddStarGrid(TStarField& field, int cell, double fluxLow, double fluxHigh, uint32_t seed) {
    std::mt19937 generator(seed);
    auto uniform = [&generator] { return generator() / 4294967296.0; };
    const int w = field.image.GetWidth(), h = field.image.GetHeight();
    for (int y = cell / 2; y + cell / 2 <= h; y += cell)
        for (int x = cell / 2; x + cell / 2 <= w; x += cell) {
            const double fwhm = 3 + 2 * uniform();
            const double flux = fluxLow * std::pow(fluxHigh / fluxLow, uniform());
            field.AddStar({x + uniform() - 0.5, y + uniform() - 0.5, flux, fwhm, fwhm});
        }
}
