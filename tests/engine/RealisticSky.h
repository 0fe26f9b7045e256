#pragma once
// Frames that look like real sky for the star tests: Moffat stars (beta 3) integrated over each
// pixel at sub-pixel positions, a sky with a gradient, a nebula with sharp rims, plate grain
// (noise clumped over 2 x 2 pixels) and Gaussian noise, from a fixed seed.
#include "core/ImaColor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

struct TMoffatStar {
    double X, Y, Flux, Fwhm;
};

class TRealisticSky {
public:
    TRealisticSky(int width, int height, uint32_t seed) : width_(width), height_(height), generator_(seed) {
        values_.assign(static_cast<std::size_t>(width) * height, 0.0);
    }

    double Uniform() { return generator_() / 4294967296.0; }
    double Gaussian() {
        const double u1 = (generator_() + 1.0) / 4294967297.0, u2 = generator_() / 4294967296.0;
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
    }

    void AddSky(double level, double slopeX, double slopeY) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) At(x, y) += level + slopeX * x + slopeY * y;
    }

    // A glowing cloud of the given radius: a soft core plus a bright rim whose edge falls within
    // a few pixels, as the edge of an emission nebula does.
    void AddNebula(double cx, double cy, double radius, double peak) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const double r = std::hypot(x - cx, y - cy);
                const double angle = std::atan2(y - cy, x - cx);
                const double edge = radius * (1 + 0.15 * std::sin(3 * angle) + 0.08 * std::sin(7 * angle));
                const double inside = 1 / (1 + std::exp((r - edge) / 2.5));
                const double rim = std::exp(-0.5 * std::pow((r - 0.85 * edge) / 6, 2));
                At(x, y) += peak * inside * (0.45 + 0.55 * rim) + 0.3 * peak * std::exp(-0.5 * std::pow(r / radius, 2));
            }
    }

    // Smooth light of unresolved stars, as a globular cluster's core gives it.
    void AddGlow(double cx, double cy, double sigma, double peak) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) At(x, y) += peak * std::exp(-0.5 * (std::pow(x - cx, 2) + std::pow(y - cy, 2)) / (sigma * sigma));
    }

    // A Gaussian knot of nebulosity, drawn out to 4 sigma: many of them make structure on the
    // scale of a star's annulus, finer than a background mesh.
    void AddKnot(double cx, double cy, double sigma, double peak) {
        const int reach = static_cast<int>(4 * sigma) + 1;
        for (int y = std::max(0, int(cy) - reach); y <= std::min(height_ - 1, int(cy) + reach); ++y)
            for (int x = std::max(0, int(cx) - reach); x <= std::min(width_ - 1, int(cx) + reach); ++x)
                At(x, y) += peak * std::exp(-0.5 * (std::pow(x - cx, 2) + std::pow(y - cy, 2)) / (sigma * sigma));
    }

    void AddStar(const TMoffatStar& s) {
        stars.push_back(s);
        const double reach = 6 * s.Fwhm + 4;
        for (int py = std::max(0, int(s.Y - reach)); py <= std::min(height_ - 1, int(s.Y + reach)); ++py)
            for (int px = std::max(0, int(s.X - reach)); px <= std::min(width_ - 1, int(s.X + reach)); ++px)
                At(px, py) += StarLight(s, px, py);
    }

    // The light of one star in pixel (px, py), integrated over the pixel.
    static double StarLight(const TMoffatStar& s, int px, int py) {
        constexpr double kBeta = 3;
        const double alpha = s.Fwhm / (2 * std::sqrt(std::pow(2.0, 1 / kBeta) - 1));
        const double norm = (kBeta - 1) / (std::numbers::pi * alpha * alpha);
        const int sub = s.Fwhm < 4 ? 7 : 3;
        double sum = 0;
        for (int j = 0; j < sub; ++j)
            for (int i = 0; i < sub; ++i) {
                const double dx = px - 0.5 + (i + 0.5) / sub - s.X, dy = py - 0.5 + (j + 0.5) / sub - s.Y;
                const double t = 1 + (dx * dx + dy * dy) / (alpha * alpha);
                sum += 1 / (t * t * t);
            }
        return s.Flux * norm * sum / (sub * sub);
    }

    // Gaussian noise of sigma plus plate grain: a further noise of grain shared by 2 x 2 pixels.
    void AddNoise(double sigma, double grain = 0) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) At(x, y) += sigma * Gaussian();
        if (grain <= 0) return;
        for (int y = 0; y + 1 < height_; y += 2)
            for (int x = 0; x + 1 < width_; x += 2) {
                const double g = grain * Gaussian();
                At(x, y) += g;
                At(x + 1, y) += g;
                At(x, y + 1) += g;
                At(x + 1, y + 1) += g;
            }
    }

    // Photon noise: each pixel's value varies by the root of its electrons (value times gain).
    void AddPhotonNoise(double gain) {
        for (double& v : values_) v += std::sqrt(std::max(0.0, v) / gain) * Gaussian();
    }

    // Plate grain that grows with the density: clumps of 2 x 2 pixels varying by share of the
    // light above base, as on a photographic plate over a nebula.
    void AddDensityGrain(double base, double share) {
        for (int y = 0; y + 1 < height_; y += 2)
            for (int x = 0; x + 1 < width_; x += 2) {
                const double g = share * std::max(0.0, At(x, y) - base) * Gaussian();
                At(x, y) += g;
                At(x + 1, y) += g;
                At(x, y + 1) += g;
                At(x + 1, y + 1) += g;
            }
    }

    // The pixels rounded as a camera gives them.
    TQImage& Render() {
        image.Allocate(width_, height_, false);
        float* data = image.Plane1().Data();
        for (std::size_t i = 0; i < values_.size(); ++i) data[i] = static_cast<float>(std::nearbyint(values_[i]));
        image.CalcMinMaxExact();
        image.CalcBackground();
        return image;
    }

    TQImage image;
    std::vector<TMoffatStar> stars;

private:
    double& At(int x, int y) { return values_[static_cast<std::size_t>(y) * width_ + x]; }

    int width_, height_;
    std::mt19937 generator_;
    std::vector<double> values_;
};
