#include "engine/IPGradient.h"

#include "core/LibNumeric.h"
#include "engine/IPBilinear.h"
#include "engine/IPLanes.h"

#include "core/ImaColor.h"
#include "core/LibFloatArrays.h"
#include "core/LibThreads.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace {
// Two doubles as a plain vector type, usable as a template argument.
typedef double TDouble2 __attribute__((vector_size(16)));

// The nine values round a pixel, named as in the filters' formulas: a b c on the row below,
// d e f on the pixel's row, g h i on the row above.
template <class V> struct TNeighbours {
    V a, b, c, d, e, f, g, h, i;
};

TNeighbours<float> MirroredNeighbours(const TBWImage& s, int x, int y) {
    return {s.GetPixelMirrored(x - 1, y - 1), s.GetPixelMirrored(x, y - 1), s.GetPixelMirrored(x + 1, y - 1),
            s.GetPixelMirrored(x - 1, y),     s.GetPixelMirrored(x, y),     s.GetPixelMirrored(x + 1, y),
            s.GetPixelMirrored(x - 1, y + 1), s.GetPixelMirrored(x, y + 1), s.GetPixelMirrored(x + 1, y + 1)};
}

// Applies op to every pixel of rows begin .. end - 1: inside the plane from direct reads, on the
// outermost rows and columns from mirrored ones. vectorOp, when given, does four inner pixels at once.
template <class Op, class VectorOp>
void NeighbourhoodRows(TBWImage& target, const TBWImage& source, int begin, int end, const Op& op,
                       const VectorOp* vectorOp) {
    const int w = source.Width(), h = source.Height();
    for (int y = begin; y < end; ++y) {
        float* out = target.PixelAddr(0, y);
        if (y == 0 || y == h - 1 || w < 3) {
            for (int x = 0; x < w; ++x) out[x] = op(MirroredNeighbours(source, x, y));
            continue;
        }
        const float* below = source.PixelAddr(0, y - 1);
        const float* row = source.PixelAddr(0, y);
        const float* above = source.PixelAddr(0, y + 1);
        out[0] = op(MirroredNeighbours(source, 0, y));
        int x = 1;
        if constexpr (std::is_invocable_v<VectorOp, TNeighbours<TFloat4>>)
            for (; vectorOp && x + 4 <= w - 1; x += 4) {
                auto load = [](const float* p) { return _mm_loadu_ps(p); };
                _mm_storeu_ps(out + x, (*vectorOp)(TNeighbours<TFloat4>{load(below + x - 1), load(below + x),
                                                                       load(below + x + 1), load(row + x - 1),
                                                                       load(row + x), load(row + x + 1),
                                                                       load(above + x - 1), load(above + x),
                                                                       load(above + x + 1)}));
            }
        for (; x < w - 1; ++x)
            out[x] = op(TNeighbours<float>{below[x - 1], below[x], below[x + 1], row[x - 1], row[x], row[x + 1],
                                           above[x - 1], above[x], above[x + 1]});
        out[w - 1] = op(MirroredNeighbours(source, w - 1, y));
    }
}

// The 3 x 3 filters cover the rows of the selection, then blend through it.
template <class Op, class VectorOp>
void SelectionNeighbourhoodFilter(TBWImage& target, const TBWImage& source, const Op& op, const VectorOp* vectorOp) {
    if (!target.SameSize(source) || !target.IsAllocated() || !source.IsAllocated()) return;
    TPlaneRect bounds;
    target.GetMaskBounds(bounds);
    const int first = std::max(bounds.Bottom, 0), last = std::min(bounds.Top, target.Height() - 1);
    if (last >= first)
        ParallelForBands(last - first + 1, [&](int begin, int end) {
            NeighbourhoodRows(target, source, first + begin, first + end, op, vectorOp);
        });
    target.MaskBlendRows(source, 0);
}

bool SameGeometry(const TQImage& target, const TQImage& source) { return target.SameSizeAs(source, true); }

// Runs body on the green plane and, when the target is colour, on the red and blue ones (a
// monochrome source serves all three).
template <class Body> void ForPlanes(TQImage& target, const TQImage& source, const Body& body) {
    body(target.Plane1(), source.Plane1());
    if (target.IsColor()) {
        body(target.RedPlane(), source.RedPlane());
        body(target.BluePlane(), source.BluePlane());
    }
}

void CopyFirstPlaneToColour(TQImage& target) {
    if (!target.IsColor()) return;
    target.Plane1().CopyDataTo(target.RedPlane());
    target.Plane1().CopyDataTo(target.BluePlane());
}

// The eight compass responses, each the previous one with the group of three B pixels moved a
// step round the ring; the same expression serves one pixel and four.
template <class V> V CompassResponse(const TNeighbours<V>& n, V A, V B, V C, V zero, V (*maximum)(V, V)) {
    const V w = B - A;
    V r = A * (n.a + n.b + n.c + n.d + n.f) + C * n.e + B * (n.g + n.h + n.i);
    V best = maximum(zero, r);
    for (const V& step : {n.f - n.g, n.c - n.h, n.b - n.i, n.a - n.f, n.d - n.c, n.g - n.b, n.h - n.a}) {
        r = r + w * step;
        best = maximum(best, r);
    }
    return best;
}


// Means of the 3 x 3 neighbourhoods, mirrored at the border.
void Mean3x3(TBWImage& means, const TBWImage& source) {
    ParallelForBands(source.Height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            for (int x = 0; x < source.Width(); ++x) {
                double sum = 0;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i) sum += source.GetPixelMirrored(x + i, y + j);
                *means.PixelAddr(x, y) = static_cast<float>(sum / 9);
            }
    });
}

// Whether an isophote passes the pixel between two neighbouring means, and at which level.
bool IsophoteBetween(float s, float low, float high, float base, float top, float step, float& level) {
    if (low == high) return false;
    const float smaller = std::min(low, high), larger = std::max(low, high);
    if (!(s > smaller && s < larger)) return false;
    const double m = (static_cast<double>(low) + high) / 2;
    if (m < base - step / 10.0 || m > top + step / 10.0) return false;
    const double t = base + step * std::nearbyint((m - base) / step);
    if (!(t > smaller && t < larger)) return false;
    level = static_cast<float>(t);
    return true;
}

// Larson-Sekanina sample positions of pixel (x, y); the same expression for one pixel and two.
template <class V> void TurnedPositions(V x, V y, V xc, V yc, V radial, V ca, V sa, V one, V (*root)(V),
                                        V (*maximum)(V, V), V p[4]) {
    const V dx = x - xc, dy = y - yc;
    const V k = radial / maximum(root(dx * dx + dy * dy), one) + one;
    const V u = dx * k, v = dy * k;
    p[0] = xc + u * ca + v * sa;
    p[1] = yc - u * sa + v * ca;
    p[2] = xc + u * ca - v * sa;
    p[3] = yc + u * sa + v * ca;
}

__m128 LoadTwo(const float* p) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }

double MaxDouble(double u, double v) { return std::max(u, v); }
double RootDouble(double v) { return std::sqrt(v); }
TDouble2 MaxPair(TDouble2 u, TDouble2 v) { return _mm_max_pd(v, u); }
TDouble2 RootPair(TDouble2 v) { return _mm_sqrt_pd(v); }
} // namespace

void SobelFilterBW(TBWImage& target, const TBWImage& source, bool sobel) {
    const float wc = sobel ? 1.0f : 4.0f / 3, we = sobel ? 2.0f : 4.0f / 3;
    // One expression for one pixel and for four: both square roots are correctly rounded, so the
    // two forms agree exactly.
    auto magnitude = [wc, we](const auto& n, auto root) {
        const auto gy = (n.a + n.c - n.g - n.i) * wc + (n.b - n.h) * we;
        const auto gx = (n.a + n.g - n.c - n.i) * wc + (n.d - n.f) * we;
        return 0.5f * root(gx * gx + gy * gy);
    };
    auto op = [&](const TNeighbours<float>& n) { return magnitude(n, [](float v) { return std::sqrt(v); }); };
    auto vectorOp = [&](const TNeighbours<TFloat4>& n) {
        return magnitude(n, [](TFloat4 v) -> TFloat4 { return _mm_sqrt_ps(v); });
    };
    SelectionNeighbourhoodFilter(target, source, op, &vectorOp);
}

void SobelFilter(TQImage& target, const TQImage& source, bool sobel) {
    if (!SameGeometry(target, source)) return;
    ForPlanes(target, source, [sobel](TBWImage& to, const TBWImage& from) { SobelFilterBW(to, from, sobel); });
}

void FreemanFilterBW(TBWImage& target, const TBWImage& source, bool freeman, bool useSSE) {
    const float A = freeman ? 0.5f : -0.375f, B = freeman ? -0.5f : 0.625f, C = freeman ? -1.0f : 0.0f;
    auto op = [=](const TNeighbours<float>& n) { return CompassResponse<float>(n, A, B, C, 0.0f, Larger<float>); };
    const TFloat4 va = _mm_set1_ps(A), vb = _mm_set1_ps(B), vc = _mm_set1_ps(C), zero = _mm_setzero_ps();
    auto vectorOp = [=](const TNeighbours<TFloat4>& n) { return CompassResponse<TFloat4>(n, va, vb, vc, zero, Larger<TFloat4>); };
    SelectionNeighbourhoodFilter(target, source, op, useSSE ? &vectorOp : nullptr);
}

void FreemanFilter(TQImage& target, const TQImage& source, bool freeman) {
    if (!SameGeometry(target, source)) return;
    const bool sse = source.IsLargeImage() && UseSSE();
    ForPlanes(target, source,
              [freeman, sse](TBWImage& to, const TBWImage& from) { FreemanFilterBW(to, from, freeman, sse); });
}

void IsoPhotesFilterBW(TBWImage& target, const TBWImage& source, bool markOnly, float base, float top, float step) {
    if (!target.SameSize(source) || !source.IsAllocated() || !target.IsAllocated()) return;
    TBWImage means(0u); // a scratch plane: no id of its own
    means.SetSize(source.Width(), source.Height());
    if (!means.IsAllocated()) return;
    Mean3x3(means, source);
    ParallelForBands(source.Height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            float* out = target.PixelAddr(0, y);
            for (int x = 0; x < source.Width(); ++x) {
                const float s = *means.PixelAddr(x, y);
                float value = 0, level = 0;
                if (IsophoteBetween(s, means.GetPixelMirrored(x - 1, y), means.GetPixelMirrored(x + 1, y), base, top,
                                    step, level))
                    value = markOnly ? 65535.0f : level;
                if (IsophoteBetween(s, means.GetPixelMirrored(x, y - 1), means.GetPixelMirrored(x, y + 1), base, top,
                                    step, level))
                    value = markOnly ? 65535.0f : level;
                out[x] = value;
            }
        }
    });
}

void IsoPhotesFilter(TQImage& target, const TQImage& source, bool markOnly, float base, float top, float step) {
    if (!target.SameSizeAs(source, false)) return;
    IsoPhotesFilterBW(target.Plane1(), source.Plane1(), markOnly, base, top, step);
    CopyFirstPlaneToColour(target);
}

void IsoPhotesArea(TQImage& target, const TQImage& source, bool setLevel, double& sum, int32_t& count, float low,
                   float high) {
    sum = 0;
    count = 0;
    if (!target.SameSizeAs(source, false)) return;
    const float* from = source.Plane1().Data();
    float* to = target.Plane1().Data();
    for (int64_t k = 0; k < source.GetPixelCount(); ++k) {
        const float v = from[k];
        const bool kept = v >= low && v <= high;
        to[k] = kept ? (setLevel ? high : v) : 0.0f;
        if (kept) {
            sum += v;
            ++count;
        }
    }
    CopyFirstPlaneToColour(target);
}

void LarSekFilterBW(TBWImage& target, const TBWImage& source, int32_t xc, int32_t yc, double radial, double angle,
                    bool useSSE) {
    if (!target.SameSize(source) || !source.IsAllocated() || !target.IsAllocated()) return;
    const double a = angle * kDegree, ca = std::cos(a), sa = std::sin(a);
    const int w = source.Width();
    ParallelForBands(source.Height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            float* out = target.PixelAddr(0, y);
            const float* in = source.PixelAddr(0, y);
            auto store = [&](int x, const double* p) {
                out[x] = 2 * in[x] - BilinearAt(source, p[0], p[1]) - BilinearAt(source, p[2], p[3]);
            };
            int x = 0;
            if (useSSE) {
                const TDouble2 vy = _mm_set1_pd(y), vxc = _mm_set1_pd(xc), vyc = _mm_set1_pd(yc);
                const TDouble2 vr = _mm_set1_pd(radial), vca = _mm_set1_pd(ca), vsa = _mm_set1_pd(sa);
                const TDouble2 one = _mm_set1_pd(1);
                for (; x + 2 <= w; x += 2) {
                    TDouble2 p[4];
                    TurnedPositions<TDouble2>(_mm_set_pd(x + 1, x), vy, vxc, vyc, vr, vca, vsa, one, RootPair, MaxPair, p);
                    double lanes[2][4];
                    for (int k = 0; k < 4; ++k) {
                        lanes[0][k] = p[k][0];
                        lanes[1][k] = p[k][1];
                    }
                    store(x, lanes[0]);
                    store(x + 1, lanes[1]);
                }
            }
            for (; x < w; ++x) {
                double p[4];
                TurnedPositions<double>(x, y, xc, yc, radial, ca, sa, 1.0, RootDouble, MaxDouble, p);
                store(x, p);
            }
        }
    });
}

void LarSekFilter(TQImage& target, const TQImage& source, int32_t xc, int32_t yc, double radial, double angle) {
    if (!target.SameSizeAs(source, false)) return;
    const bool sse = target.IsLargeImage() && UseSSE();
    ForPlanes(target, source,
              [&](TBWImage& to, const TBWImage& from) { LarSekFilterBW(to, from, xc, yc, radial, angle, sse); });
}

void GradientFilterBW(TBWImage& target, const TBWImage& source, bool useSSE, double dx, double dy) {
    if (!target.SameSize(source) || !source.IsAllocated() || !target.IsAllocated()) return;
    // Shifts come from macro records as they stand: a non-finite one is no shift, and every shift is
    // limited so that the pixel offsets below stay far inside int.
    static constexpr double kMaxShift = 1e6;
    auto limited = [](double v) { return std::isfinite(v) ? std::clamp(v, -kMaxShift, kMaxShift) : 0.0; };
    dx = limited(dx);
    dy = limited(dy);
    if (dx == 0 && dy == 0) {
        target.Fill(0);
        return;
    }
    const int w = source.Width(), h = source.Height();
    auto fraction = [](double v) { return std::fabs(v) - std::floor(std::fabs(v)); };
    if (fraction(dx) < 1e-8 && fraction(dy) < 1e-8) {
        const int ix = static_cast<int>(std::nearbyint(dx));
        const int iy = static_cast<int>(std::nearbyint(dy));
        ParallelForBands(h, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                float* out = target.PixelAddr(0, y);
                const float* in = source.PixelAddr(0, y);
                for (int x = 0; x < w; ++x) out[x] = in[x] - source.GetPixel(x + ix, y + iy);
            }
        });
        return;
    }
    // One shift for every pixel: the four weights of the bilinear read are the same everywhere.
    const int ix = static_cast<int>(std::floor(dx)), iy = static_cast<int>(std::floor(dy));
    const double fx = dx - ix, fy = dy - iy;
    const TBilinearWeights weights{{(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy}};
    // Columns whose four reads all lie inside the plane.
    const int innerBegin = std::clamp(-ix, 0, w), innerEnd = std::clamp(w - 1 - ix, innerBegin, w);
    ParallelForBands(h, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            float* out = target.PixelAddr(0, y);
            const float* in = source.PixelAddr(0, y);
            const int sy = y + iy;
            int x = 0;
            if (useSSE && sy >= 0 && sy + 1 < h) {
                for (; x < innerBegin; ++x) out[x] = in[x] - source.GetBilinearWeighted(x + ix, sy, weights);
                const float* lower = source.PixelAddr(0, sy) + ix;
                const float* upper = lower + w;
                const __m128d w0 = _mm_set1_pd(weights.W[0]), w1 = _mm_set1_pd(weights.W[1]);
                const __m128d w2 = _mm_set1_pd(weights.W[2]), w3 = _mm_set1_pd(weights.W[3]);
                auto pair = [](const float* p) { return _mm_cvtps_pd(LoadTwo(p)); };
                for (; x + 2 <= innerEnd; x += 2) {
                    const __m128d sum = _mm_add_pd(
                        _mm_add_pd(_mm_add_pd(_mm_mul_pd(w0, pair(lower + x)), _mm_mul_pd(w1, pair(lower + x + 1))),
                                   _mm_mul_pd(w2, pair(upper + x))),
                        _mm_mul_pd(w3, pair(upper + x + 1)));
                    const __m128 sample = _mm_cvtpd_ps(sum);
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_castps_si128(_mm_sub_ps(LoadTwo(in + x), sample)));
                }
            }
            for (; x < w; ++x) out[x] = in[x] - source.GetBilinearWeighted(x + ix, sy, weights);
        }
    });
}

void GradientFilter(TQImage& target, const TQImage& source, double dx, double dy) {
    if (!target.SameSizeAs(source, false)) return;
    const bool sse = target.IsLargeImage() && UseSSE();
    ForPlanes(target, source, [&](TBWImage& to, const TBWImage& from) { GradientFilterBW(to, from, sse, dx, dy); });
}

float SampleMedianAbs(const TQImage& image) {
    constexpr int kSamples = 1111;
    const int64_t count = image.GetPixelCount();
    std::vector<float> values(kSamples);
    const float* g = image.Plane1().Data();
    const float* r = image.RedPlane().Data();
    const float* b = image.BluePlane().Data();
    for (int k = 0; k < kSamples; ++k) {
        const auto i = static_cast<int64_t>(std::nearbyint(static_cast<double>(k) * (count - 1) / kSamples));
        values[k] = image.IsColor()
                        ? static_cast<float>(0.59 * std::fabs(g[i]) + 0.30 * std::fabs(r[i]) + 0.11 * std::fabs(b[i]))
                        : std::fabs(g[i]);
    }
    return QuickSelectMedian(values, kSamples);
}
