// Display of the selection over the rendered view: unselected pixels are shaded, fully selected
// pixels (65280 and more) are left untouched. The vector path gives the plain path's result exactly.
#include "core/ImaMask.h"
#include "core/LibBitmap.h"
#include "core/LibThreads.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Mixes the four bytes separately: alpha 0 gives a, 256 gives b exactly. The weights add up to
// 256, so a byte cannot spill into the next. Bytes 100 and 200 at alpha 128 give 150.
uint32_t BlendPixel(uint32_t a, uint32_t b, int alpha) {
    alpha = std::clamp(alpha, 0, 256);
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = (a >> shift) & 255, cb = (b >> shift) & 255;
        result |= ((ca * (256 - alpha) + cb * alpha) >> 8) << shift;
    }
    return result;
}

namespace {
// This is 255 * 256, the lowest value whose high byte is 255; the vector path relies on that when
// it compares only high bytes.
constexpr uint16_t FullySelected = 65280;

// One shift serves all the channels, and the mask removes bits that slid in from the neighbouring
// byte. Each channel is then at most 31, so the additions cannot carry; the top byte becomes 0.
uint32_t Tint(uint32_t pixel) { return ((pixel >> 3) & 0x1F1F1F) + 0x501008; }
// Bit 3 of x ^ y changes every 8 pixels in either direction: (7, 0) and (8, 8) share a colour, (8,
// 0) has the other.
uint32_t CheckerColour(int x, int y) { return ((x ^ y) & 8) ? 0xF8F8F8 : 0xE4E4E4; }

// Where the shade of a pixel comes from.
enum class TShadeSource { Checkerboard, Tint, Background };

// The source is chosen at compile time, so background is read only in the Background case and may
// be null in the others.
template <TShadeSource Source>
uint32_t ShadeOf(uint32_t pixel, int x, int y, const uint32_t* background) {
    if constexpr (Source == TShadeSource::Checkerboard) return CheckerColour(x, y);
    else if constexpr (Source == TShadeSource::Tint) return Tint(pixel);
    else return background[x];
}

// Starts at from, to finish the pixels the vector loop left at the end of the row, or to do the
// whole row when from is 0.
template <TShadeSource Source>
void ShadePlain(uint32_t* row, const uint16_t* mask, int from, int width, int y, const uint32_t* background) {
    for (int x = from; x < width; ++x) {
        const uint16_t v = mask[x];
        if (v >= FullySelected) continue;
        const uint32_t shade = ShadeOf<Source>(row[x], x, y, background);
        // The blend weight here runs up to 254. Values 1 to 255 have a high byte of 0 and so also
        // give the plain shade.
        row[x] = v == 0 ? shade : BlendPixel(shade, row[x], v >> 8);
    }
}

#ifdef __SSE2__
// Four pixels at a time. Fully selected pixels get alpha 256, which gives the pixel back exactly,
// and a value of 0 gives alpha 0, the shade alone: so one blend serves every case.
template <TShadeSource Source>
int ShadeSse2(uint32_t* row, const uint16_t* mask, int width, int y, const uint32_t* background) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i all255 = _mm_set1_epi16(255);
    const __m128i all256 = _mm_set1_epi16(256);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        // Loads four mask values into the low half and keeps their high bytes; the upper four
        // lanes are zero.
        __m128i alpha = _mm_srli_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask + x)), 8);
        const __m128i full = _mm_cmpeq_epi16(alpha, all255);
        // Only the low eight bytes belong to the four pixels. When all of them are fully selected,
        // the row is left unwritten.
        if ((_mm_movemask_epi8(full) & 0xFF) == 0xFF) continue;
        // The comparison yields -1 where it holds, so subtracting it turns 255 into 256 and leaves
        // other weights alone.
        alpha = _mm_sub_epi16(alpha, full);
        __m128i* at = reinterpret_cast<__m128i*>(row + x);
        const __m128i pixel = _mm_loadu_si128(at);
        __m128i shade;
        // One colour is enough for the group: x is a multiple of 4, so four pixels never straddle
        // an 8-pixel square.
        if constexpr (Source == TShadeSource::Checkerboard)
            shade = _mm_set1_epi32(static_cast<int>(CheckerColour(x, y)));
        else if constexpr (Source == TShadeSource::Tint)
            shade = _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(pixel, 3), _mm_set1_epi32(0x1F1F1F)),
                                  _mm_set1_epi32(0x501008));
        else
            shade = _mm_loadu_si128(reinterpret_cast<const __m128i*>(background + x));
        // Repeats each weight for the four bytes of its pixel: a0 a0 a1 a1 a2 a2 a3 a3 first, then
        // a0 and a1 four times each in alphaLo, a2 and a3 in alphaHi.
        const __m128i pairs = _mm_unpacklo_epi16(alpha, alpha);
        const __m128i alphaLo = _mm_unpacklo_epi32(pairs, pairs);
        const __m128i alphaHi = _mm_unpackhi_epi32(pairs, pairs);
        const auto blend = [&](__m128i s, __m128i p, __m128i a) {
            // The sum is at most 255 * 256 = 65280, which fits in an unsigned 16-bit lane; the
            // shift must therefore be the logical one.
            const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(s, _mm_sub_epi16(all256, a)), _mm_mullo_epi16(p, a));
            return _mm_srli_epi16(sum, 8);
        };
        const __m128i lo = blend(_mm_unpacklo_epi8(shade, zero), _mm_unpacklo_epi8(pixel, zero), alphaLo);
        const __m128i hi = blend(_mm_unpackhi_epi8(shade, zero), _mm_unpackhi_epi8(pixel, zero), alphaHi);
        _mm_storeu_si128(at, _mm_packus_epi16(lo, hi));
    }
    // The number of pixels dealt with, from which ShadePlain goes on.
    return x;
}
#endif

// The top byte is kept and also added to the red one, capped at 255: grey 100 with top 200 gives
// red 255, green and blue 100.
uint32_t GreyPixel(uint32_t pixel, uint16_t value) {
    const uint32_t grey = value >> 8, top = pixel >> 24;
    return top << 24 | std::min(grey + top, 255u) << 16 | grey << 8 | grey;
}

// GreyPixel eight pixels at a time, without branches.
void PaintGreyRow(const uint16_t* mask, uint32_t* row, int width) {
    using TU16x8 = uint16_t __attribute__((vector_size(16)));
    using TI32x8 = int32_t __attribute__((vector_size(32)));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        TU16x8 values;
        TI32x8 pixels;
        std::memcpy(&values, mask + x, sizeof values);
        std::memcpy(&pixels, row + x, sizeof pixels);
        const TI32x8 grey = __builtin_convertvector(values >> 8, TI32x8);
        // The lanes are signed, so the shift copies the sign bit downwards; the mask brings the
        // byte back to 0..255.
        const TI32x8 top = (pixels >> 24) & 255;
        TI32x8 red = grey + top;
        red = red > 255 ? TI32x8{} + 255 : red;
        pixels = top << 24 | red << 16 | grey << 8 | grey;
        std::memcpy(row + x, &pixels, sizeof pixels);
    }
    for (; x < width; ++x) row[x] = GreyPixel(row[x], mask[x]);
}

template <TShadeSource Source>
void ShadeRows(const uint16_t* values, TBitmap& bitmap, const TBitmap* background) {
    const int width = bitmap.Width();
#ifdef __SSE2__
    const bool sse = UseSSE();
#endif
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bitmap.Row(y));
        // Mask rows follow each other without padding, so the bitmap width serves as the mask's
        // stride. ShadeReady has to confirm equal sizes first.
        const uint16_t* mask = values + int64_t{y} * width;
        const uint32_t* back = background ? reinterpret_cast<const uint32_t*>(background->Row(y)) : nullptr;
        int from = 0;
#ifdef __SSE2__
        if (sse) from = ShadeSse2<Source>(row, mask, width, y, back);
#endif
        ShadePlain<Source>(row, mask, from, width, y, back);
    }
}
} // namespace

// Callers reinterpret bitmap rows as 32-bit pixels and index the mask by the same coordinates, so
// this check must precede any drawing.
bool TQMask::ShadeReady(const TBitmap& bitmap) const {
    return IsAllocated() && bitmap.Format() == TPixelFormat::pf32bit && bitmap.Width() == width_ &&
           bitmap.Height() == height_ && !bitmap.Empty();
}

void TQMask::DrawShade(TBitmap& bitmap, bool checkerboard) const {
    if (!ShadeReady(bitmap)) return;
    if (checkerboard)
        ShadeRows<TShadeSource::Checkerboard>(values_, bitmap, nullptr);
    else
        ShadeRows<TShadeSource::Tint>(values_, bitmap, nullptr);
}

// Unselected pixels take the background, partly selected ones a mix. The two bitmaps must be
// distinct objects, both matching the mask.
void TQMask::DrawOverBackground(TBitmap& bitmap, const TBitmap& background) const {
    if (!ShadeReady(bitmap) || !ShadeReady(background) || &bitmap == &background) return;
    ShadeRows<TShadeSource::Background>(values_, bitmap, &background);
}

// Returns false, with the bitmap untouched, when it does not fit the mask.
bool TQMask::PaintGrey(TBitmap& bitmap) const {
    if (!ShadeReady(bitmap)) return false;
    // Bands are ranges of rows and a row depends on no other, so the workers need no locking among
    // themselves.
    ParallelForBands(
        height_,
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                PaintGreyRow(values_ + int64_t{y} * width_, reinterpret_cast<uint32_t*>(bitmap.Row(y)), width_);
        },
        ThreadsForBytes(count_ * 10));
    return true;
}
