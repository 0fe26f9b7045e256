// The histogram window's count of a 4096 x 4096 colour image (red and blue planes on two
// workers) against the count of one of its planes alone.
#include "BenchThreads.h"
#include "core/ImaColor.h"
#include "engine/ImageHistogram.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kSide = 4096;

TQImage& SkyColour() {
    static TQImage* image = [] {
        auto* im = new TQImage;
        im->Allocate(kSide, kSide, true);
        im->RealFloat = true;
        std::mt19937 rng(33);
        std::normal_distribution<float> noise(1000.0f, 30.0f);
        for (int plane = 1; plane <= 3; ++plane) {
            TBWImage& p = *im->Plane(plane);
            for (int64_t i = 0; i < p.Count(); ++i) p.Data()[i] = noise(rng);
        }
        return im;
    }();
    return *image;
}

} // namespace

// Arg: thread count.
static void BM_ImageHistogramColour(benchmark::State& state) {
    TBenchThreads threads(state, 0);
    TQImage& image = SkyColour();
    TImageHistograms histograms;
    for (auto _ : state) {
        CountImageHistograms(image, 2049, 800, 1200, histograms);
        benchmark::DoNotOptimize(histograms.First.data());
    }
    state.SetBytesProcessed(state.iterations() * image.GetPixelCount() * 12);
}
BENCHMARK(BM_ImageHistogramColour)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same count of the green plane only: the time the colour count is measured against.
static void BM_ImageHistogramOnePlane(benchmark::State& state) {
    TBWImage& plane = SkyColour().Plane1();
    std::vector<int32_t> bins(kMaxHistogramBins + 2);
    for (auto _ : state) {
        plane.Histogram(bins, 2049, 800, 1200, true, UseSSE());
        benchmark::DoNotOptimize(bins.data());
    }
    state.SetBytesProcessed(state.iterations() * plane.Count() * 4);
}
BENCHMARK(BM_ImageHistogramOnePlane)->Unit(benchmark::kMillisecond)->UseRealTime();
