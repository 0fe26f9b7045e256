/*
 * Spreads a picture over a grid of twice the width and height, one source pixel to a 2 by 2 cell,
 * and shifts it by the doubled offset. The weights add up, call after call, what the four cell
 * positions receive for an offset, and the normalisation then scales the positions to the weakest
 * one.
 */
#include "engine/IPTransform.h"

#include "core/ImaColor.h"

#include <algorithm>
#include <cmath>

void DrizzleUpsample(TQImage& target, const TQImage& source, float dx, float dy) {
    if (target.GetWidth() != 2 * source.GetWidth() || target.GetHeight() != 2 * source.GetHeight()) return;
    for (int p = 1; p <= target.PlaneCount(); ++p) {
        const TBWImage* from = source.Plane(p);
        TBWImage* to = target.Plane(p);
        if (!from) from = &source.Plane1();
        for (int y = 0; y < to->Height(); ++y) {
            float* row = to->PixelAddr(0, y);
            if (y % 2) {
                std::fill(row, row + to->Width(), 0.0f);
                continue;
            }
            const float* in = from->PixelAddr(0, y / 2);
            for (int x = 0; x < to->Width(); x += 2) {
                // Four times the value in one of four pixels keeps the mean of the cell: 100
                // becomes 400, 0, 0, 0.
                row[x] = 4 * in[x / 2];
                row[x + 1] = 0;
            }
        }
    }
    ShiftFast(target, false, false, 2 * dx, 2 * dy);
}

void DrizzleWeights(TDrizzleWeights& weights, float dx, float dy) {
    auto phase = [](double d) {
        while (d < 0) d += 10;
        // Folds the doubled fraction to 0..1: d = 0.75 gives 1.5, then 0.5.
        double f = 2 * (d - std::floor(d));
        return f > 1 ? 2 - f : f;
    };
    const double f = phase(dx), g = phase(dy);
    weights[0] += (1 - f) * (1 - g);
    weights[1] += f * (1 - g);
    weights[2] += (1 - f) * g;
    weights[3] += f * g;
}

void DrizzleNormalize(TQImage& image, const TDrizzleWeights& weights) {
    // A weight of zero or NaN would spoil the division, so the image then stays as it is.
    if (std::any_of(weights.begin(), weights.end(), [](double w) { return !(w > 0); })) return;
    const double smallest = *std::min_element(weights.begin(), weights.end());
    float factors[4];
    for (int k = 0; k < 4; ++k) factors[k] = static_cast<float>(smallest / weights[k]);
    for (int p = 1; p <= image.PlaneCount(); ++p) {
        TBWImage& plane = *image.Plane(p);
        for (int y = 0; y < plane.Height(); ++y) {
            float* row = plane.PixelAddr(0, y);
            const float* phase = factors + (y % 2) * 2;
            for (int x = 0; x < plane.Width(); ++x) row[x] *= phase[x % 2];
        }
    }
}
