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

// Sum and count of the run's values within threshold of c.
void AddRun(const float* run, int n, float c, float threshold, float& sum, float& count, bool fast) {
    int i = 0;
    if (fast) {
        const __m128 vc = _mm_set1_ps(c), vt = _mm_set1_ps(threshold), sign = _mm_set1_ps(-0.0f);
        const __m128 one = _mm_set1_ps(1);
        __m128 s = _mm_setzero_ps(), k = _mm_setzero_ps();
        for (; i + 4 <= n; i += 4) {
            const __m128 v = _mm_loadu_ps(run + i);
            const __m128 near = _mm_cmple_ps(_mm_andnot_ps(sign, _mm_sub_ps(v, vc)), vt);
            s = _mm_add_ps(s, _mm_and_ps(near, v));
            k = _mm_add_ps(k, _mm_and_ps(near, one));
        }
        float lanes[4], counts[4];
        _mm_storeu_ps(lanes, s);
        _mm_storeu_ps(counts, k);
        sum += (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
        count += (counts[0] + counts[1]) + (counts[2] + counts[3]);
    }
    for (; i < n; ++i)
        if (std::fabs(run[i] - c) <= threshold) {
            sum += run[i];
            count += 1;
        }
}

} // namespace

void DenoiseFilterBW(TBWImage& target, const TBWImage& source, int mode, float thresholdFactor, float blend,
                     bool realFloat) {
    if (!target.IsAllocated() || !source.IsAllocated() || !target.SameSize(source)) return;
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
                for (int i = 0, n = bands.Right() - bands.Left() + 1; i < n; ++i) {
                    const float c = rows.Row(0)[i];
                    float sum = 0, count = 0;
                    for (int r = 0; r < static_cast<int>(disc.size()); ++r) {
                        const int l = disc[r];
                        AddRun(rows.Row(radius - r) + i - l, 2 * l + 1, c, threshold, sum, count, fast);
                    }
                    // c itself always counts, so count is at least 1 (a NaN pixel keeps its value).
                    const float e = count > 0 ? sum / count : c;
                    out[i] = blend >= 1 ? e : blend * e + (1 - blend) * c;
                }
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
