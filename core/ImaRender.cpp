#include "core/ImaRender.h"

#include "core/ImaColor.h"
#include "core/LibBitmap.h"
#include "core/LibNumeric.h"
#include "core/LibThreads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <immintrin.h>

namespace {

// The one palette that also changes a colour image: inverted grey shows it as a negative.
constexpr int kNegativePalette = 1;

// The SSE twin of DisplayStep for four values; the same operations in the same order.
struct TStepper {
    __m128 Low, High, Scale;

    TStepper(float low, float high, float scale)
        : Low(_mm_set1_ps(low)), High(_mm_set1_ps(high)), Scale(_mm_set1_ps(scale)) {}

    void Steps(const float* values, int32_t steps[4]) const {
        const __m128 v = _mm_loadu_ps(values);
        __m128 t = _mm_mul_ps(_mm_sub_ps(v, Low), Scale);
        // maxps gives its second operand for NaN, as "t > 0 ? t : 0" does.
        t = _mm_max_ps(t, _mm_setzero_ps());
        t = _mm_min_ps(t, _mm_set1_ps(static_cast<float>(kVisuLutLast)));
        __m128i step = _mm_cvtps_epi32(t);
        const __m128i atHigh = _mm_castps_si128(_mm_cmpge_ps(v, High));
        const __m128i aboveLow = _mm_castps_si128(_mm_cmpgt_ps(v, Low));
        step = _mm_or_si128(_mm_and_si128(atHigh, _mm_set1_epi32(kVisuLutLast)), _mm_andnot_si128(atHigh, step));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(steps), _mm_and_si128(step, aboveLow));
    }
};

uint32_t ColourPixel(uint8_t red, uint8_t green, uint8_t blue) {
    return uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
}

template <bool Invert> void ColorRows(TRenderJob& job, int64_t from) {
    const uint8_t* table = job.Table;
    for (int64_t i = from; i < job.Count; ++i) {
        const uint32_t c = ColourPixel(table[DisplayStep(job.Red[i], job.Low, job.High, job.Scale)],
                                       table[DisplayStep(job.Green[i], job.Low, job.High, job.Scale)],
                                       table[DisplayStep(job.Blue[i], job.Low, job.High, job.Scale)]);
        job.Output[i] = Invert ? 0xFFFFFF - c : c;
    }
}

template <bool Invert> void ColorRowsSSE(TRenderJob& job) {
    const TStepper stepper(job.Low, job.High, job.Scale);
    const uint8_t* table = job.Table;
    const int64_t whole = job.Count & ~int64_t{3};
    alignas(16) int32_t r[4], g[4], b[4];
    for (int64_t i = 0; i < whole; i += 4) {
        stepper.Steps(job.Red + i, r);
        stepper.Steps(job.Green + i, g);
        stepper.Steps(job.Blue + i, b);
        for (int k = 0; k < 4; ++k) {
            const uint32_t c = ColourPixel(table[r[k]], table[g[k]], table[b[k]]);
            job.Output[i + k] = Invert ? 0xFFFFFF - c : c;
        }
    }
    ColorRows<Invert>(job, whole);
    job.Done = 1;
}

template <bool UsePalette> void MonoRows(TRenderJob& job, int64_t from) {
    for (int64_t i = from; i < job.Count; ++i) {
        const uint8_t level = job.Table[DisplayStep(job.Green[i], job.Low, job.High, job.Scale)];
        job.Output[i] = UsePalette ? job.Palette[level] : level * 0x010101u;
    }
}

// The pixel of every step, so that a pixel takes one look-up instead of a level and then its colour.
template <bool UsePalette> void StepPixels(const TRenderJob& job, uint32_t* pixels) {
    for (int s = 0; s < kVisuLutSize; ++s) {
        const uint8_t level = job.Table[s];
        pixels[s] = UsePalette ? job.Palette[level] : level * 0x010101u;
    }
}

template <bool UsePalette> void MonoRowsSSE(TRenderJob& job) {
    alignas(64) uint32_t pixels[kVisuLutSize];
    StepPixels<UsePalette>(job, pixels);
    const TStepper stepper(job.Low, job.High, job.Scale);
    const int64_t whole = job.Count & ~int64_t{3};
    alignas(16) int32_t s[4];
    for (int64_t i = 0; i < whole; i += 4) {
        stepper.Steps(job.Green + i, s);
        for (int k = 0; k < 4; ++k) job.Output[i + k] = pixels[s[k]];
    }
    MonoRows<UsePalette>(job, whole);
}

// TStepper's operations on eight values, in the same order; the comparisons are the same ordered
// ones, false for NaN.
struct TStepper8 {
    __m256 Low, High, Scale;

    __attribute__((target("avx2"))) TStepper8(float low, float high, float scale)
        : Low(_mm256_set1_ps(low)), High(_mm256_set1_ps(high)), Scale(_mm256_set1_ps(scale)) {}

    __attribute__((target("avx2"))) __m256i Steps(const float* values) const {
        const __m256 v = _mm256_loadu_ps(values);
        __m256 t = _mm256_mul_ps(_mm256_sub_ps(v, Low), Scale);
        t = _mm256_max_ps(t, _mm256_setzero_ps());
        t = _mm256_min_ps(t, _mm256_set1_ps(static_cast<float>(kVisuLutLast)));
        const __m256i step = _mm256_cvtps_epi32(t);
        const __m256i atHigh = _mm256_castps_si256(_mm256_cmp_ps(v, High, _CMP_GE_OQ));
        const __m256i aboveLow = _mm256_castps_si256(_mm256_cmp_ps(v, Low, _CMP_GT_OQ));
        return _mm256_and_si256(_mm256_blendv_epi8(step, _mm256_set1_epi32(kVisuLutLast), atHigh), aboveLow);
    }
};

template <bool UsePalette> __attribute__((target("avx2"))) void MonoRowsAVX2(TRenderJob& job) {
    alignas(64) uint32_t pixels[kVisuLutSize];
    StepPixels<UsePalette>(job, pixels);
    const TStepper8 stepper(job.Low, job.High, job.Scale);
    const int64_t whole = job.Count & ~int64_t{7};
    for (int64_t i = 0; i < whole; i += 8) {
        const __m256i steps = stepper.Steps(job.Green + i);
        const __m256i out = _mm256_i32gather_epi32(reinterpret_cast<const int*>(pixels), steps, 4);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(job.Output + i), out);
    }
    MonoRows<UsePalette>(job, whole);
}

void RGBLevelsRows(TRenderJob& job, int64_t from) {
    const uint8_t* green = job.Table;
    const uint8_t* red = job.Table + kVisuLutSize;
    const uint8_t* blue = job.Table + 2 * kVisuLutSize;
    for (int64_t i = from; i < job.Count; ++i)
        job.Output[i] = ColourPixel(red[DisplayStep(job.Red[i], job.LowRed, job.HighRed, job.ScaleRed)],
                                    green[DisplayStep(job.Green[i], job.Low, job.High, job.Scale)],
                                    blue[DisplayStep(job.Blue[i], job.LowBlue, job.HighBlue, job.ScaleBlue)]);
}

} // namespace

void RenderColorRows(TRenderJob& job, bool invert) { invert ? ColorRows<true>(job, 0) : ColorRows<false>(job, 0); }
void RenderColorRowsSSE(TRenderJob& job) { ColorRowsSSE<false>(job); }
void RenderColorRowsSSEInv(TRenderJob& job) { ColorRowsSSE<true>(job); }
void RenderMonoRows(TRenderJob& job, bool usePalette) { usePalette ? MonoRows<true>(job, 0) : MonoRows<false>(job, 0); }
void RenderMonoRowsSSE(TRenderJob& job) { MonoRowsSSE<false>(job); }
void RenderMonoRowsSSEPal(TRenderJob& job) { MonoRowsSSE<true>(job); }
void RenderMonoRowsAVX2(TRenderJob& job) { MonoRowsAVX2<false>(job); }
void RenderMonoRowsAVX2Pal(TRenderJob& job) { MonoRowsAVX2<true>(job); }
void RenderRGBLevelsRows(TRenderJob& job) { RGBLevelsRows(job, 0); }

void RenderRGBLevelsRowsSSE(TRenderJob& job) {
    const TStepper greenSteps(job.Low, job.High, job.Scale);
    const TStepper redSteps(job.LowRed, job.HighRed, job.ScaleRed);
    const TStepper blueSteps(job.LowBlue, job.HighBlue, job.ScaleBlue);
    const uint8_t* green = job.Table;
    const uint8_t* red = job.Table + kVisuLutSize;
    const uint8_t* blue = job.Table + 2 * kVisuLutSize;
    const int64_t whole = job.Count & ~int64_t{3};
    alignas(16) int32_t r[4], g[4], b[4];
    for (int64_t i = 0; i < whole; i += 4) {
        redSteps.Steps(job.Red + i, r);
        greenSteps.Steps(job.Green + i, g);
        blueSteps.Steps(job.Blue + i, b);
        for (int k = 0; k < 4; ++k) job.Output[i + k] = ColourPixel(red[r[k]], green[g[k]], blue[b[k]]);
    }
    RGBLevelsRows(job, whole);
    job.Done = 1;
}

namespace {

// Pixels per work item of a split rendering: whole vector groups.
constexpr int64_t kRenderItemPixels = 4096;

// The part of a job from pixel first on, count pixels long.
TRenderJob Slice(const TRenderJob& job, int64_t first, int64_t count) {
    TRenderJob part = job;
    part.Count = count;
    part.Output += first;
    for (const float** plane : {&part.Red, &part.Green, &part.Blue})
        if (*plane) *plane += first;
    return part;
}

} // namespace

void HalveRenderJob(TRenderJob& job) { job.Count /= 2; }

void SecondHalfRenderJob(TRenderJob& job) {
    const int64_t half = job.Count / 2;
    job = Slice(job, half, job.Count - half);
}

void RunRenderJob(TRenderJob& job, bool split, void (*routine)(TRenderJob&)) {
    const int64_t items = (job.Count + kRenderItemPixels - 1) / kRenderItemPixels;
    if (!split || items < 2) {
        routine(job);
        return;
    }
    // Every part writes only its own pixels; the parts are joined before the call returns.
    std::atomic<int32_t> done{1};
    ParallelForBands(static_cast<int>(items), [&](int begin, int end) {
        const int64_t first = begin * kRenderItemPixels;
        TRenderJob part = Slice(job, first, std::min(job.Count, end * kRenderItemPixels) - first);
        routine(part);
        if (part.Done == 0) done.store(0, std::memory_order_relaxed);
    });
    job.Done = done.load(std::memory_order_relaxed);
}

void AddRGB(uint32_t& colour, int dr, int dg, int db) {
    int r = static_cast<int>(colour >> 16 & 0xFF) + dr;
    int g = static_cast<int>(colour >> 8 & 0xFF) + dg;
    int b = static_cast<int>(colour & 0xFF) + db;
    ClampByte(r);
    ClampByte(g);
    ClampByte(b);
    colour = ColourPixel(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}

uint32_t DisplayColour(const TQImage& image, double scale, float green, float red, float blue) {
    const uint8_t* table = image.Visu().ByteTable();
    auto level = [&](float v) -> uint32_t { return LookupLevel(table, v, image.DisplayLow, image.DisplayHigh, scale); };
    const TQPalette& palette = image.Visu().Palette();
    if (!image.IsColor()) return palette.PackedColour(static_cast<int>(level(green)));
    const uint32_t colour = level(red) << 16 | level(green) << 8 | level(blue);
    return palette.GetType() == kNegativePalette ? 0xFFFFFF - colour : colour;
}

TRenderRoutine DisplayRenderJob(const TQImage& image, bool vector, TRenderJob& job) {
    job.Low = image.DisplayLow;
    job.High = image.DisplayHigh;
    CalcVisuScale(job.Scale, job.Low, job.High);
    job.Table = image.Visu().ByteTable();
    job.Green = image.Plane1().Data();
    job.Palette = image.Visu().Palette().Packed();
    const int paletteType = image.Visu().Palette().GetType();
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (image.IsColor()) {
        job.Red = image.RedPlane().Data();
        job.Blue = image.BluePlane().Data();
        if (paletteType == kNegativePalette)
            return vector ? RenderColorRowsSSEInv : [](TRenderJob& j) { RenderColorRows(j, true); };
        return vector ? RenderColorRowsSSE : [](TRenderJob& j) { RenderColorRows(j, false); };
    }
    if (paletteType != 0)
        return vector ? (avx2 ? RenderMonoRowsAVX2Pal : RenderMonoRowsSSEPal)
                      : [](TRenderJob& j) { RenderMonoRows(j, true); };
    return vector ? (avx2 ? RenderMonoRowsAVX2 : RenderMonoRowsSSE) : [](TRenderJob& j) { RenderMonoRows(j, false); };
}

void TQImage::RenderToBitmap(TBitmap& bitmap) const {
    if (bitmap.Format() != TPixelFormat::pf32bit || bitmap.Width() != GetWidth() || bitmap.Height() != GetHeight() ||
        bitmap.Empty() || !plane1_->IsAllocated())
        return;
    const bool large = IsLargeImage();
    TRenderJob job;
    const TRenderRoutine routine = DisplayRenderJob(*this, large && UseSSE(), job);
    job.Count = GetPixelCount();
    job.Output = reinterpret_cast<uint32_t*>(bitmap.Row(0));
    RunRenderJob(job, large && UseThreads(), routine);
}

void TQImage::RenderRGBLevels(uint32_t* output, const uint8_t* tableBanks, float lowRed, float highRed,
                              float lowGreen, float highGreen, float lowBlue, float highBlue) const {
    if (!output || !tableBanks || !plane1_->IsAllocated()) return;
    TRenderJob job;
    job.Count = GetPixelCount();
    job.Table = tableBanks;
    job.Output = output;
    job.Green = plane1_->Data();
    job.Red = RedPlane().Data();
    job.Blue = BluePlane().Data();
    job.Low = lowGreen;
    job.High = highGreen;
    CalcVisuScale(job.Scale, job.Low, job.High);
    job.LowRed = lowRed;
    job.HighRed = highRed;
    CalcVisuScale(job.ScaleRed, job.LowRed, job.HighRed);
    job.LowBlue = lowBlue;
    job.HighBlue = highBlue;
    CalcVisuScale(job.ScaleBlue, job.LowBlue, job.HighBlue);
    RunRenderJob(job, IsLargeImage() && UseThreads(), IsLargeImage() && UseSSE() ? RenderRGBLevelsRowsSSE : RenderRGBLevelsRows);
}

void TQImage::RenderIcon(TBitmap& bitmap) const {
    constexpr int kSide = 16;
    constexpr uint32_t kBackground = 0x8C9C8C; // also the icon's transparent colour
    if (bitmap.Format() != TPixelFormat::pf32bit || bitmap.Width() != kSide || bitmap.Height() != kSide) return;
    const int width = GetWidth(), height = GetHeight();
    const bool smooth = width >= 64 || height >= 64;
    const double d = IntMax(width, height) / 16.1;
    if (d <= 0) return;
    int cMin = kSide, cMax = -1, rMin = kSide, rMax = -1;
    for (int r = -7; r <= 8; ++r)
        for (int c = -7; c <= 8; ++c) {
            const int x = static_cast<int>(std::floor(d * (width / d / 2 + c)));
            const int y = static_cast<int>(std::floor(d * (height / d / 2 + r)));
            uint32_t colour = kBackground;
            if (x >= 0 && x < width && y >= 0 && y < height) {
                colour = GetDisplayColor(x, y, smooth);
                AddRGB(colour, 40, 40, 40);
                if (colour == kBackground) colour = 0x909C90;
                cMin = IntMin(cMin, c + 7);
                cMax = IntMax(cMax, c + 7);
                rMin = IntMin(rMin, r + 7);
                rMax = IntMax(rMax, r + 7);
            }
            bitmap.SetPixel(c + 7, r + 7, colour);
        }
    auto shade = [&](int c, int r, int delta) {
        uint32_t colour = bitmap.GetPixel(c, r);
        AddRGB(colour, delta, delta, delta);
        bitmap.SetPixel(c, r, colour);
    };
    if (cMax >= 0) {
        for (int c = cMin; c <= cMax; ++c) shade(c, rMax, 50);
        for (int r = rMin; r <= rMax; ++r) shade(cMin, r, 50);
        for (int c = cMin; c <= cMax; ++c) shade(c, rMin, -30);
        for (int r = rMin; r <= rMax; ++r) shade(cMax, r, -30);
    }
    bitmap.SetPixel(0, 0, kBackground);
}

void TQImage::RenderThumbnail(TBitmap& bitmap, int size) const {
    const int width = GetWidth(), height = GetHeight();
    if (size < 1 || !plane1_->IsAllocated()) return;
    const bool wide = width >= height;
    const int shorter = static_cast<int>(std::max<int64_t>(1, int64_t{size} * IntMin(width, height) / IntMax(width, height)));
    if (!bitmap.SetSize(wide ? size : shorter, wide ? shorter : size, TPixelFormat::pf32bit)) return;
    const double c = wide ? static_cast<double>(width) / bitmap.Width() : static_cast<double>(height) / bitmap.Height();
    const int e = static_cast<int>(std::floor(DoubleMin(static_cast<double>(height) / bitmap.Height(),
                                                        static_cast<double>(width) / bitmap.Width())));
    const double scale = DisplayScaleOrZero(DisplayLow, DisplayHigh, 1e-9);
    auto value = [e](const TBWImage& plane, int x, int y) {
        return e < 2 ? plane.GetPixel(x, y) : plane.LocalMean3x3(x, y, e);
    };
    for (int f = 0; f < bitmap.Height(); ++f)
        for (int g = 0; g < bitmap.Width(); ++g) {
            const int x = static_cast<int>(std::floor(c * g)), y = static_cast<int>(std::floor(c * f));
            const uint32_t colour = IsColor() ? DisplayColour(*this, scale, value(*plane1_, x, y), value(*plane2_, x, y),
                                                              value(*plane3_, x, y))
                                              : DisplayColour(*this, scale, value(*plane1_, x, y), 0, 0);
            bitmap.SetPixel(g, f, colour);
        }
}
