// Direct filters: the 15 x 15 kernel with tap mask and saturation threshold, and the averages.
#include "core/LibThreads.h"
#include "engine/IPConvolve.h"
#include "engine/IPConvolvePlanes.h"
#include "engine/IPConvolveTaps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr int kSide = 15, kTaps = kSide * kSide, kHalf = 7;
constexpr float kNoThreshold = 9.99e13f;

constexpr int kBandRows = 16;

// Bands of rows of the selection's bounds handed out by the counter; body(state, y, bandStart) per
// row in order, each worker with its own state, the report after each row. Bands do not depend on
// the thread count.
template <class State, class Body>
bool ForSelectedRows(TBWImage& target, const TPlaneRect& bounds, const Body& body) {
    const int height = target.Height();
    TPlaneProgress progress(target);
    if (!progress.Report(height, 0)) return false;
    if (bounds.Empty()) return true;
    const int rows = bounds.Top - bounds.Bottom + 1;
    const int bands = (rows + kBandRows - 1) / kBandRows;
    TSyncCounter counter(std::max(1, std::min(ThreadCount(), bands)));
    counter.ParCall([&] {
        State state;
        for (int band = counter.NextIndex(); band < bands && !progress.Stopped();
             band = counter.NextIndex()) {
            const int first = bounds.Bottom + band * kBandRows;
            const int last = std::min(bounds.Top, first + kBandRows - 1);
            for (int y = first; y <= last && !progress.Stopped(); ++y) {
                body(state, y, y == first);
                progress.Report(height, y);
            }
        }
    });
    return !progress.Stopped();
}

// The columns first..last of row y whose window of the given margin lies inside the plane, limited
// to the bounds (first > last when there are none); the other columns of the bounds as ranges
// body(first, last) or one by one body(x).
struct TRowSpan {
    int First, Last;
    TRowSpan(const TBWImage& plane, const TPlaneRect& bounds, int margin, int y)
        : First(bounds.Right + 1), Last(bounds.Right) {
        if (y >= margin && y < plane.Height() - margin) {
            First = std::max(bounds.Left, margin);
            Last = std::min(bounds.Right, plane.Width() - 1 - margin);
        }
    }
    bool HasInterior() const { return First <= Last; }
    template <class Body> void ForBorderRanges(const TPlaneRect& bounds, const Body& body) const {
        const int split = HasInterior() ? First : bounds.Right + 1;
        if (bounds.Left < split) body(bounds.Left, split - 1);
        if (HasInterior() && Last < bounds.Right) body(Last + 1, bounds.Right);
    }
    template <class Body> void ForBorder(const TPlaneRect& bounds, const Body& body) const {
        ForBorderRanges(bounds, [&](int first, int last) {
            for (int x = first; x <= last; ++x)
                body(x);
        });
    }
};

bool UsablePair(const TBWImage& target, const TBWImage& source) {
    return target.IsAllocated() && source.SameSize(target);
}

// Per worker: the source around one row, mirrored at the plane's edges, so that the pixels near
// the edges are summed like the others: kSide rows of width + 2 kHalf values, column x at x + kHalf.
struct TConv15Window {
    std::vector<float> Values;
};

int Conv15WindowStride(const TBWImage& source) { return source.Width() + 2 * kHalf; }

// The window's columns first - kHalf .. last + kHalf around row y.
void FillMirroredWindow(const TBWImage& source, int y, int first, int last, float* window) {
    const int stride = Conv15WindowStride(source), width = source.Width();
    for (int j = 0; j < kSide; ++j) {
        const int row = y + j - kHalf;
        float* line = window + j * stride + kHalf;
        const float* in = row >= 0 && row < source.Height() ? source.PixelAddr(0, row) : nullptr;
        for (int x = first - kHalf; x <= last + kHalf; ++x)
            line[x] = in != nullptr && x >= 0 && x < width ? in[x] : source.GetPixelMirrored(x, row);
    }
}
} // namespace

bool Conv15FilterBW(TBWImage& target, const TBWImage& source, std::span<const float> kernel, float threshold,
                    std::span<const uint8_t> tapMask) {
    if (!UsablePair(target, source) || kernel.size() < kTaps || tapMask.size() < kTaps) return false;
    double sum = 0;
    for (int i = 0; i < kTaps; ++i)
        sum += kernel[i];
    const float inv = static_cast<float>(1 / (sum == 0 ? 1 : sum));
    // Taps outside the mask weigh nothing. The interior visits only taps of non-zero weight; near
    // the edges every masked tap counts, through the mirrored window.
    std::vector<TWeightedOffset> taps, edgeTaps;
    const int stride = Conv15WindowStride(source);
    for (int j = 0; j < kSide; ++j)
        for (int k = 0; k < kSide; ++k) {
            if (tapMask[j * kSide + k] == 0) continue;
            const float w = kernel[j * kSide + k];
            if (w != 0) taps.push_back({static_cast<int64_t>(j - kHalf) * source.Width() + (k - kHalf), w});
            edgeTaps.push_back({(j - kHalf) * stride + (k - kHalf), w});
        }
    const bool limit = threshold < kNoThreshold;
    TPlaneRect bounds;
    target.GetMaskBounds(bounds);
    const bool done = ForSelectedRows<TConv15Window>(target, bounds, [&](TConv15Window& state, int y, bool) {
        const float* in = source.PixelAddr(0, y);
        float* out = target.PixelAddr(0, y);
        const TRowSpan span(target, bounds, kHalf, y);
        if (span.HasInterior())
            SumWeightedTaps(in + span.First, out + span.First, span.Last - span.First + 1, taps, inv);
        span.ForBorderRanges(bounds, [&](int first, int last) {
            state.Values.resize(static_cast<size_t>(kSide) * stride);
            FillMirroredWindow(source, y, first, last, state.Values.data());
            SumWeightedTaps(state.Values.data() + kHalf * stride + kHalf + first, out + first, last - first + 1,
                            edgeTaps, inv);
        });
        if (limit)
            for (int x = bounds.Left; x <= bounds.Right; ++x)
                if (in[x] > threshold) out[x] = in[x];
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
// Square average: column sums over the window's rows, carried from row to row of a band, then a
// running sum along the row.
struct TAverageState {
    std::vector<double> Sums;
};

void SquareAverageRow(TBWImage& target, const TBWImage& source, const TPlaneRect& bounds, int b, int y,
                      bool bandStart, std::vector<double>& columns) {
    const int left = bounds.Left - b, count = bounds.Right - bounds.Left + 1 + 2 * b;
    columns.resize(count);
    if (bandStart) {
        for (int i = 0; i < count; ++i) {
            double s = 0;
            for (int dy = -b; dy <= b; ++dy)
                s += source.GetPixelMirrored(left + i, y + dy);
            columns[i] = s;
        }
    } else {
        for (int i = 0; i < count; ++i)
            columns[i] +=
                source.GetPixelMirrored(left + i, y + b) - source.GetPixelMirrored(left + i, y - b - 1);
    }
    const double scale = 1.0 / ((2 * b + 1) * (2 * b + 1));
    double window = 0;
    for (int i = 0; i < 2 * b; ++i)
        window += columns[i];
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

// One row of the circle average: the interior by whole rows of taps (offsets: the same taps as
// positions in the plane), the edges through mirrored reads.
void CircleAverageRow(TBWImage& target, const TBWImage& source, const TPlaneRect& bounds,
                      const std::vector<TWeightedTap>& taps, const std::vector<TWeightedOffset>& offsets, float inv,
                      int b, int y) {
    float* out = target.PixelAddr(0, y);
    const TRowSpan span(target, bounds, b, y);
    if (span.HasInterior())
        SumWeightedTaps(source.PixelAddr(span.First, y), out + span.First, span.Last - span.First + 1, offsets, inv);
    span.ForBorder(bounds, [&](int x) {
        float s = 0;
        for (const TWeightedTap& t : taps)
            s += source.GetPixelMirrored(x + t.Dx, y + t.Dy) * t.Weight;
        out[x] = s * inv;
    });
}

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
    TPlaneRect bounds;
    target.GetMaskBounds(bounds);
    double total = 1;
    const std::vector<TWeightedTap> taps =
        circular && size > 1 ? CircleTaps(b, total) : std::vector<TWeightedTap>{};
    std::vector<TWeightedOffset> offsets;
    for (const TWeightedTap& t : taps)
        offsets.push_back({static_cast<int64_t>(t.Dy) * source.Width() + t.Dx, t.Weight});
    const float inv = static_cast<float>(1 / total);
    const bool done =
        ForSelectedRows<TAverageState>(target, bounds, [&](TAverageState& state, int y, bool bandStart) {
            if (size <= 1) {
                std::copy(source.PixelAddr(bounds.Left, y), source.PixelAddr(bounds.Right + 1, y),
                          target.PixelAddr(bounds.Left, y));
            } else if (!circular) {
                SquareAverageRow(target, source, bounds, b, y, bandStart, state.Sums);
            } else {
                CircleAverageRow(target, source, bounds, taps, offsets, inv, b, y);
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
