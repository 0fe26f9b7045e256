#include "core/ImaRender.h"

#include "core/LibThreads.h"

#include <emmintrin.h>

namespace {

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

template <bool UsePalette> void MonoRowsSSE(TRenderJob& job) {
    const TStepper stepper(job.Low, job.High, job.Scale);
    const int64_t whole = job.Count & ~int64_t{3};
    alignas(16) int32_t s[4];
    for (int64_t i = 0; i < whole; i += 4) {
        stepper.Steps(job.Green + i, s);
        for (int k = 0; k < 4; ++k) {
            const uint8_t level = job.Table[s[k]];
            job.Output[i + k] = UsePalette ? job.Palette[level] : level * 0x010101u;
        }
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

void HalveRenderJob(TRenderJob& job) { job.Count /= 2; }

void SecondHalfRenderJob(TRenderJob& job) {
    const int64_t half = job.Count / 2;
    job.Count -= half;
    job.Output += half;
    for (const float** plane : {&job.Red, &job.Green, &job.Blue})
        if (*plane) *plane += half;
}

void RunRenderJob(TRenderJob& job, bool split, void (*routine)(TRenderJob&)) {
    if (!split) {
        routine(job);
        return;
    }
    TRenderJob halves[2] = {job, job};
    HalveRenderJob(halves[0]);
    SecondHalfRenderJob(halves[1]);
    // Two work items for the caller and one extra thread; a thread that cannot start leaves both
    // halves to the caller. The join waits for the second half's last pixel.
    TSyncCounter counter(2);
    counter.ParCall([&] {
        for (int i = counter.NextIndex(); i < 2; i = counter.NextIndex()) routine(halves[i]);
    });
    job.Done = halves[0].Done & halves[1].Done;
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
