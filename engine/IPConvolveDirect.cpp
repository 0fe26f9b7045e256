// Direct filters: the 15 x 15 kernel with tap mask and saturation threshold, and the averages.
#include "core/LibThreads.h"
#include "engine/IPConvolve.h"
#include "engine/IPConvolvePlanes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr int kSide = 15, kTaps = kSide * kSide, kHalf = 7;
constexpr float kNoThreshold = 9.99e13f;

// Rows of the selection's bounds handed out by the counter; body(y) per row, then the report.
template <class Body> bool ForSelectedRows(TBWImage& target, const TPlaneRect& bounds, const Body& body) {
    const int height = target.Height();
    TPlaneProgress progress(target);
    if (!progress.Report(height, 0)) return false;
    if (bounds.Empty()) return true;
    const int rows = bounds.Top - bounds.Bottom + 1;
    TSyncCounter counter(std::max(1, std::min(ThreadCount(), rows)));
    counter.ParCall([&] {
        for (int i = counter.NextIndex(); i < rows && !progress.Stopped(); i = counter.NextIndex()) {
            const int y = bounds.Bottom + i;
            body(y);
            progress.Report(height, y);
        }
    });
    return !progress.Stopped();
}

bool UsablePair(const TBWImage& target, const TBWImage& source) {
    return target.IsAllocated() && source.SameSize(target);
}
} // namespace

bool Conv15FilterBW(TBWImage& target, const TBWImage& source, std::span<const float> kernel, float threshold,
                    std::span<const uint8_t> tapMask) {
    if (!UsablePair(target, source) || kernel.size() < kTaps || tapMask.size() < kTaps) return false;
    double sum = 0;
    for (int i = 0; i < kTaps; ++i) sum += kernel[i];
    const float inv = static_cast<float>(1 / (sum == 0 ? 1 : sum));
    // Taps outside the mask weigh nothing; rows without taps are skipped, and a 9-column loop
    // serves when every tap lies in columns 3..11.
    float weights[kTaps];
    bool rowUsed[kSide] = {};
    bool narrow = true;
    for (int j = 0; j < kSide; ++j)
        for (int k = 0; k < kSide; ++k) {
            const bool tap = tapMask[j * kSide + k] != 0;
            weights[j * kSide + k] = tap ? kernel[j * kSide + k] : 0.0f;
            if (tap) {
                rowUsed[j] = true;
                if (k < 3 || k > 11) narrow = false;
            }
        }
    const int firstColumn = narrow ? 3 : 0, lastColumn = narrow ? 11 : kSide - 1;
    const bool limit = threshold < kNoThreshold;
    const int width = target.Width(), height = target.Height();
    TPlaneRect bounds;
    target.GetMaskBounds(bounds);
    const bool done = ForSelectedRows(target, bounds, [&](int y) {
        const float* in = source.PixelAddr(0, y);
        float* out = target.PixelAddr(0, y);
        const bool innerRow = y >= kHalf && y <= height - 1 - kHalf;
        for (int x = bounds.Left; x <= bounds.Right; ++x) {
            if (limit && in[x] > threshold) {
                out[x] = in[x];
                continue;
            }
            float s = 0;
            if (innerRow && x >= kHalf && x <= width - 1 - kHalf) {
                for (int j = 0; j < kSide; ++j) {
                    if (!rowUsed[j]) continue;
                    const float* p = source.PixelAddr(x - kHalf, y + j - kHalf);
                    const float* w = weights + j * kSide;
                    for (int k = firstColumn; k <= lastColumn; ++k) s += p[k] * w[k];
                }
            } else {
                for (int j = 0; j < kSide; ++j)
                    for (int k = 0; k < kSide; ++k)
                        if (tapMask[j * kSide + k] != 0)
                            s += source.GetPixelMirrored(x + k - kHalf, y + j - kHalf) * weights[j * kSide + k];
            }
            out[x] = s * inv;
        }
    });
    if (done) target.MaskBlend(source);
    return done;
}

bool Conv15Filter(TQImage& target, const TQImage& source, std::span<const float> kernel, float threshold,
                  std::span<const uint8_t> tapMask) {
    return EachPlane(target, [&](TBWImage& plane, int index) {
        return Conv15FilterBW(plane, SourcePlane(source, index), kernel, threshold, tapMask);
    });
}

namespace {
// Square average: running column sums over the window's rows, then a running sum along the row.
void SquareAverageRow(TBWImage& target, const TBWImage& source, const TPlaneRect& bounds, int b, int y,
                      std::vector<double>& columns) {
    const int left = bounds.Left - b, right = bounds.Right + b;
    for (int x = left; x <= right; ++x) {
        double s = 0;
        for (int dy = -b; dy <= b; ++dy) s += source.GetPixelMirrored(x, y + dy);
        columns[x - left] = s;
    }
    const double scale = 1.0 / ((2 * b + 1) * (2 * b + 1));
    double window = 0;
    for (int i = 0; i < 2 * b; ++i) window += columns[i];
    float* out = target.PixelAddr(0, y);
    for (int x = bounds.Left; x <= bounds.Right; ++x) {
        window += columns[x - bounds.Left + 2 * b];
        out[x] = static_cast<float>(window * scale);
        window -= columns[x - bounds.Left];
    }
}

// Circular average: only the window's non-zero weights are visited.
struct TWeightedTap {
    int Dx, Dy;
    float Weight;
};

std::vector<TWeightedTap> CircleTaps(int b, double& total) {
    std::vector<TWeightedTap> taps;
    total = 0;
    for (int dy = -b; dy <= b; ++dy)
        for (int dx = -b; dx <= b; ++dx) {
            const double d = std::hypot(dx, dy);
            const double w = d <= b ? 1 : d <= b + 1 ? b + 1 - d : 0;
            if (w <= 0) continue;
            taps.push_back({dx, dy, static_cast<float>(w)});
            total += w;
        }
    return taps;
}
} // namespace

bool AverageFilterBW(TBWImage& target, const TBWImage& source, int size, bool circular) {
    if (!UsablePair(target, source)) return false;
    size = std::clamp(size, 1, 99);
    const int b = size / 2;
    const int width = target.Width(), height = target.Height();
    TPlaneRect bounds;
    target.GetMaskBounds(bounds);
    double total = 1;
    const std::vector<TWeightedTap> taps = circular && size > 1 ? CircleTaps(b, total) : std::vector<TWeightedTap>{};
    const float inv = static_cast<float>(1 / total);
    const int columnCount = bounds.Empty() ? 0 : bounds.Right - bounds.Left + 1 + 2 * b;
    const bool done = ForSelectedRows(target, bounds, [&](int y) {
        if (size <= 1) {
            std::copy(source.PixelAddr(bounds.Left, y), source.PixelAddr(bounds.Right + 1, y),
                      target.PixelAddr(bounds.Left, y));
        } else if (!circular) {
            thread_local std::vector<double> columns;
            columns.resize(columnCount);
            SquareAverageRow(target, source, bounds, b, y, columns);
        } else {
            float* out = target.PixelAddr(0, y);
            const bool innerRow = y >= b && y < height - b;
            for (int x = bounds.Left; x <= bounds.Right; ++x) {
                float s = 0;
                if (innerRow && x >= b && x < width - b) {
                    for (const TWeightedTap& t : taps) s += *source.PixelAddr(x + t.Dx, y + t.Dy) * t.Weight;
                } else {
                    for (const TWeightedTap& t : taps) s += source.GetPixelMirrored(x + t.Dx, y + t.Dy) * t.Weight;
                }
                out[x] = s * inv;
            }
        }
    });
    target.MaskBlendRows(source, 0);
    return done;
}

bool AverageFilter(TQImage& target, const TQImage& source, int size, bool circular) {
    return EachPlane(target, [&](TBWImage& plane, int index) {
        return AverageFilterBW(plane, SourcePlane(source, index), size, circular);
    });
}

void AverageFilter5BW(TBWImage& plane) {
    const std::unique_ptr<TBWImage> copy = plane.Clone();
    if (copy) AverageFilterBW(plane, *copy, 5, false);
}
