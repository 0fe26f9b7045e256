/*
 * Times the conversion of a 4096 x 4096 float image into a display bitmap, for mono and colour,
 * plain and SSE code, and several thread counts. The SSE permission is a global switch, so each
 * run sets it before the loop and turns it on again afterwards for the benchmarks that follow.
 */
#include "BenchThreads.h"
#include "core/ImaColor.h"
#include "core/LibBitmap.h"
#include "core/LibThreads.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kSide = 4096; // 16 megapixels

// A noisy sky with a logarithmic display, made once per colour mode.
const TQImage& SkyImage(bool colour) {
    auto make = [](bool c) {
        auto* image = new TQImage;
        image->Allocate(kSide, kSide, c);
        std::mt19937 rng(c ? 2 : 1);
        std::normal_distribution<float> noise(1000.0f, 300.0f);
        // Planes are numbered from 1, so the loop includes PlaneCount().
        for (int p = 1; p <= image->PlaneCount(); ++p)
            for (int64_t i = 0; i < image->GetPixelCount(); ++i) image->Plane(p)->Data()[i] = noise(rng);
        image->SetVisu(-5, 500, 2500);
        return image;
    };
    // The first call builds both images, whichever is asked for.
    static const TQImage* mono = make(false);
    static const TQImage* rgb = make(true);
    return colour ? *rgb : *mono;
}

// Arguments: colour, SSE, thread count.
void BM_RenderToBitmap(benchmark::State& state) {
    const TQImage& image = SkyImage(state.range(0) != 0);
    SetPermitSSE(state.range(1) != 0);
    TBenchThreads threads(state, 2);
    TBitmap bitmap(kSide, kSide);
    for (auto _ : state) {
        image.RenderToBitmap(bitmap);
        benchmark::DoNotOptimize(bitmap.Bits());
    }
    SetPermitSSE(true);
    // The rate counts 16.78 megapixels per round, so 10 ms a round gives about 1678.
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSide * kSide / 1e6,
                                                    benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_RenderToBitmap)
    ->ArgNames({"colour", "sse", "threads"})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->ArgsProduct({{0, 1}, {1}, {1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
