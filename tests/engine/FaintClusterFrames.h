#pragma once
// Five-second frames of a globular cluster from a small telescope, as the star and alignment tests
// take them: 60 stars 10 to 12 pixels wide whose peaks rise 22 to 160 ADU above a sky of 400 with
// a noise of 23, the cluster's unresolved glow, fixed hot pixels; the frames of a series hold the
// same stars moved by 11 to 46 pixels.
#include "tests/engine/RealisticSky.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

struct TFrameShift {
    double Dx, Dy;
};
inline constexpr TFrameShift kFaintSeriesShifts[5] = {{0, 0}, {11.3, -4.7}, {-23.6, 15.2}, {34.6, -3.2}, {-12.4, -46.0}};
inline constexpr int kFaintFrameWidth = 900, kFaintFrameHeight = 700;

// The frame with its own noise from seed, its stars moved by shift.
inline std::unique_ptr<TRealisticSky> FaintClusterFrame(uint32_t seed, TFrameShift shift = {0, 0}) {
    auto frame = std::make_unique<TRealisticSky>(kFaintFrameWidth, kFaintFrameHeight, seed);
    TRealisticSky layout(kFaintFrameWidth, kFaintFrameHeight, 77); // the same stars in every frame
    frame->AddSky(400, 0.03, 0.02);
    frame->AddGlow(450 + shift.Dx, 350 + shift.Dy, 90, 25);
    for (int k = 0; k < 60; ++k) {
        const double x = 40 + 820 * layout.Uniform(), y = 40 + 620 * layout.Uniform();
        const double fwhm = 10 + 2 * layout.Uniform();
        const double peak = 22 * std::pow(160 / 22.0, layout.Uniform());
        // Moffat (beta 3) flux of that peak: pi alpha^2 / 2 times the peak.
        const double alpha = fwhm / (2 * std::sqrt(std::cbrt(2.0) - 1));
        frame->AddStar({x + shift.Dx, y + shift.Dy, peak * std::numbers::pi * alpha * alpha / 2, fwhm});
    }
    frame->AddNoise(23);
    frame->Render();
    TRealisticSky hot(kFaintFrameWidth, kFaintFrameHeight, 99); // the sensor's hot pixels stay where they are
    for (int i = 0; i < 40; ++i)
        frame->image.SetPixel(static_cast<int>(kFaintFrameWidth * hot.Uniform()),
                              static_cast<int>(kFaintFrameHeight * hot.Uniform()),
                              static_cast<float>(900 + 3000 * hot.Uniform()));
    return frame;
}
