// Ring median, erosion and dilation.
#include "engine/IPRepair.h"

#include "core/ImaColor.h"
#include "core/LibFloatArrays.h"
#include "engine/IPRepairFrame.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

// The cap is odd like the counts it limits, and it sizes both the offset tables and the sample
// arrays. Radius 47 is the first to reach it: 47 pi rounds to 148 and | 1 makes 149. Larger rings
// keep 149 samples, spaced further apart.
constexpr int kMaxRingSamples = 149;

// The ring's samples as integer offsets. round(x + dx) - x depends on the parity of x only (an exact
// half rounds to the even neighbour), so each offset comes for even and for odd coordinates.
struct TRingOffsets {
    int n = 0;
    int reach = 0;
    std::array<int, kMaxRingSamples> dx[2], dy[2];

    explicit TRingOffsets(int radius) {
        // Takes about one sample per two pixels of circumference. The | 1 and the odd clamp bounds
        // keep n odd, so a single middle sample exists: radius 5 gives 16, then 17; radius 1 gives
        // 3, raised to 7.
        n = std::clamp(static_cast<int>(std::nearbyint(radius * std::numbers::pi)) | 1, 7, kMaxRingSamples);
        for (int k = 0; k < n; ++k) {
            const float angle = static_cast<float>(2 * std::numbers::pi * k / n);
            const float ox = radius * std::cos(angle), oy = radius * std::sin(angle);
            for (int parity = 0; parity < 2; ++parity) {
                // Adding the parity in double keeps the fraction that decides the rounding. An
                // offset of 2.5 becomes 2 for even coordinates, and 3 for odd ones (3.5 rounds to
                // 4, less 1).
                dx[parity][k] = static_cast<int>(std::nearbyint(parity + static_cast<double>(ox))) - parity;
                dy[parity][k] = static_cast<int>(std::nearbyint(parity + static_cast<double>(oy))) - parity;
                // The largest offset over both parities. RingMedianFilterBW uses it as the margin
                // for unmirrored reads, so no table entry may exceed it.
                reach = std::max({reach, std::abs(dx[parity][k]), std::abs(dy[parity][k])});
            }
        }
        // Batcher's odd-even merge sort of the next power of two, padded with +infinity at the top:
        // the pads never move, so only the exchanges among the n samples remain.
        int size = 1;
        while (size < n)
            size <<= 1;
        // p is the length of the sorted runs being merged and k the distance between the compared
        // samples; the division test keeps a pair inside one run of 2 p. The pairs must be applied
        // in the order stored. For n = 7 the size is 8, and the pair (3, 7) is dropped because
        // index 7 is a pad.
        for (int p = 1; p < size; p <<= 1)
            for (int k = p; k >= 1; k >>= 1)
                for (int j = k % p; j + k < size; j += 2 * k)
                    for (int i = 0; i < k && i + j + k < size; ++i)
                        if ((i + j) / (2 * p) == (i + j + k) / (2 * p) && i + j + k < n)
                            network.push_back({i + j, i + j + k});
    }

    // Sample k of the pixel (x, y), mirrored near the edges.
    float Sample(const TBWImage& plane, bool inside, int x, int y, int k) const {
        const int ox = dx[x & 1][k], oy = dy[y & 1][k];
        // Reads relative to the pixel's address without a bounds check, so the caller may pass
        // inside only when the whole ring lies in the plane.
        if (inside) return plane.PixelAddr(x, y)[static_cast<int64_t>(oy) * plane.Width() + ox];
        return plane.GetPixelMirrored(x + ox, y + oy);
    }

    // The sorting network of the n samples, four pixels at a time.
    std::vector<std::array<int, 2>> network;
};

// target column x of row y := the extreme of the source's window cut at the plane's edges, separable:
// first along the rows (van Herk / Gil-Werman), then across the rows of each output row.
template <class Op>
bool Extreme(TBWImage& target, const TBWImage& source, int half, float pad, const Op& op) {
    const int width = source.Width(), height = source.Height(), s = 2 * half + 1;
    return RunRegion(target, source, true, 0, [&](TRegionBands& bands, auto& next) {
        const int n = width + 2 * half;
        // The pad value is neutral for op and fills half cells at each end, so overhanging windows
        // see plane pixels only. Each row overwrites just the middle, which lets one fill serve
        // all rows.
        std::vector<float> padded(n, pad), forward(n), backward(n), rows;
        for (int first, last; next(first, last);) {
            // The vertical pass needs up to half rows beyond the band on either side. The buffer
            // starts at row bottom, hence the subtraction of bottom wherever it is indexed.
            const int top = std::min(height - 1, last + half), bottom = std::max(0, first - half);
            rows.resize(static_cast<std::size_t>(top - bottom + 1) * width);
            for (int y = bottom; y <= top; ++y) {
                std::copy_n(source.PixelAddr(0, y), width, padded.begin() + half);
                // Running extreme from the start of each block of s cells; the loop after it runs
                // from each block's end backwards.
                for (int i = 0; i < n; ++i)
                    forward[i] = i % s == 0 ? padded[i] : op(forward[i - 1], padded[i]);
                for (int i = n - 1; i >= 0; --i)
                    backward[i] = (i + 1) % s == 0 || i == n - 1 ? padded[i] : op(backward[i + 1], padded[i]);
                float* row = rows.data() + static_cast<std::size_t>(y - bottom) * width;
                // The window of x is padded cells x..x + s - 1, which touch at most two blocks:
                // backward covers the part in the first, forward the rest. With half = 1 and x =
                // 1, backward[1] covers cells 1..2 and forward[3] cell 3. When x starts a block
                // both cover the same cells, so op must tolerate repeats, as minimum and maximum
                // do.
                for (int x = 0; x < width; ++x)
                    row[x] = op(backward[x], forward[x + s - 1]);
            }
            for (int y = first; y <= last; ++y) {
                const int from = std::max(0, y - half) - bottom, to = std::min(height - 1, y + half) - bottom;
                float* out = target.PixelAddr(0, y);
                const float* in = rows.data() + static_cast<std::size_t>(from) * width;
                // The window's first row seeds the output, so old target values take no part in
                // the extreme.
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
    const bool fast = UseSSE();
    return RunRegionRows(target, source, true, [&](int y, int left, int right) {
        const bool rowInside = y - ring.reach >= 0 && y + ring.reach < height;
        float* out = target.PixelAddr(left, y);
        ForColumns(right - left + 1, fast, [&](auto lane, int i) {
            using T = decltype(lane);
            const int x0 = left + i;
            // The test covers all pixels of the lane group, from the first one's left reach to the
            // last one's right reach.
            const bool inside =
                rowInside && x0 - ring.reach >= 0 && x0 + kLaneWidth<T> - 1 + ring.reach < width;
            if constexpr (kLaneWidth<T> == 1) {
                std::array<float, kMaxRingSamples> samples;
                for (int k = 0; k < ring.n; ++k)
                    samples[k] = ring.Sample(source, inside, x0, y, k);
                out[i] = QuickSelectMedian(samples, ring.n);
            } else {
                T samples[kMaxRingSamples];
                for (int k = 0; k < ring.n; ++k) {
                    // Samples are gathered one by one because neighbouring pixels differ in parity
                    // and so use different offset tables.
                    alignas(16) float lanes[kLaneWidth<T>];
                    for (int l = 0; l < kLaneWidth<T>; ++l)
                        lanes[l] = ring.Sample(source, inside, x0 + l, y, k);
                    samples[k] = Load<T>(lanes);
                }
                // The exchanges do not depend on the values, so one pass sorts every lane at once.
                // Afterwards the middle index holds the median, index 3 for n = 7.
                for (const auto& [a, b] : ring.network)
                    Exchange(samples[a], samples[b]);
                Store(out + i, samples[ring.n / 2]);
            }
        });
    });
}

bool RingMedianFilter(TQImage& target, const TQImage& source, int radius) {
    return ForImagePlanes(target, source,
                          [&](TBWImage& t, const TBWImage& f) { return RingMedianFilterBW(t, f, radius); });
}

bool EroDilaFilterBW(TBWImage& target, const TBWImage& source, int size, bool erode) {
    if (!PlanesFit(target, source)) return false;
    // Sizes outside 2..99 copy the region unchanged. Within the range the window is 2 (size / 2) +
    // 1 wide, so sizes 2 and 3 both give 3 x 3.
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
