// Alignment on faint frames: five 5-second frames of a globular cluster from a small telescope,
// 10 to 25 stars 10 to 12 pixels wide whose peaks rise 22 to 34 ADU (a few more) over a noise of
// 22 ADU, fixed hot pixels, shifts of 11 to 46 pixels. Each frame is aligned to 0.5 pixel by its
// star pattern, or refused.
#include "engine/ImageShift.h"
#include "engine/StarDetect.h"
#include "tests/engine/RealisticSky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
struct TShift {
    double Dx, Dy;
};
const TShift kShifts[5] = {{0, 0}, {11.3, -4.7}, {-23.6, 15.2}, {34.6, -3.2}, {-12.4, -46.0}};

// Star k of the cluster in frame f: the same sky moved by the frame's shift.
std::unique_ptr<TRealisticSky> FaintFrame(int f, int stars) {
    auto frame = std::make_unique<TRealisticSky>(900, 700, 1000 + static_cast<uint32_t>(f));
    TRealisticSky layout(900, 700, 77); // the same stars in every frame
    frame->AddSky(400, 0.03, 0.02);
    frame->AddGlow(450 + kShifts[f].Dx, 350 + kShifts[f].Dy, 90, 25); // the cluster's unresolved light
    for (int k = 0; k < stars; ++k) {
        const double x = 120 + 660 * layout.Uniform(), y = 100 + 500 * layout.Uniform();
        const double fwhm = 10 + 2 * layout.Uniform();
        const double peak = k < 4 ? 60 + 40 * layout.Uniform() : 22 + 12 * layout.Uniform();
        // Moffat (beta 3) flux of that peak: pi alpha^2 / 2 times the peak.
        const double alpha = fwhm / (2 * std::sqrt(std::cbrt(2.0) - 1));
        frame->AddStar({x + kShifts[f].Dx, y + kShifts[f].Dy, peak * std::numbers::pi * alpha * alpha / 2, fwhm});
    }
    frame->AddNoise(22);
    frame->Render();
    TRealisticSky hot(900, 700, 99); // the sensor's hot pixels stay where they are
    for (int i = 0; i < 40; ++i)
        frame->image.SetPixel(static_cast<int>(900 * hot.Uniform()), static_cast<int>(700 * hot.Uniform()),
                              static_cast<float>(900 + 3000 * hot.Uniform()));
    return frame;
}

class FaintAlignment : public ::testing::TestWithParam<int> {};

TEST_P(FaintAlignment, EveryFrameIsAlignedToHalfAPixelOrRefused) {
    const int stars = GetParam();
    const auto reference = FaintFrame(0, stars);
    const auto target = FindBrightestStars(reference->image, 30);
    EXPECT_GE(target->Count(), stars * 8 / 10);
    int aligned = 0;
    for (int f = 1; f < 5; ++f) {
        const auto frame = FaintFrame(f, stars);
        const auto found = FindBrightestStars(frame->image, 30);
        double tx = 0, ty = 0, a = 0, b = 0;
        const bool ok = PatternShift(*found, *target, 900, 700, 30, 5, false, 2, tx, ty, a, b);
        const double dx = -tx, dy = -ty;
        std::printf("%d stars, frame %d: %d found, %s shift %+.2f %+.2f (true %+.2f %+.2f)\n", stars, f,
                    found->Count(), ok ? "aligned" : "refused", dx, dy, kShifts[f].Dx, kShifts[f].Dy);
        if (!ok) continue;
        ++aligned;
        EXPECT_NEAR(dx, kShifts[f].Dx, 0.5) << "frame " << f;
        EXPECT_NEAR(dy, kShifts[f].Dy, 0.5) << "frame " << f;
    }
    EXPECT_GE(aligned, 3);
}

INSTANTIATE_TEST_SUITE_P(StarCounts, FaintAlignment, ::testing::Values(12, 18, 25));
} // namespace
