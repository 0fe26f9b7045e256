#include "engine/IPLanczos.h"

#include "core/ImaColor.h"
#include "engine/IPTransform.h"
#include "tests/engine/StarField.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The star about the middle of a 48 x 48 plane, away from the bands a move leaves uncovered.
constexpr int kFrom = 10, kTo = 38;

// The FWHM of the one star of a plane from its second moments above the sky, as of a Gaussian.
double MomentFwhm(const TBWImage& plane, double sky) {
    double s = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
    for (int y = kFrom; y < kTo; ++y)
        for (int x = kFrom; x < kTo; ++x) {
            const double v = plane.GetPixel(x, y) - sky;
            s += v;
            sx += v * x;
            sy += v * y;
            sxx += v * x * x;
            syy += v * y * y;
        }
    const double mx = sx / s, my = sy / s;
    const double variance = (sxx / s - mx * mx + syy / s - my * my) / 2;
    return 2.3548200450309493 * std::sqrt(variance);
}

// A star of FWHM 2.5 (the sharp end of what cameras give), moved by a fraction of a pixel: the
// Lanczos move keeps its width where the bilinear one broadens it, and both keep its light.
TEST(Lanczos, FractionalMovesKeepStarsSharp) {
    for (const auto& [dx, dy] : {std::pair{0.5, 0.5}, std::pair{0.3, -0.4}, std::pair{-1.5, 0.25}}) {
        SCOPED_TRACE(dx * 100 + dy);
        TStarField moved(48, 48, 100, 0, 1);
        moved.AddStar({24.2 + dx, 23.7 + dy, 5000, 2.5, 2.5});
        const double truth = MomentFwhm(moved.Render().Plane1(), 100);
        TStarField field(48, 48, 100, 0, 1);
        field.AddStar({24.2, 23.7, 5000, 2.5, 2.5});
        TQImage lanczos, bilinear;
        field.Render().CopyTo(lanczos);
        field.image.CopyTo(bilinear);
        ShiftLanczos(lanczos, false, static_cast<float>(dx), static_cast<float>(dy));
        ShiftFast(bilinear, false, false, static_cast<float>(dx), static_cast<float>(dy));
        const double lanczosFwhm = MomentFwhm(lanczos.Plane1(), 100);
        const double bilinearFwhm = MomentFwhm(bilinear.Plane1(), 100);
        EXPECT_NEAR(lanczosFwhm / truth, 1, 0.01);
        if (std::fabs(dx - std::round(dx)) > 0.2) {
            EXPECT_GT(bilinearFwhm / truth, 1.03);
        }
        double light = 0;
        for (int y = kFrom; y < kTo; ++y)
            for (int x = kFrom; x < kTo; ++x) light += lanczos.Plane1().GetPixel(x, y) - 100;
        EXPECT_NEAR(light / 5000, 1, 0.005);
    }
}

// Whole-pixel moves copy pixels; the identity transform changes nothing.
TEST(Lanczos, WholePixelsAndIdentityKeepValues) {
    TStarField field(40, 30, 1000, 20, 7);
    field.AddStar({15.3, 12.8, 30000, 3, 3});
    TQImage source;
    field.Render().CopyTo(source);
    TQImage shifted;
    source.CopyTo(shifted);
    ShiftLanczos(shifted, false, 3, -2);
    for (int y = 2; y < 28; ++y)
        for (int x = 3; x < 40; ++x)
            ASSERT_NEAR(shifted.Plane1().GetPixel(x, y), source.Plane1().GetPixel(x - 3, y + 2), 1e-3) << x << "," << y;
    TQImage same;
    source.CopyTo(same);
    RotoTranScaleLanczos(same, source, false, 0, 0, 0, 1);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_NEAR(same.Plane1().GetPixel(x, y), source.Plane1().GetPixel(x, y), 1e-3);
    // Beyond half a pixel outside, the plane's outside value.
    EXPECT_EQ(LanczosAt(source.Plane1(), -0.6, 5), source.Plane1().OutsideValue());
}

} // namespace
