#include "core/uPicture.h"

#include "core/uPictureDecoder.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool LoadImg32Picture(TImg32& raster, const std::string& path) {
    TDecodedPicture picture;
    if (DecodePicture(path, TPictureMode::Bits32, picture) != TPictureResult::Decoded) return false;
    if (!raster.SetSize(picture.width, picture.height)) return false;
    // Bottom-up rows, 4-byte aligned, B,G,R(,A) in memory: the raster's own order.
    if (picture.bitsPerPixel == 24)
        raster.LoadFromBuffer24(picture.bits.data(), true);
    else
        raster.LoadFromBuffer32(reinterpret_cast<const uint32_t*>(picture.bits.data()), true); // opacity -> transparency
    return true;
}

uint32_t LerpPixels(uint32_t a, uint32_t b, int w) {
    constexpr uint32_t kMask = 0x00FF00FF;
    const uint32_t v = static_cast<uint32_t>(256 - w), u = static_cast<uint32_t>(w);
    const uint32_t even = (((a & kMask) * v + (b & kMask) * u) >> 8) & kMask;
    const uint32_t odd = (((a >> 8 & kMask) * v + (b >> 8 & kMask) * u) >> 8) & kMask;
    return even | odd << 8;
}

#if defined(__SSE2__)
uint32_t LerpPixelsSSE(uint32_t a, uint32_t b, int w) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i va = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(a)), zero);
    const __m128i vb = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(b)), zero);
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(va, _mm_set1_epi16(static_cast<short>(256 - w))),
                                      _mm_mullo_epi16(vb, _mm_set1_epi16(static_cast<short>(w))));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_srli_epi16(sum, 8), zero)));
}
#else
uint32_t LerpPixelsSSE(uint32_t a, uint32_t b, int w) { return LerpPixels(a, b, w); }
#endif

namespace {
// Both rows along x with 7-bit weights, two channels at a time, then along y.
uint32_t BilinearPlain(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, int fx, int fy) {
    constexpr uint32_t kMask = 0x00FF00FF;
    const uint32_t wx = static_cast<uint32_t>(fx >> 1), wy = static_cast<uint32_t>(fy >> 1);
    auto lerp = [](uint32_t a, uint32_t b, uint32_t w) { return ((a * (128 - w) + b * w) >> 7) & kMask; };
    uint32_t out = 0;
    for (int shift = 0; shift <= 8; shift += 8) {
        const uint32_t low = lerp(p00 >> shift & kMask, p10 >> shift & kMask, wx);
        const uint32_t high = lerp(p01 >> shift & kMask, p11 >> shift & kMask, wx);
        out |= lerp(low, high, wy) << shift;
    }
    return out;
}

#if defined(__SSE2__)
// ((a shl 8) + w (b - a)) shr 8 in 16-bit lanes: both rows at once along x, then along y.
uint32_t BilinearSSE(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, int fx, int fy) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(p01), static_cast<int>(p00)), zero);
    const __m128i b = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(p11), static_cast<int>(p10)), zero);
    const __m128i rows = _mm_srli_epi16(
        _mm_add_epi16(_mm_slli_epi16(a, 8), _mm_mullo_epi16(_mm_set1_epi16(static_cast<short>(fx)), _mm_sub_epi16(b, a))),
        8);
    const __m128i high = _mm_srli_si128(rows, 8);
    const __m128i mixed = _mm_srli_epi16(
        _mm_add_epi16(_mm_slli_epi16(rows, 8),
                      _mm_mullo_epi16(_mm_set1_epi16(static_cast<short>(fy)), _mm_sub_epi16(high, rows))),
        8);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(mixed, zero)));
}
#endif

inline uint32_t Transfer(uint32_t q, uint32_t p, int w8, bool useSSE) {
    const int fourth = static_cast<int>(p >> 24);
    if (fourth == 0 && w8 >= 256) return p;
    const int w = ((255 - fourth) * w8) >> 8;
    return useSSE ? LerpPixelsSSE(q, p, w) : LerpPixels(q, p, w);
}

int OpacityWeight(double opacity) { return static_cast<int>(RoundClamp(opacity * 256, 0, 256)); }
} // namespace

uint32_t GetPixelBilinear(const TImg32& raster, bool useSSE, double x, double y) {
    if (!raster.IsAllocated()) return 0;
    const int64_t X = SafeRound(x * 256 - 0.5), Y = SafeRound(y * 256 - 0.5);
    const int64_t ix = X >> 8, iy = Y >> 8; // toward minus infinity
    const int fx = static_cast<int>(X & 255), fy = static_cast<int>(Y & 255);
    uint32_t p00, p10, p01, p11;
    if (ix >= 0 && ix < raster.Width() - 1 && iy >= 0 && iy < raster.Height() - 1) {
        const uint32_t* low = raster.PixelAddress(static_cast<int>(ix), static_cast<int>(iy));
        const uint32_t* high = low + raster.Width();
        p00 = low[0];
        p10 = low[1];
        p01 = high[0];
        p11 = high[1];
    } else {
        const int x0 = static_cast<int>(ix), y0 = static_cast<int>(iy);
        p00 = raster.GetPixelClamped(x0, y0);
        p10 = raster.GetPixelClamped(x0 + 1, y0);
        p01 = raster.GetPixelClamped(x0, y0 + 1);
        p11 = raster.GetPixelClamped(x0 + 1, y0 + 1);
    }
#if defined(__SSE2__)
    if (useSSE) return BilinearSSE(p00, p10, p01, p11, fx, fy);
#else
    (void)useSSE;
#endif
    return BilinearPlain(p00, p10, p01, p11, fx, fy);
}

void DrawImg32(const TImg32& source, TImg32& destination, int cx, int cy, double opacity, bool useSSE) {
    const int w8 = OpacityWeight(opacity);
    const int ox = cx - source.Width() / 2, oy = cy - source.Height() / 2;
    const int x0 = IntMax(0, -ox), x1 = IntMin(source.Width(), destination.Width() - ox);
    const int y0 = IntMax(0, -oy), y1 = IntMin(source.Height(), destination.Height() - oy);
    for (int y = y0; y < y1; ++y) {
        const uint32_t* from = source.Row(y);
        uint32_t* to = destination.Row(y + oy) + ox;
        for (int x = x0; x < x1; ++x) to[x] = Transfer(to[x], from[x], w8, useSSE);
    }
}

void DrawImg32Scaled(const TImg32& source, TImg32& destination, int cx, int cy, double opacity, double scale,
                     bool useSSE) {
    if (!(scale > 0) || !std::isfinite(scale) || !source.IsAllocated()) return;
    const int w8 = OpacityWeight(opacity);
    const int64_t areaW = SafeRound(scale * source.Width()), areaH = SafeRound(scale * source.Height());
    const int64_t ox = cx - SafeRound(scale * source.Width() * 0.5), oy = cy - SafeRound(scale * source.Height() * 0.5);
    const int64_t j0 = std::max<int64_t>(0, -ox), j1 = std::min<int64_t>(areaW, destination.Width() - ox);
    const int64_t i0 = std::max<int64_t>(0, -oy), i1 = std::min<int64_t>(areaH, destination.Height() - oy);
    for (int64_t i = i0; i < i1; ++i) {
        uint32_t* to = destination.Row(static_cast<int>(i + oy));
        for (int64_t j = j0; j < j1; ++j) {
            uint32_t& q = to[j + ox];
            q = Transfer(q, GetPixelBilinear(source, useSSE, static_cast<double>(j) / scale, static_cast<double>(i) / scale),
                         w8, useSSE);
        }
    }
}
