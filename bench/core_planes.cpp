/*
 * Times whole-plane operations on 16 million floats: allocation, sums, extremes, levels, sorted
 * samples and histograms. The benchmarks that only read share one constant plane from SkyPlane,
 * while those whose call needs a writable plane first copy it, so the shared values stay the same
 * whatever the order of the runs. The byte rates count four bytes per float.
 */
#include "core/ImaBW.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kSide = 4096;

// A 4096 x 4096 plane of noisy sky values, made once.
const TBWImage& SkyPlane() {
    // The first caller builds the plane, before its timed loop starts, and later callers get the
    // same one. It is never deleted, so no destructor runs at exit.
    static TBWImage* plane = [] {
        auto* p = new TBWImage;
        p->SetSize(kSide, kSide);
        // The fixed seed repeats the same noise in every run, which keeps timings comparable.
        std::mt19937 rng(1);
        std::normal_distribution<float> noise(1000.0f, 30.0f);
        for (int64_t i = 0; i < p->Count(); ++i) p->Data()[i] = noise(rng);
        return p;
    }();
    return *plane;
}

} // namespace

// Fresh memory each time: allocation, first touch of the pages and the fill.
static void BM_PlaneAllocateAndFill(benchmark::State& state) {
    for (auto _ : state) {
        // The plane lives for one round only, so its release is timed along with the allocation
        // and the fill.
        TBWImage p;
        p.SetSize(kSide, kSide);
        p.Fill(1.5f);
        benchmark::DoNotOptimize(p.Data());
    }
    // One round is 4096 x 4096 x 4 = 67108864 bytes, or 64 MiB.
    state.SetBytesProcessed(state.iterations() * int64_t{kSide} * kSide * 4);
}
BENCHMARK(BM_PlaneAllocateAndFill)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_PlaneSum(benchmark::State& state) {
    const TBWImage& p = SkyPlane();
    for (auto _ : state) benchmark::DoNotOptimize(p.Sum());
    state.SetBytesProcessed(state.iterations() * p.Count() * 4);
}
BENCHMARK(BM_PlaneSum)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_PlaneSumAndSigma(benchmark::State& state) {
    const TBWImage& p = SkyPlane();
    double sum, sigma;
    for (auto _ : state) {
        p.SumAndSigma(sum, sigma);
        benchmark::DoNotOptimize(sigma);
    }
    state.SetBytesProcessed(state.iterations() * p.Count() * 4);
}
BENCHMARK(BM_PlaneSumAndSigma)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg 0: the scalar scan, 1: the SSE scan. The scan cleans in place, so it runs on a copy.
static void BM_PlaneMinMax(benchmark::State& state) {
    TBWImage p;
    // The copy is made once, outside the timing. Whatever the first scan cleans stays cleaned for
    // the rounds after it.
    SkyPlane().AssignTo(p);
    float mn, mx;
    for (auto _ : state) {
        p.MinMax(mn, mx, state.range(0) == 1);
        benchmark::DoNotOptimize(mx);
    }
    state.SetBytesProcessed(state.iterations() * p.Count() * 4);
}
BENCHMARK(BM_PlaneMinMax)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_PlaneMinMaxRounded(benchmark::State& state) {
    TBWImage p;
    SkyPlane().AssignTo(p);
    float mn, mx;
    for (auto _ : state) {
        p.MinMaxRounded(mn, mx, state.range(0) == 1);
        benchmark::DoNotOptimize(mx);
    }
    state.SetBytesProcessed(state.iterations() * p.Count() * 4);
}
BENCHMARK(BM_PlaneMinMaxRounded)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_PlanePercentileLevels(benchmark::State& state) {
    const TBWImage& p = SkyPlane();
    float a, b, c;
    for (auto _ : state) {
        // In a normal distribution with mean 1000 and deviation 30, the fractions 0.01, 0.5 and
        // 0.999 lie near 930, 1000 and 1093.
        GetPercentileLevels(p, a, b, c, 0.01, 0.5, 0.999);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_PlanePercentileLevels)->Unit(benchmark::kMicrosecond);

static void BM_PlaneBackgroundMedian(benchmark::State& state) {
    const TBWImage& p = SkyPlane();
    for (auto _ : state) benchmark::DoNotOptimize(p.BackgroundMedian());
}
BENCHMARK(BM_PlaneBackgroundMedian)->Unit(benchmark::kMicrosecond);

static void BM_PlaneSampleSorted(benchmark::State& state) {
    const TBWImage& p = SkyPlane();
    // The buffer has exactly as many elements as the count passed to SampleSorted and is reused,
    // so its allocation is not timed.
    std::vector<float> samples(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(SampleSorted(p, samples, static_cast<int>(state.range(0))));
}
BENCHMARK(BM_PlaneSampleSorted)->Arg(5000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Arg 0: scalar counting, 1: SSE counting.
static void BM_PlaneHistogram(benchmark::State& state) {
    TBWImage p;
    SkyPlane().AssignTo(p);
    // Two elements more than the 4096 passed to Histogram; keep the two numbers in step.
    std::vector<int32_t> bins(4098);
    for (auto _ : state) {
        // The span 800 to 1200 reaches more than six deviations of 30 to either side of the mean,
        // so practically every pixel falls inside it.
        p.Histogram(bins, 4096, 800, 1200, true, state.range(0) == 1);
        benchmark::DoNotOptimize(bins.data());
    }
    state.SetBytesProcessed(state.iterations() * p.Count() * 4);
}
BENCHMARK(BM_PlaneHistogram)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
