/*
 * Times per-pixel blending, figure drawing, halving and scaled drawing on 32-bit rasters, mostly
 * 2048 x 2048. Each benchmark sizes its rasters before the timed loop, so that setup is not
 * measured, and passes the pixel pointer to DoNotOptimize so that the compiler must keep the
 * drawing. Apart from the light benchmark, a round draws over what the previous round left.
 */
#include "core/Img32.h"
#include "core/uPicture.h"

#include <benchmark/benchmark.h>

namespace {
constexpr int kSide = 2048;

void Grey(TImg32& r, int w, int h) {
    r.SetSize(w, h);
    r.Fill(0x00406080);
}
} // namespace

// The per-pixel cost of the two light models over a whole large raster.
static void BM_BlendColorRaster(benchmark::State& state) {
    TImg32 r;
    Grey(r, kSide, kSide);
    for (auto _ : state) {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) r.BlendColor(x, y, 0x00FFC040, 0.37);
        benchmark::DoNotOptimize(r.Pixels());
    }
    // The 64-bit iteration count stands first, so the whole product is computed in 64 bits. One
    // round counts 2048 x 2048 = 4194304 pixels.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_BlendColorRaster)->Unit(benchmark::kMillisecond);

static void BM_AddLightRaster(benchmark::State& state) {
    TImg32 r;
    Grey(r, kSide, kSide);
    for (auto _ : state) {
        // Every round starts from the same dark grey; without the refill it would add light to the
        // previous round's result. The fill is part of the measured time.
        r.Fill(0x00101010);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) r.AddLight(x, y, 0x00FFC040, 0.2);
        benchmark::DoNotOptimize(r.Pixels());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_AddLightRaster)->Unit(benchmark::kMillisecond);

// A large annotation figure: a disc and a ring nearly the size of the raster.
static void BM_DiscAndRing(benchmark::State& state) {
    TImg32 r;
    Grey(r, kSide, kSide);
    const TDiscShape disc = InitDiscShape(1024, 1024, 0x00FF0000, 500);
    const TEllipseShape ring = InitEllipseShape(24, 224, 2024, 1824, 0x0000FF00, 12, false);
    for (auto _ : state) {
        DrawDiscShape(disc, r, 0.6);
        DrawEllipseShape(ring, r, 0.6);
        benchmark::DoNotOptimize(r.Pixels());
    }
}
BENCHMARK(BM_DiscAndRing)->Unit(benchmark::kMillisecond);

static void BM_Downsample2x(benchmark::State& state) {
    TImg32 source, half;
    Grey(source, 2 * kSide, 2 * kSide);
    half.SetSize(kSide, kSide);
    for (auto _ : state) {
        source.Downsample2x(half);
        benchmark::DoNotOptimize(half.Pixels());
    }
    // Counts the pixels of the halved raster, a quarter of the 4096 x 4096 source pixels.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_Downsample2x)->Unit(benchmark::kMillisecond);

// A logo scaled over the whole raster, plain and SSE pixel paths.
static void BM_DrawImg32Scaled(benchmark::State& state) {
    TImg32 logo, r;
    Grey(logo, 512, 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) logo.SetPixel(x, y, static_cast<uint32_t>(x * 0x10203 + (y << 24)));
    Grey(r, kSide, kSide);
    const bool sse = state.range(0) != 0;
    for (auto _ : state) {
        // The factor 4.0 takes the 512 logo pixels to 2048, the full side of the raster.
        DrawImg32Scaled(logo, r, kSide / 2, kSide / 2, 0.8, 4.0, sse);
        benchmark::DoNotOptimize(r.Pixels());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_DrawImg32Scaled)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
