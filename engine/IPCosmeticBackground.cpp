// Smooth backgrounds: a plane or a radial cubic fitted to the sky levels of boxes near the corners
// and divided out, and the adaptive removal built on the large-radius circle median.
#include "engine/IPCosmetic.h"

#include "core/ImaBW.h"
#include "core/ImaColor.h"
#include "core/LibFloatArrays.h"
#include "core/LibNumeric.h"
#include "core/LibThreads.h"
#include "core/LibUiHooks.h"
#include "engine/IPCosmeticPlanes.h"
#include "engine/IPGauss.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The sky level of the box of a fifth of the plane's sides centred on (bx, by): the mean between
// the 30 % and 40 % points of 4999 pixels drawn from a fixed seed.
double BoxLevel(const TBWImage& plane, int bx, int by) {
    constexpr int kDraws = 4999;
    const int w5 = plane.Width() / 5, h5 = plane.Height() / 5;
    const int left = bx - w5 / 2, bottom = by - h5 / 2;
    uint32_t seed = 110809575;
    std::vector<float> values(kDraws);
    for (float& v : values) {
        const int col = LcgRandom(w5, seed);
        const int row = LcgRandom(h5, seed);
        v = plane.GetPixelMirrored(left + col, bottom + row);
    }
    std::sort(values.begin(), values.end());
    const int first = static_cast<int>(RoundHalfEven(0.3 * kDraws));
    const int count = static_cast<int>(RoundHalfEven(0.1 * kDraws));
    double sum = 0;
    for (int i = first; i < first + count; ++i) sum += values[static_cast<std::size_t>(i)];
    return sum / count;
}

struct TLevelPoint {
    double X, Y, Z;
};

// The plane z = c x + d y + g through three points; false when they lie on one line.
bool PlaneThrough(const TLevelPoint& p, const TLevelPoint& q, const TLevelPoint& r, double& c, double& d, double& g) {
    const double ax = q.X - p.X, ay = q.Y - p.Y, az = q.Z - p.Z;
    const double bx = r.X - p.X, by = r.Y - p.Y, bz = r.Z - p.Z;
    const double nz = ax * by - ay * bx;
    if (nz == 0) return false;
    c = -(ay * bz - az * by) / nz;
    d = -(az * bx - ax * bz) / nz;
    g = p.Z - c * p.X - d * p.Y;
    return true;
}

// Every pixel v at (x, y) := k / (5 + |model(x, y)|) * (v + 1).
template <class Model> void DivideByModel(TBWImage& plane, double k, const Model& model) {
    for (int y = 0; y < plane.Height(); ++y) {
        float* row = plane.PixelAddr(0, y);
        for (int x = 0; x < plane.Width(); ++x)
            row[x] = static_cast<float>(k / (5 + std::fabs(model(x, y))) * (row[x] + 1.0));
    }
}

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
            for (int gx = -half; gx <= half && offsets.size() < 200; ++gx) {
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

// How many pixels ahead of the one at hand the reads of the samples are announced: the samples lie
// far apart and each is a miss of its own, so they are fetched in parallel rather than one by one.
constexpr int kPrefetchAhead = 4;

void CircleMedianRow(TBWImage& target, const TExtrapolatedPlane& source, int y, int radius,
                     std::vector<float>& samples) {
    const TRowPattern pattern(y, radius);
    const int n = static_cast<int>(pattern.offsets.size());
    samples.resize(static_cast<std::size_t>(n));
    const int width = target.Width();
    auto prefetch = [&](int x) {
        const int ex = x + pattern.jx[x & 255], ey = y + pattern.jy[x & 255];
        for (const TOffset& o : pattern.offsets) __builtin_prefetch(source.Address(ex + o.X, ey + o.Y));
    };
    for (int x = 0; x < kPrefetchAhead && x < width; ++x) prefetch(x);
    float* row = target.PixelAddr(0, y);
    for (int x = 0; x < width; ++x) {
        if (x + kPrefetchAhead < width) prefetch(x + kPrefetchAhead);
        const int ex = x + pattern.jx[x & 255], ey = y + pattern.jy[x & 255];
        for (int i = 0; i < n; ++i) samples[i] = source.Get(ex + pattern.offsets[i].X, ey + pattern.offsets[i].Y);
        row[x] = QuickSelectMedian(samples, n);
    }
}

} // namespace

void RemoveLinearGradientBW(TBWImage& plane) {
    if (!plane.IsAllocated()) return;
    const int w = plane.Width(), h = plane.Height();
    const int dx = w / 5 / 2 + 1, dy = h / 5 / 2 + 1;
    std::array<TLevelPoint, 4> p;
    const int xs[2] = {dx, w - dx - 1}, ys[2] = {dy, h - dy - 1};
    for (int i = 0; i < 4; ++i) {
        const int x = xs[i % 2], y = ys[i / 2];
        p[i] = {static_cast<double>(x), static_cast<double>(y), BoxLevel(plane, x, y)};
    }
    double c = 0, d = 0, g = 0;
    int fits = 0;
    for (int skip = 3; skip >= 0; --skip) {
        std::array<TLevelPoint, 3> t;
        for (int i = 0, n = 0; i < 4; ++i)
            if (i != skip) t[n++] = p[i];
        double tc, td, tg;
        if (!PlaneThrough(t[0], t[1], t[2], tc, td, tg)) continue;
        c += tc, d += td, g += tg;
        ++fits;
    }
    // Corners on one line (planes of 3 pixels or less a side): a flat model at their mean level.
    if (fits == 0) g = (p[0].Z + p[1].Z + p[2].Z + p[3].Z) / 4, fits = 1;
    c /= fits, d /= fits, g /= fits;
    const double k = std::fabs(c * w / 2 + d * h / 2 + g) + 5;
    DivideByModel(plane, k, [&](int x, int y) { return c * x + d * y + g; });
}

void RemoveVignettingBW(TBWImage& plane) {
    if (!plane.IsAllocated()) return;
    const int w = plane.Width(), h = plane.Height();
    const int dx = w / 5 / 2 + 1, dy = h / 5 / 2 + 1;
    const double mx = w / 2.0, my = h / 2.0;
    const double tOut = std::pow(DoubleDistance(dx, dy, mx, my), 3);
    const double tIn = std::pow(DoubleDistance(2 * dx, 2 * dy, mx, my), 3);
    struct TCornerLine {
        double A, B;
    };
    std::array<TCornerLine, 4> lines;
    for (int i = 0; i < 4; ++i) {
        const bool right = i % 2 == 1, top = i / 2 == 1;
        const double corner = BoxLevel(plane, right ? w - dx - 1 : dx, top ? h - dy - 1 : dy);
        const double inner = BoxLevel(plane, right ? w - 2 * dx - 1 : 2 * dx, top ? h - 2 * dy - 1 : 2 * dy);
        // level = B - A t through (tOut, corner) and (tIn, inner); flat when the two coincide.
        const double a = tOut != tIn ? (inner - corner) / (tOut - tIn) : 0;
        lines[i] = {a, corner + a * tOut};
    }
    std::sort(lines.begin(), lines.end(), [](const TCornerLine& l, const TCornerLine& r) { return l.A < r.A; });
    const double a = (lines[1].A + lines[2].A) / 2, b = (lines[1].B + lines[2].B) / 2;
    const double k = std::fabs(b) + 5;
    DivideByModel(plane, k, [&](int x, int y) { return b - a * std::pow(DoubleDistance(x, y, mx, my), 3); });
}

void RemoveLinearGradient(TQImage& image) {
    ForEveryPlane(image, RemoveLinearGradientBW);
}

void RemoveVignetting(TQImage& image) {
    ForEveryPlane(image, RemoveVignettingBW);
}

void RemoveLinearAndVignetting(TQImage& image) {
    RemoveLinearGradient(image);
    RemoveVignetting(image);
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
    counter.ParCall([&] {
        std::vector<float> samples;
        for (int y = counter.NextIndex(); y < height && !stopped.load(std::memory_order_relaxed);
             y = counter.NextIndex()) {
            CircleMedianRow(target, plane, y, radius, samples);
            if (!UpdateProgress(height, y, index, count)) stopped = true;
        }
    });
    return !stopped;
}

bool RemoveBackgroundAdaptive(TQImage& target, const TQImage& source, bool divide) {
    const int w = source.GetWidth(), h = source.GetHeight();
    if (w < 16 || h < 16) return true;
    if (!target.SameSizeAs(source, true)) return false;
    const int radius = std::min(w, h) / 3;
    bool ok = CircleMedianFilterBW(target.Plane1(), source.Plane1(), radius);
    if (ok && target.IsColor()) ok = CircleMedianFilterBW(target.RedPlane(), source.RedPlane(), radius);
    if (ok && target.IsColor()) ok = CircleMedianFilterBW(target.BluePlane(), source.BluePlane(), radius);
    ok = ok && GaussFilterWithoutMask(target, target, radius / 33.33, 0);
    if (ok) {
        ForPlanePairs(target, source, [&](TBWImage& background, const TBWImage& s) {
            const int64_t n = background.Count();
            float* bg = background.Data();
            const float* sv = s.Data();
            if (divide) {
                const double mean = background.Mean();
                for (int64_t i = 0; i < n; ++i)
                    if (bg[i] > -0.99999f) bg[i] = static_cast<float>(mean * (sv[i] + 1.0) / (bg[i] + 1.0) - 1);
            } else {
                const float top = background.MaxPositive();
                for (int64_t i = 0; i < n; ++i) bg[i] = top + sv[i] - bg[i];
            }
        });
    }
    UpdateProgress(1, 1);
    return ok;
}
