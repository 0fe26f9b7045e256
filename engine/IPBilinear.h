#pragma once
// The bilinear read of TBWImage::GetBilinear inline, for resampling loops that read once per
// pixel: the same neighbours, weights and result bit for bit, with the half-to-even rounding of
// the neighbour done without a library call. Border and far positions go to GetBilinear itself.
#include "core/ImaBW.h"

[[gnu::always_inline]] inline float BilinearAt(const TBWImage& plane, double x, double y) {
    const double tx = x + 0.5, ty = y + 0.5;
    // Inside the plane both lie well within the int range; NaN fails the test too.
    if (!(tx > 0.5 && ty > 0.5 && tx < plane.Width() - 0.5 && ty < plane.Height() - 0.5)) return plane.GetBilinear(x, y);
    auto roundHalfEven = [](double t) {
        int i = static_cast<int>(t); // t > 0: truncation is the floor
        const double rest = t - i;
        if (rest > 0.5 || (rest == 0.5 && (i & 1))) ++i;
        return i;
    };
    const int cx = roundHalfEven(tx), cy = roundHalfEven(ty);
    if (cx < 1 || cy < 1 || cx >= plane.Width() || cy >= plane.Height()) return plane.GetBilinear(x, y);
    const double fx = 1 + x - cx;
    const double fy = 1 + y - cy;
    const float* upper = plane.PixelAddr(cx, cy);
    const float* lower = upper - plane.Width();
    return static_cast<float>((1 - fx) * (1 - fy) * lower[-1] + fx * (1 - fy) * lower[0] + (1 - fx) * fy * upper[-1] +
                              fx * fy * upper[0]);
}
