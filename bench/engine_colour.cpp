// Colour synthesis on a 24-Mpx raw frame (6000 x 4000): each Bayer demosaic method, the half size
// and both complementary-colour syntheses, with OpenCV's bilinear Bayer conversion of the same
// mosaic (as 16-bit samples) beside them; LRGB combination and hue and saturation on a 24-Mpx
// colour image. The last argument of a benchmark is its thread count, 0 for all.
#include "BenchThreads.h"
#include "core/ImaColor.h"
#include "core/LibBitmap.h"
#include "engine/IPColor.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>

namespace {
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A sky mosaic: noise about 1000 with the green sites 20 % brighter, whole numbers, made once.
const TBWImage& Raw() {
    static TBWImage* raw = [] {
        auto* plane = new TBWImage;
        plane->SetSize(kWidth, kHeight);
        std::mt19937 generator(2155);
        std::normal_distribution<float> noise(1000, 40);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                *plane->PixelAddr(x, y) = std::nearbyint(noise(generator) * ((x & 1) != (y & 1) ? 1.2f : 1.0f));
        return plane;
    }();
    return *raw;
}

const TQImage& Colour() {
    static TQImage* image = [] {
        auto* result = new TQImage;
        result->Allocate(kWidth, kHeight, true);
        GRGBSynth1x1(*result, Raw(), 0, 1);
        result->CalcMinMax();
        result->AutoVisu();
        return result;
    }();
    return *image;
}

struct TRunThreads : TBenchThreads {
    explicit TRunThreads(const benchmark::State& state) : TBenchThreads(state, 1) {
        cv::setNumThreads(state.range(1) == 0 ? ProcessorCount() : static_cast<int>(state.range(1)));
    }
};

void MethodsAndThreads(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> methods) {
    for (int64_t method : methods)
        for (int64_t threads : {1, 0}) b->Args({method, threads});
    b->ArgNames({"method", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
} // namespace

static void BM_DemosaicFull(benchmark::State& state) {
    const TBWImage& raw = Raw();
    TQImage image;
    image.Allocate(kWidth, kHeight, true);
    const TRunThreads threads(state);
    GRGBSynth1x1(image, raw, 0, static_cast<int>(state.range(0)));
    for (auto _ : state) GRGBSynth1x1(image, raw, 0, static_cast<int>(state.range(0)));
    state.SetItemsProcessed(state.iterations() * raw.Count());
}
BENCHMARK(BM_DemosaicFull)->Apply([](auto* b) { MethodsAndThreads(b, {1, 2, 3}); });

static void BM_OpenCvBayerBilinear(benchmark::State& state) {
    const TBWImage& raw = Raw();
    cv::Mat mosaic(kHeight, kWidth, CV_16UC1), colour;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) mosaic.at<uint16_t>(y, x) = static_cast<uint16_t>(*raw.PixelAddr(x, y));
    const TRunThreads threads(state);
    cv::cvtColor(mosaic, colour, cv::COLOR_BayerBGGR2BGR);
    for (auto _ : state) cv::cvtColor(mosaic, colour, cv::COLOR_BayerBGGR2BGR);
    state.SetItemsProcessed(state.iterations() * raw.Count());
}
BENCHMARK(BM_OpenCvBayerBilinear)->Apply([](auto* b) { MethodsAndThreads(b, {1}); });

static void BM_DemosaicHalf(benchmark::State& state) {
    const TBWImage& raw = Raw();
    TQImage image;
    AllocateDemosaicImage(image, kWidth, kHeight, static_cast<int>(state.range(0)));
    const TRunThreads threads(state);
    DemosaicImage(image, raw, 0, static_cast<int>(state.range(0)));
    for (auto _ : state) DemosaicImage(image, raw, 0, static_cast<int>(state.range(0)));
    state.SetItemsProcessed(state.iterations() * raw.Count());
}
BENCHMARK(BM_DemosaicHalf)->Apply([](auto* b) { MethodsAndThreads(b, {0, 7}); });

// Method 0: 1x1; 1: 2x2; 2: 1x1 filtered.
static void BM_CmySynthesis(benchmark::State& state) {
    const TBWImage& raw = Raw();
    TQImage image;
    image.Allocate(kWidth, kHeight, true);
    image.Fill(0);
    const TRunThreads threads(state);
    for (auto _ : state) {
        if (state.range(0) == 0) CmySynthesis1x1(image, raw, 0, 0.2f, 0, false, false, true);
        else CmySynthesis2x2(image, raw, 0, 0.2f, 0, false, true, true, state.range(0) == 2);
    }
    state.SetItemsProcessed(state.iterations() * raw.Count());
}
BENCHMARK(BM_CmySynthesis)->Apply([](auto* b) { MethodsAndThreads(b, {0, 1, 2}); });

static void BM_LumCombine(benchmark::State& state) {
    const TQImage& colour = Colour();
    TBitmap bitmap(kWidth, kHeight);
    colour.RenderToBitmap(bitmap);
    TQImage luminance, target;
    luminance.Allocate(kWidth, kHeight, false);
    colour.Plane1().CopyDataTo(luminance.Plane1());
    target.Allocate(kWidth, kHeight, true);
    target.Fill(0);
    const TRunThreads threads(state);
    for (auto _ : state) LumCombine(target, luminance, bitmap, 900, 1500);
    state.SetItemsProcessed(state.iterations() * colour.GetPixelCount());
}
BENCHMARK(BM_LumCombine)->Apply([](auto* b) { MethodsAndThreads(b, {0}); });

// Method 0: saturation only; 1: with hue and sky protection.
static void BM_HueSaturate(benchmark::State& state) {
    const TQImage& colour = Colour();
    TQImage target;
    target.Allocate(kWidth, kHeight, true);
    target.Fill(0);
    const bool hue = state.range(0) == 1;
    const TRunThreads threads(state);
    for (auto _ : state) HueSaturateFilter(target, colour, hue, hue ? 0.1f : 0, 0.4f, 1000, 1300);
    state.SetItemsProcessed(state.iterations() * colour.GetPixelCount());
}
BENCHMARK(BM_HueSaturate)->Apply([](auto* b) { MethodsAndThreads(b, {0, 1}); });
