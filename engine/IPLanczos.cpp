/*
 * Resamples planes with a separable six-tap kernel: the image routines loop over the planes,
 * ResamplePlane maps each target pixel back to a source position, and LanczosAt sums the weighted
 * pixels there. Target rows are written in parallel bands while the source is still being read, so
 * the two must be different planes; the in-place shift therefore copies each plane first.
 */
#include "engine/IPLanczos.h"

#include "core/ImaColor.h"
#include "core/LibThreads.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr int kLanczosTaps = 6; // Lanczos-3: three source pixels on either side

// The six weights for the taps floor(s) - 2 .. floor(s) + 3, summing to 1.
void Weights(double s, int& first, double (&w)[kLanczosTaps]) {
    // For s = 9.5, base is 9, first 7 and f 0.5, so taps 7 .. 12 lie at distances 2.5, 1.5, 0.5,
    // -0.5, -1.5 and -2.5.
    const double base = std::floor(s);
    first = static_cast<int>(base) - 2;
    const double f = s - base;
    double sum = 0;
    for (int k = 0; k < kLanczosTaps; ++k) {
        const double d = f + 2 - k; // distance from tap first + k
        double v = 1;
        // At distance 0 the quotient would be 0 / 0; its limit is 1.
        if (d != 0) {
            const double p = std::numbers::pi * d;
            v = std::fabs(d) < 3 ? 3 * std::sin(p) * std::sin(p / 3) / (p * p) : 0;
        }
        w[k] = v;
        sum += v;
    }
    // The raw weights sum only roughly to 1; the division keeps a flat area at its level.
    for (double& v : w) v /= sum;
}

void ResamplePlane(TBWImage& target, const TBWImage& source, float tx, float ty, float b, float a) {
    const int width = target.Width();
    ParallelForBands(target.Height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            float* row = target.PixelAddr(0, y);
            const double rx = double{b} * y + tx, ry = double{a} * y + ty;
            for (int x = 0; x < width; ++x) row[x] = LanczosAt(source, double{a} * x + rx, ry - double{b} * x);
        }
    });
}
} // namespace

float LanczosAt(const TBWImage& plane, double x, double y) {
    const int w = plane.Width(), h = plane.Height();
    // The negated form also sends NaN positions to the outside value, before they reach an integer
    // cast.
    if (!(x > -0.5 && y > -0.5 && x < w - 0.5 && y < h - 0.5)) return plane.OutsideValue();
    int fx = 0, fy = 0;
    double wx[kLanczosTaps], wy[kLanczosTaps];
    Weights(x, fx, wx);
    Weights(y, fy, wy);
    double value = 0;
    for (int j = 0; j < kLanczosTaps; ++j) {
        const float* row = plane.PixelAddr(0, std::clamp(fy + j, 0, h - 1));
        double across = 0;
        // With all six taps inside the row no clamping is needed: for 100 columns, fx from 0 to
        // 94.
        if (fx >= 0 && fx + kLanczosTaps <= w) {
            for (int i = 0; i < kLanczosTaps; ++i) across += wx[i] * row[fx + i];
        } else {
            for (int i = 0; i < kLanczosTaps; ++i) across += wx[i] * row[std::clamp(fx + i, 0, w - 1)];
        }
        value += wy[j] * across;
    }
    return static_cast<float>(value);
}

void RotoTranScaleLanczos(TQImage& target, const TQImage& source, bool moveSolution, float tx, float ty, float b,
                          float a) {
    for (int p = 1; p <= target.PlaneCount(); ++p) {
        const TBWImage* from = source.Plane(p) != nullptr ? source.Plane(p) : &source.Plane1();
        ResamplePlane(*target.Plane(p), *from, tx, ty, b, a);
    }
    if (!moveSolution || !source.AstroValid) return;
    source.CopyPropertiesTo(target, true, true, true);
    target.TransformSolutionCS(tx, ty, b, a);
    target.AstroValid = true;
}

void ShiftLanczos(TQImage& image, bool moveSolution, float dx, float dy) {
    for (int p = 1; p <= image.PlaneCount(); ++p) {
        TBWImage& plane = *image.Plane(p);
        TBWImage copy;
        copy.SetSize(plane.Width(), plane.Height());
        if (!copy.IsAllocated()) return;
        plane.CopyDataTo(copy);
        copy.SetOutsideValue(plane.OutsideValue());
        // With b = 0 and a = 1 pixel x reads x - dx, so the content moves by +dx.
        ResamplePlane(plane, copy, -dx, -dy, 0, 1);
    }
    if (moveSolution && image.AstroValid) image.TransformSolution(0, -dx, -dy);
}
