// Ring median, erosion and dilation.
#include "engine/IPRepair.h"

#include "core/ImaColor.h"
#include "core/LibFloatArrays.h"
#include "engine/IPRepairFrame.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr int kMaxRingSamples = 149;

// The ring's samples as integer offsets. round(x + dx) - x depends on the parity of x only (an exact
// half rounds to the even neighbour), so each offset comes for even and for odd coordinates.
struct TRingOffsets {
    int n = 0;
    int reach = 0;
    std::array<int, kMaxRingSamples> dx[2], dy[2];

    explicit TRingOffsets(int radius) {
        n = std::clamp(static_cast<int>(std::nearbyint(radius * std::numbers::pi)) | 1, 7, kMaxRingSamples);
        for (int k = 0; k < n; ++k) {
            const float angle = static_cast<float>(2 * std::numbers::pi * k / n);
            const float ox = radius * std::cos(angle), oy = radius * std::sin(angle);
            for (int parity = 0; parity < 2; ++parity) {
                dx[parity][k] = static_cast<int>(std::nearbyint(parity + static_cast<double>(ox))) - parity;
                dy[parity][k] = static_cast<int>(std::nearbyint(parity + static_cast<double>(oy))) - parity;
                reach = std::max({reach, std::abs(dx[parity][k]), std::abs(dy[parity][k])});
            }
        }
    }
};

bool PlanesFit(const TBWImage& target, const TBWImage& source) {
    return target.IsAllocated() && source.IsAllocated() && target.SameSize(source);
}

// target column x of row y := the extreme of the source's window cut at the plane's edges, separable:
// first along the rows (van Herk / Gil-Werman), then across the rows of each output row.
template <class Op>
bool Extreme(TBWImage& target, const TBWImage& source, int half, float pad, const Op& op) {
    const int width = source.Width(), height = source.Height(), s = 2 * half + 1;
    return RunRegion(target, source, true, 0, [&](TRegionBands& bands, auto& next) {
        const int n = width + 2 * half;
        std::vector<float> padded(n, pad), forward(n), backward(n), rows;
        for (int first, last; next(first, last);) {
            const int top = std::min(height - 1, last + half), bottom = std::max(0, first - half);
            rows.resize(static_cast<std::size_t>(top - bottom + 1) * width);
            for (int y = bottom; y <= top; ++y) {
                std::copy_n(source.PixelAddr(0, y), width, padded.begin() + half);
                for (int i = 0; i < n; ++i)
                    forward[i] = i % s == 0 ? padded[i] : op(forward[i - 1], padded[i]);
                for (int i = n - 1; i >= 0; --i)
                    backward[i] = (i + 1) % s == 0 || i == n - 1 ? padded[i] : op(backward[i + 1], padded[i]);
                float* row = rows.data() + static_cast<std::size_t>(y - bottom) * width;
                for (int x = 0; x < width; ++x)
                    row[x] = op(backward[x], forward[x + s - 1]);
            }
            for (int y = first; y <= last; ++y) {
                const int from = std::max(0, y - half) - bottom, to = std::min(height - 1, y + half) - bottom;
                float* out = target.PixelAddr(0, y);
                const float* in = rows.data() + static_cast<std::size_t>(from) * width;
                std::copy(in + bands.Left(), in + bands.Right() + 1, out + bands.Left());
                for (int r = from + 1; r <= to; ++r) {
                    const float* in = rows.data() + static_cast<std::size_t>(r) * width;
                    for (int x = bands.Left(); x <= bands.Right(); ++x)
                        out[x] = op(out[x], in[x]);
                }
                if (!bands.RowDone(y)) return;
            }
        }
    });
}

} // namespace

bool RingMedianFilterBW(TBWImage& target, const TBWImage& source, int radius) {
    if (!PlanesFit(target, source)) return false;
    const TRingOffsets ring(radius);
    const int width = source.Width(), height = source.Height();
    return RunRegionRows(target, source, true, [&](int y, int left, int right) {
        std::array<float, kMaxRingSamples> samples;
        const int* dy = ring.dy[y & 1].data();
        const bool rowInside = y - ring.reach >= 0 && y + ring.reach < height;
        float* out = target.PixelAddr(0, y);
        for (int x = left; x <= right; ++x) {
            const int* dx = ring.dx[x & 1].data();
            if (rowInside && x - ring.reach >= 0 && x + ring.reach < width) {
                const float* centre = source.PixelAddr(x, y);
                for (int k = 0; k < ring.n; ++k)
                    samples[k] = centre[static_cast<int64_t>(dy[k]) * width + dx[k]];
            } else {
                for (int k = 0; k < ring.n; ++k)
                    samples[k] = source.GetPixelMirrored(x + dx[k], y + dy[k]);
            }
            out[x] = QuickSelectMedian(samples, ring.n);
        }
    });
}

bool RingMedianFilter(TQImage& target, const TQImage& source, int radius) {
    return ForImagePlanes(target, source,
                          [&](TBWImage& t, const TBWImage& f) { return RingMedianFilterBW(t, f, radius); });
}

bool EroDilaFilterBW(TBWImage& target, const TBWImage& source, int size, bool erode) {
    if (!PlanesFit(target, source)) return false;
    if (size < 2 || size >= 100)
        return RunRegionRows(target, source, true, [&](int y, int left, int right) {
            std::copy(source.PixelAddr(left, y), source.PixelAddr(right + 1, y), target.PixelAddr(left, y));
        });
    constexpr float kInf = std::numeric_limits<float>::infinity();
    if (erode) return Extreme(target, source, size / 2, kInf, [](float a, float b) { return a < b ? a : b; });
    return Extreme(target, source, size / 2, -kInf, [](float a, float b) { return a > b ? a : b; });
}

bool EroDilaFilter(TQImage& target, const TQImage& source, int size, bool erode) {
    return ForImagePlanes(target, source,
                          [&](TBWImage& t, const TBWImage& f) { return EroDilaFilterBW(t, f, size, erode); });
}
