// The circle median of the adaptive background removal: each pixel's value is the median of a
// sparse, jittered grid of samples over a large disc, read with extrapolation beyond the edges.
// Where the processor allows, 16 or 8 neighbouring pixels are taken at once: their samples are
// gathered into lanes and one selection network across the lanes finds each pixel's median.
#include "engine/IPCosmetic.h"

#include "core/ImaBW.h"
#include "core/LibFloatArrays.h"
#include "core/LibNumeric.h"
#include "core/LibThreads.h"
#include "core/LibUiHooks.h"
#include "engine/IPRepairFrame.h"
#include "engine/SigmaClipLanes.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// Extrapolating reads of the circle median: beyond an edge the plane continues as the point
// reflection about a pixel just inside it, so that gradients run on instead of folding back.
class TExtrapolatedPlane {
public:
    explicit TExtrapolatedPlane(const TBWImage& plane)
        : pixels_(plane.Data()), w_(plane.Width()), h_(plane.Height()) {}

    // Where Get reads first: the pixel itself or its mirror image.
    const float* Address(int x, int y) const {
        return pixels_ + static_cast<int64_t>(TBWImage::MirrorIndex(y, h_)) * w_ + TBWImage::MirrorIndex(x, w_);
    }

    float Get(int x, int y) const {
        const bool xOut = x < 0 || x >= w_, yOut = y < 0 || y >= h_;
        if (!xOut && !yOut) return At(x, y);
        const float m = Mirrored(x, y);
        float vy = 0, vx = 0;
        if (yOut) vy = 2 * Mirrored(Compressed(x, w_), y < 0 ? 4 : h_ - 5) - m;
        if (xOut) vx = 2 * Mirrored(x < 0 ? 4 : w_ - 5, Compressed(y, h_)) - m;
        if (xOut && yOut) return (vx + vy) / 2;
        return xOut ? vx : vy;
    }

private:
    float At(int x, int y) const { return pixels_[static_cast<int64_t>(y) * w_ + x]; }
    // The plane's mirrored read; it runs for every sample beyond an edge.
    float Mirrored(int x, int y) const { return At(TBWImage::MirrorIndex(x, w_), TBWImage::MirrorIndex(y, h_)); }
    // The anchor along the edge: the coordinate itself inside, pulled in by a quarter beyond.
    static int Compressed(int v, int size) {
        if (v <= 3) return (std::abs(v) >> 2) + 4;
        if (v > size - 5) return (size - 5) - ((v - (size - 5)) >> 2);
        return v;
    }

    const float* pixels_;
    int w_, h_;
};

struct TOffset {
    int X, Y;
};

// The sample pattern and jitter of one row: a rotated, slightly scaled grid clipped to a disc, and
// per-column jitter, all from the row's own seed.
class TRowPattern {
public:
    static constexpr std::size_t kMaxSamples = 200;

    TRowPattern(int y, int radius) {
        const int g = CircleMedianGrid(radius);
        const int j = radius / (4 * g);
        uint32_t seed = static_cast<uint32_t>(y) * 12345u + 7416301u;
        LcgRandom(j, seed);
        const int u1 = LcgRandom(40, seed), u2 = LcgRandom(800, seed);
        const double rho = RoundHalfEven(radius * (u1 + 980) / 1000.0);
        const double limit = RoundHalfEven((rho + rho / g) * (rho + rho / g));
        const int half = g / 2;
        const double spacing = rho / half;
        const double angle = (u2 + 50) / 10.0 * std::numbers::pi / 180;
        const double c = std::cos(angle), s = std::sin(angle);
        for (int gy = -half; gy <= half; ++gy)
            for (int gx = -half; gx <= half && offsets.size() < kMaxSamples; ++gx) {
                const double ox = RoundHalfEven(gx * spacing), oy = RoundHalfEven(gy * spacing);
                if (ox * ox + oy * oy <= limit)
                    offsets.push_back({static_cast<int>(RoundHalfEven(ox * c + oy * s)),
                                       static_cast<int>(RoundHalfEven(oy * c - ox * s))});
            }
        std::stable_sort(offsets.begin(), offsets.end(), [](const TOffset& a, const TOffset& b) { return a.Y < b.Y; });
        // Entry 128 is written twice, the second write kept; the last draw of each table has no
        // entry beyond 255 to go to.
        for (int k = 0; k <= 128; ++k) {
            const int o = LcgRandom(j, seed);
            jx[k] = j - 2 * o;
            if (k < 128) jx[k + 128] = 2 * o - j;
            const int u = LcgRandom(j, seed);
            jy[k] = j - 2 * u;
            if (k < 128) jy[k + 128] = 2 * u - j;
        }
    }

    std::vector<TOffset> offsets;
    std::array<int, 256> jx{};
    std::array<int, 256> jy{};
};

// The median of pixel (x, y)'s samples as QuickSelectMedian gives it.
float CircleMedianAt(const TExtrapolatedPlane& source, const TRowPattern& pattern, int x, int y,
                     std::vector<float>& samples) {
    const int ex = x + pattern.jx[x & 255], ey = y + pattern.jy[x & 255];
    const int n = static_cast<int>(pattern.offsets.size());
    for (int i = 0; i < n; ++i)
        samples[i] = source.Get(ex + pattern.offsets[i].X, ey + pattern.offsets[i].Y);
    return QuickSelectMedian(samples, n);
}

using TNetwork = std::vector<std::pair<uint16_t, uint16_t>>;

// What a worker keeps from row to row: the sample buffer and, per sample count, its network.
struct TRowScratch {
    std::vector<float> samples = std::vector<float>(TRowPattern::kMaxSamples);
    std::vector<TNetwork> networks = std::vector<TNetwork>(TRowPattern::kMaxSamples + 1);
};

// The comparators of the sorting network of n values that lead to position k: the value there is
// then the k-th smallest, whatever the others hold.
TNetwork SelectionNetwork(int n, int k) {
    const TNetwork sorting = SortingNetwork(n);
    std::vector<bool> needed(static_cast<std::size_t>(n));
    needed[k] = true;
    TNetwork kept;
    for (auto c = sorting.rbegin(); c != sorting.rend(); ++c)
        if (needed[c->first] || needed[c->second]) {
            kept.push_back(*c);
            needed[c->first] = needed[c->second] = true;
        }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

// How many pixels ahead of the one at hand the reads of the samples are announced: the samples lie
// far apart and each is a miss of its own, so they are fetched in parallel rather than one by one.
constexpr int kPrefetchAhead = 4;

void CircleMedianRowPlain(TBWImage& target, const TExtrapolatedPlane& source, int y,
                          const TRowPattern& pattern, TRowScratch& scratch) {
    const int width = target.Width();
    auto prefetch = [&](int x) {
        const int ex = x + pattern.jx[x & 255], ey = y + pattern.jy[x & 255];
        for (const TOffset& o : pattern.offsets)
            __builtin_prefetch(source.Address(ex + o.X, ey + o.Y));
    };
    for (int x = 0; x < kPrefetchAhead && x < width; ++x)
        prefetch(x);
    float* row = target.PixelAddr(0, y);
    for (int x = 0; x < width; ++x) {
        if (x + kPrefetchAhead < width) prefetch(x + kPrefetchAhead);
        row[x] = CircleMedianAt(source, pattern, x, y, scratch.samples);
    }
}

// L pixels side by side, one to a lane. Vectors pass by reference and every call is flattened
// into the row routine of its instruction set, so that none crosses a call compiled without it.
template <int L> struct TLanes;
template <> struct TLanes<16> {
    typedef float F __attribute__((vector_size(64)));
    typedef int32_t I __attribute__((vector_size(64)));
    [[gnu::target("avx512f")]] static void Gather(F& v, const float* p, const I& index) {
        // The masked form: the plain one leaves its unused source undefined, which the compiler flags.
        v = (F)_mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xFFFF, (__m512i)index, p, 4);
    }
};
template <> struct TLanes<8> {
    typedef float F __attribute__((vector_size(32)));
    typedef int32_t I __attribute__((vector_size(32)));
    [[gnu::target("avx2")]] static void Gather(F& v, const float* p, const I& index) {
        v = (F)_mm256_i32gather_ps(p, (__m256i)index, 4);
    }
};

// TExtrapolatedPlane::Get of L points at once, in the same operations.
template <int L>
void ExtrapolatedLanes(typename TLanes<L>::F& v, const float* pixels, int w, int h,
                       const typename TLanes<L>::I& x, const typename TLanes<L>::I& y) {
    using F = typename TLanes<L>::F;
    using I = typename TLanes<L>::I;
    // Vectors by reference only (see TLanes).
    const auto mirror = [](I& i, int size) {
        i = i < 0 ? -i : i;
        i = i >= size ? 2 * size - i - 2 : i;
        i = i < 0 ? 0 : i;
    };
    const auto compress = [](I& i, int size) {
        const I low = ((i < 0 ? -i : i) >> 2) + 4, high = (size - 5) - ((i - (size - 5)) >> 2);
        i = i <= 3 ? low : i > size - 5 ? high : i;
    };
    const auto at = [&](F& value, I& column, I& row) {
        mirror(column, w);
        mirror(row, h);
        TLanes<L>::Gather(value, pixels, row * w + column);
    };
    const I xOut = (x < 0) | (x >= w), yOut = (y < 0) | (y >= h);
    F m, a, b;
    I column = x, row = y;
    at(m, column, row);
    column = x;
    compress(column, w);
    row = y < 0 ? 4 : h - 5;
    at(a, column, row);
    column = x < 0 ? 4 : w - 5;
    row = y;
    compress(row, h);
    at(b, column, row);
    const F vy = 2 * a - m, vx = 2 * b - m;
    v = xOut & yOut ? (vx + vy) / 2 : xOut ? vx : yOut ? vy : m;
}

// The row L pixels at a time. A sample that lies inside the plane for all L pixels is gathered
// directly, otherwise through the extrapolation. A lane whose samples hold a NaN, or
// whose median is a zero (equal to the other zero, so either may be the one QuickSelectMedian
// leaves in place), is taken again alone, so that every pixel gets exactly the value it gets alone.
template <int L>
void CircleMedianRowLanes(TBWImage& target, const TBWImage& plane, const TExtrapolatedPlane& source, int y,
                          const TRowPattern& pattern, TRowScratch& scratch) {
    using F = typename TLanes<L>::F;
    using I = typename TLanes<L>::I;
    const int n = static_cast<int>(pattern.offsets.size()), k = (n - 1) / 2;
    TNetwork& network = scratch.networks[n];
    if (network.empty() && n > 1) network = SelectionNetwork(n, k);
    const int w = plane.Width(), h = plane.Height();
    // The extremes of the jitter over each block of L table entries.
    struct TExtent {
        int X0, X1, Y0, Y1;
    };
    std::array<TExtent, 256 / L> extents;
    for (int b = 0; b < 256 / L; ++b) {
        const auto jx = pattern.jx.begin() + b * L, jy = pattern.jy.begin() + b * L;
        extents[b] = {*std::min_element(jx, jx + L), *std::max_element(jx, jx + L),
                      *std::min_element(jy, jy + L), *std::max_element(jy, jy + L)};
    }
    I lane;
    for (int l = 0; l < L; ++l)
        lane[l] = l;
    F s[TRowPattern::kMaxSamples];
    float* row = target.PixelAddr(0, y);
    int x = 0;
    for (; x + L <= w; x += L) {
        const int j = x & 255;
        I jx, jy;
        std::memcpy(&jx, pattern.jx.data() + j, sizeof jx);
        std::memcpy(&jy, pattern.jy.data() + j, sizeof jy);
        const I ex = x + lane + jx, ey = y + jy, at = ey * w + ex;
        const TExtent& e = extents[j / L];
        I nan = {};
        for (int i = 0; i < n; ++i) {
            const TOffset o = pattern.offsets[i];
            F v;
            if (x + e.X0 + o.X >= 0 && x + L - 1 + e.X1 + o.X < w && y + e.Y0 + o.Y >= 0 &&
                y + e.Y1 + o.Y < h)
                TLanes<L>::Gather(v, plane.Data(), at + (o.Y * w + o.X));
            else
                ExtrapolatedLanes<L>(v, plane.Data(), w, h, ex + o.X, ey + o.Y);
            nan |= v != v;
            s[i] = v;
        }
        for (const auto& [a, b] : network) {
            const F u = s[a], v = s[b];
            s[a] = u < v ? u : v;
            s[b] = u < v ? v : u;
        }
        const F m = s[k];
        const I redo = nan | (m == 0);
        for (int l = 0; l < L; ++l)
            row[x + l] = redo[l] ? CircleMedianAt(source, pattern, x + l, y, scratch.samples) : m[l];
    }
    for (; x < w; ++x)
        row[x] = CircleMedianAt(source, pattern, x, y, scratch.samples);
}

using TRow = void (*)(TBWImage&, const TBWImage&, const TExtrapolatedPlane&, int, const TRowPattern&,
                      TRowScratch&);

[[gnu::target("avx512f"), gnu::flatten]] void CircleMedianRow16(TBWImage& target, const TBWImage& plane,
                                                                const TExtrapolatedPlane& source, int y,
                                                                const TRowPattern& pattern,
                                                                TRowScratch& scratch) {
    CircleMedianRowLanes<16>(target, plane, source, y, pattern, scratch);
}

[[gnu::target("avx2"), gnu::flatten]] void CircleMedianRow8(TBWImage& target, const TBWImage& plane,
                                                            const TExtrapolatedPlane& source, int y,
                                                            const TRowPattern& pattern,
                                                            TRowScratch& scratch) {
    CircleMedianRowLanes<8>(target, plane, source, y, pattern, scratch);
}

void CircleMedianRowOne(TBWImage& target, const TBWImage&, const TExtrapolatedPlane& source, int y,
                        const TRowPattern& pattern, TRowScratch& scratch) {
    CircleMedianRowPlain(target, source, y, pattern, scratch);
}

std::atomic<int> gLaneLimit{0};

// The widest lanes the processor, the options and the test hook allow; lanes index the plane in
// 32 bits.
TRow RowForm(const TBWImage& plane) {
    static const bool avx512 = __builtin_cpu_supports("avx512f"), avx2 = __builtin_cpu_supports("avx2");
    const int limit = gLaneLimit.load(std::memory_order_relaxed);
    if (!UseSSE() || plane.Count() > INT_MAX) return CircleMedianRowOne;
    if (avx512 && (limit == 0 || limit >= 16)) return CircleMedianRow16;
    if (avx2 && (limit == 0 || limit >= 8)) return CircleMedianRow8;
    return CircleMedianRowOne;
}

} // namespace

void SetCircleMedianLaneLimit(int lanes) {
    gLaneLimit.store(lanes, std::memory_order_relaxed);
}

int CircleMedianGrid(int radius) {
    if (radius > 900) return 7;
    if (radius > 700) return 9;
    if (radius > 500) return 11;
    if (radius > 300) return 13;
    return 15;
}

bool CircleMedianFilterBW(TBWImage& target, const TBWImage& source, int radius) {
    if (!PlanesFit(target, source)) return false;
    const TExtrapolatedPlane plane(source);
    const int height = source.Height();
    int index = 0, count = 0;
    source.GetChannelIndex(index, count);
    std::atomic<bool> stopped{false};
    TSyncCounter counter(std::max(1, std::min(ThreadCount(), height)));
    const TRow medianRow = RowForm(source);
    counter.ParCall([&] {
        TRowScratch scratch;
        for (int y = counter.NextIndex(); y < height && !stopped.load(std::memory_order_relaxed);
             y = counter.NextIndex()) {
            medianRow(target, source, plane, y, TRowPattern(y, radius), scratch);
            if (!UpdateProgress(height, y, index, count)) stopped = true;
        }
    });
    return !stopped;
}
