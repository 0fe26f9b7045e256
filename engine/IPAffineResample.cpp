#include "engine/IPAffineResample.h"

#include "engine/IPBilinear.h"

#include "core/LibThreads.h"

#include <algorithm>
#include <cstdint>

#include <xmmintrin.h>

namespace {
using TDouble4 = double __attribute__((vector_size(32)));
using TLong4 = int64_t __attribute__((vector_size(32)));
using TInt4 = int32_t __attribute__((vector_size(16)));
using TSingle4 = float __attribute__((vector_size(16)));

// The source as the vector loop reads it.
struct TSourceView {
    const float* Data;
    int64_t Stride;
    double Right, Top; // the positions + 0.5 must lie below these
};

// Four pixels from x on of a row whose source positions start at (rx, ry): the same operations as
// BilinearAt lane by lane, so the same values. False (nothing written) when any of the four needs
// BilinearAt's border or outside handling.
[[gnu::always_inline]] inline bool ResampleFour(const TSourceView& source, float* out, int x, double m00,
                                                double m10, double rx, double ry) {
    const TDouble4 xs = TDouble4{0, 1, 2, 3} + static_cast<double>(x);
    const TDouble4 sx = m00 * xs + rx, sy = m10 * xs + ry;
    const TDouble4 tx = sx + 0.5, ty = sy + 0.5;
    const TLong4 inside = (tx > 0.5) & (ty > 0.5) & (tx < source.Right) & (ty < source.Top);
    if (!(inside[0] & inside[1] & inside[2] & inside[3])) return false;
    // Half to even as BilinearAt rounds (the rounding mode is the default one throughout): adding
    // and taking off 2^52 leaves the nearest integer. Strictly inside, both neighbours are too.
    constexpr double kShift = 0x1p52;
    const TDouble4 ux = (tx + kShift) - kShift, uy = (ty + kShift) - kShift;
    const TInt4 cx = __builtin_convertvector(ux, TInt4), cy = __builtin_convertvector(uy, TInt4);
    // Each lane's two neighbours below and two above, as adjacent pairs.
    __m128 lower[2], upper[2];
    for (int h = 0; h < 2; ++h) {
        const float* a = source.Data + cy[2 * h] * source.Stride + cx[2 * h] - 1;
        const float* b = source.Data + cy[2 * h + 1] * source.Stride + cx[2 * h + 1] - 1;
        const auto pair = [](const float* p) { return reinterpret_cast<const __m64*>(p); };
        lower[h] = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(a - source.Stride)), pair(b - source.Stride));
        upper[h] = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(a)), pair(b));
    }
    const TSingle4 l0 = _mm_shuffle_ps(lower[0], lower[1], 0x88), l1 = _mm_shuffle_ps(lower[0], lower[1], 0xDD);
    const TSingle4 u0 = _mm_shuffle_ps(upper[0], upper[1], 0x88), u1 = _mm_shuffle_ps(upper[0], upper[1], 0xDD);
    const TDouble4 p00 = __builtin_convertvector(l0, TDouble4), p10 = __builtin_convertvector(l1, TDouble4);
    const TDouble4 p01 = __builtin_convertvector(u0, TDouble4), p11 = __builtin_convertvector(u1, TDouble4);
    const TDouble4 fx = 1 + sx - ux, fy = 1 + sy - uy;
    const TDouble4 value = (1 - fx) * (1 - fy) * p00 + fx * (1 - fy) * p10 + (1 - fx) * fy * p01 + fx * fy * p11;
    _mm_storeu_ps(out + x, __m128(__builtin_convertvector(value, TSingle4)));
    return true;
}

// Output tiles of this many rows and columns: the source pixels a tile reads stay in the caches
// whatever the turn, where a whole row would cross hundreds of source rows.
constexpr int kTileRows = 64, kTileColumns = 64;

// segment(y, from, to) over rows begin..end-1 and all columns, a tile at a time.
template <class Segment>
[[gnu::always_inline]] inline void ForTiles(int begin, int end, int width, const Segment& segment) {
    for (int top = begin; top < end; top += kTileRows)
        for (int left = 0; left < width; left += kTileColumns)
            for (int y = top; y < std::min(end, top + kTileRows); ++y) segment(y, left, std::min(width, left + kTileColumns));
}

[[gnu::always_inline]] inline void ResampleRowsVector(TBWImage& target, const TBWImage& source, double m00,
                                                      double m01, double t0, double m10, double m11, double t1,
                                                      int begin, int end) {
    const TSourceView view{source.Data(), source.Width(), source.Width() - 0.5, source.Height() - 0.5};
    ForTiles(begin, end, target.Width(), [&](int y, int from, int to) __attribute__((always_inline)) {
        float* row = target.PixelAddr(0, y);
        const double rx = m01 * y + t0, ry = m11 * y + t1;
        int x = from;
        for (; x + 4 <= to; x += 4)
            if (!ResampleFour(view, row, x, m00, m10, rx, ry))
                for (int k = x; k < x + 4; ++k) row[k] = BilinearAt(source, m00 * k + rx, m10 * k + ry);
        for (; x < to; ++x) row[x] = BilinearAt(source, m00 * x + rx, m10 * x + ry);
    });
}

void ResampleRowsPlain(TBWImage& target, const TBWImage& source, double m00, double m01, double t0, double m10,
                       double m11, double t1, int begin, int end) {
    ForTiles(begin, end, target.Width(), [&](int y, int from, int to) __attribute__((always_inline)) {
        float* row = target.PixelAddr(0, y);
        const double rx = m01 * y + t0, ry = m11 * y + t1;
        for (int x = from; x < to; ++x) row[x] = BilinearAt(source, m00 * x + rx, m10 * x + ry);
    });
}

void ResampleRowsSSE(TBWImage& target, const TBWImage& source, double m00, double m01, double t0, double m10,
                     double m11, double t1, int begin, int end) {
    ResampleRowsVector(target, source, m00, m01, t0, m10, m11, t1, begin, end);
}

// No FMA: a fused multiply-add would round differently from the plain path.
__attribute__((target("avx2"))) void ResampleRowsAVX2(TBWImage& target, const TBWImage& source, double m00,
                                                     double m01, double t0, double m10, double m11, double t1,
                                                     int begin, int end) {
    ResampleRowsVector(target, source, m00, m01, t0, m10, m11, t1, begin, end);
}

using TResampleRows = void (*)(TBWImage&, const TBWImage&, double, double, double, double, double, double, int, int);

TResampleRows ChooseRows() {
    if (!UseSSE()) return ResampleRowsPlain;
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? ResampleRowsAVX2 : ResampleRowsSSE;
}
} // namespace

void AffineResample(TBWImage& target, const TBWImage& source, double m00, double m01, double t0, double m10,
                    double m11, double t1) {
    const TResampleRows rows = ChooseRows();
    ParallelForBands(target.Height(),
                     [&](int begin, int end) { rows(target, source, m00, m01, t0, m10, m11, t1, begin, end); });
}
