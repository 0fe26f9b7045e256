// Denoise: the mean of the disc values close to the pixel's own value.
#include "engine/IPRepair.h"

#include "core/ImaColor.h"
#include "engine/IPRepairFrame.h"

#include <span>

namespace {

// Half widths of the disc rows from the top row down; fixed so that every row is one run.
constexpr int kDisc4[] = {2, 3, 4, 4, 4, 4, 4, 3, 2};
constexpr int kDisc7[] = {2, 4, 5, 6, 6, 7, 7, 7, 7, 7, 6, 6, 5, 4, 2};
constexpr int kDisc12[] = {4,  6,  7,  8,  9,  10, 11, 11, 12, 12, 12, 12, 12,
                           12, 12, 12, 12, 11, 11, 10, 9,  8,  7,  6,  4};

std::span<const int> DiscRows(int mode) {
    if (mode == 3) return kDisc12;
    if (mode == 2) return kDisc7;
    return kDisc4;
}

} // namespace

void DenoiseFilterBW(TBWImage& target, const TBWImage& source, int mode, float thresholdFactor, float blend,
                     bool realFloat) {
    if (!PlanesFit(target, source)) return;
    float lo, hi;
    GetPercentileRange(source, lo, hi, 0.1, 0.4);
    float threshold = thresholdFactor * (hi - lo);
    if (!realFloat && threshold < 1) threshold = 1;
    blend = std::clamp(blend, 0.0f, 1.0f);
    const std::span<const int> disc = DiscRows(mode);
    const int radius = static_cast<int>(disc.size()) / 2;
    const bool fast = UseSSE() && source.LargeForSSE();
    RunRegion(target, source, false, 0, [&](TRegionBands& bands, auto& next) {
        TPaddedRows rows(radius, radius, bands.Left(), bands.Right());
        for (int first, last; next(first, last);)
            for (int y = first; y <= last; ++y) {
                rows.Load(source, y);
                float* out = target.PixelAddr(bands.Left(), y);
                // One pixel per lane: every lane walks the same disc about its own centre.
                ForColumns(bands.Right() - bands.Left() + 1, fast, [&](auto lane, int i) {
                    using T = decltype(lane);
                    const T c = Load<T>(rows.Row(0) + i), t = Broadcast<T>(threshold);
                    const T zero = Broadcast<T>(0), one = Broadcast<T>(1);
                    T sum = zero, count = zero;
                    for (int r = 0; r < static_cast<int>(disc.size()); ++r) {
                        const float* row = rows.Row(radius - r) + i;
                        for (int dx = -disc[r]; dx <= disc[r]; ++dx) {
                            const T v = Load<T>(row + dx);
                            const auto near = (Absolute(v - c) <= t);
                            sum = sum + Choose(near, v, zero);
                            count = count + Choose(near, one, zero);
                        }
                    }
                    // c itself always counts, so count is at least 1 (a NaN pixel keeps its value).
                    const T e = Choose((count > zero), sum / count, c);
                    Store(out + i, blend >= 1 ? e : Broadcast<T>(blend) * e + Broadcast<T>(1 - blend) * c);
                });
            }
    });
}

void DenoiseFilter(TQImage& target, const TQImage& source, int mode, float thresholdFactor, float blend) {
    if (thresholdFactor == 0 || blend == 0) {
        if (&target != &source) source.CopyTo(target);
        return;
    }
    mode = std::clamp(mode, 1, 3);
    ForPlanesFromCopy(target, source, [&](TBWImage& t, const TBWImage& s) {
        DenoiseFilterBW(t, s, mode, thresholdFactor, blend, source.RealFloat);
    });
}
