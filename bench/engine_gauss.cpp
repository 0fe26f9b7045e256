// Gaussian smoothing, unsharp mask, DDP and the display stretch on a 4096 x 4096 float image,
// beside OpenCV's GaussianBlur on the same pixels in the same run. The second argument of a
// benchmark is its thread count, 0 for all the processor has.
#include "core/LibThreads.h"
#include "engine/IPGauss.h"
#include "engine/IPTransform.h"
#include "tests/engine/StarField.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>

namespace {
constexpr int kSide = 4096;

// A sky of 1000 with noise and 3000 stars, made once.
const TQImage& Sky() {
    static TStarField* field = [] {
        auto* f = new TStarField(kSide, kSide, 1000, 10, 23);
        std::mt19937 generator(24);
        auto uniform = [&generator] { return generator() / 4294967296.0; };
        for (int i = 0; i < 3000; ++i) {
            const double fwhm = 2.5 + 3 * uniform();
            f->AddStar({10 + 4076 * uniform(), 10 + 4076 * uniform(), 2000 * std::pow(300.0, uniform()), fwhm, fwhm});
        }
        f->Render();
        return f;
    }();
    return field->image;
}

// Sets the thread count of a run and takes it back afterwards.
struct TRunThreads {
    explicit TRunThreads(const benchmark::State& state) {
        SetThreadCountOverride(static_cast<int>(state.range(1)));
        cv::setNumThreads(state.range(1) == 0 ? ProcessorCount() : static_cast<int>(state.range(1)));
    }
    ~TRunThreads() { SetThreadCountOverride(0); }
};

void SigmaAndThreads(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> sigmas) {
    for (int64_t sigma : sigmas)
        for (int64_t threads : {1, 0}) b->Args({sigma, threads});
    b->ArgNames({"sigma", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
} // namespace

static void BM_GaussPlane(benchmark::State& state) {
    const TBWImage& source = Sky().Plane1();
    TBWImage target;
    target.SetSize(kSide, kSide);
    target.Fill(0);
    const TRunThreads threads(state);
    for (auto _ : state) GaussPlane(target, source, UseSSE(), static_cast<double>(state.range(0)));
    state.SetItemsProcessed(state.iterations() * source.Count());
}
BENCHMARK(BM_GaussPlane)->Apply([](auto* b) { SigmaAndThreads(b, {2, 10, 50, 100, 300}); });

static void BM_OpenCVGaussianBlur(benchmark::State& state) {
    TBWImage& source = const_cast<TBWImage&>(Sky().Plane1());
    const cv::Mat in(kSide, kSide, CV_32F, source.Data());
    cv::Mat out(kSide, kSide, CV_32F, cv::Scalar(0));
    const TRunThreads threads(state);
    const double sigma = static_cast<double>(state.range(0));
    cv::GaussianBlur(in, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT);
    for (auto _ : state) cv::GaussianBlur(in, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT);
    state.SetItemsProcessed(state.iterations() * source.Count());
}
BENCHMARK(BM_OpenCVGaussianBlur)->Apply([](auto* b) { SigmaAndThreads(b, {2, 10, 50}); });

static void BM_UnsharpMask(benchmark::State& state) {
    TQImage target;
    Sky().CopyTo(target);
    const TRunThreads threads(state);
    for (auto _ : state) UnsharpMaskFilter(target, Sky(), false, static_cast<double>(state.range(0)), 1.5);
    state.SetItemsProcessed(state.iterations() * target.GetPixelCount());
}
BENCHMARK(BM_UnsharpMask)->Apply([](auto* b) { SigmaAndThreads(b, {3}); });

static void BM_DDP(benchmark::State& state) {
    TQImage target;
    Sky().CopyTo(target);
    const TRunThreads threads(state);
    for (auto _ : state) DDPFilterAndCalcStats(target, Sky(), 100, static_cast<float>(state.range(0)), 80);
    state.SetItemsProcessed(state.iterations() * target.GetPixelCount());
}
BENCHMARK(BM_DDP)->Apply([](auto* b) { SigmaAndThreads(b, {2}); });

// The first argument is the display type; every run stretches a fresh copy of the sky.
static void BM_ApplyDisplayStretch(benchmark::State& state) {
    TQImage image;
    Sky().CopyTo(image);
    image.SetVisu(static_cast<int>(state.range(0)), 950, 3000);
    const TRunThreads threads(state);
    for (auto _ : state) {
        state.PauseTiming();
        Sky().CopyPixelsTo(image);
        state.ResumeTiming();
        ApplyDisplayStretch(image, 65535);
    }
    state.SetItemsProcessed(state.iterations() * image.GetPixelCount());
}
BENCHMARK(BM_ApplyDisplayStretch)->Apply([](auto* b) {
    for (int64_t type : {int64_t{dtLinear}, int64_t{-10}, int64_t{10}, int64_t{dtEqualize}, int64_t{dtUserCurve}})
        for (int64_t threads : {1, 0}) b->Args({type, threads});
    b->ArgNames({"type", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
});
