// Geometric transforms, gradient filters, drizzle and merge on a 4096 x 4096 (16 Mpx) star field,
// rotation and Sobel beside OpenCV's warpAffine and Sobel on the same pixels in the same run. The
// last argument of a benchmark is its thread count, 0 for all the processor has.
#include "core/LibThreads.h"
#include "engine/IPGradient.h"
#include "engine/IPTransform.h"
#include "tests/engine/StarField.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>


namespace {
constexpr int kSide = 4096;

// A sky of 1000 with noise and a star every 64 pixels, made once; the colour image has it in all
// planes, scaled per plane. Every benchmark runs once before it is timed, so that neither the
// making of the images nor the first touch of a target's pages is counted.
const TQImage& Sky() {
    static TStarField* field = [] {
        auto* f = new TStarField(kSide, kSide, 1000, 10, 31);
        AddStarGrid(*f, 64, 2000, 6e5, 32);
        f->Render();
        return f;
    }();
    return field->image;
}

const TQImage& ColourSky() {
    static TQImage* image = [] {
        auto* colour = new TQImage;
        colour->Allocate(kSide, kSide, true);
        for (int p = 1; p <= 3; ++p) {
            Sky().Plane1().CopyDataTo(*colour->Plane(p));
            colour->Plane(p)->MulValue(0.8f + 0.1f * p);
        }
        return colour;
    }();
    return *image;
}

struct TRunThreads {
    explicit TRunThreads(const benchmark::State& state) {
        SetThreadCountOverride(static_cast<int>(state.range(0)));
        cv::setNumThreads(state.range(0) == 0 ? ProcessorCount() : static_cast<int>(state.range(0)));
    }
    ~TRunThreads() { SetThreadCountOverride(0); }
};

void Threads(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(0)->ArgNames({"threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

TQImage& MonoTarget() {
    static TQImage* image = [] {
        auto* t = new TQImage;
        t->Allocate(kSide, kSide, false);
        t->Fill(0);
        return t;
    }();
    return *image;
}

// One untimed run, the timed ones, and the pixels of the source per second.
template <class Run> void Measure(benchmark::State& state, const Run& run) {
    run();
    for (auto _ : state) run();
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
} // namespace

static void BM_RotateImage(benchmark::State& state) {
    const TRunThreads threads(state);
    Measure(state, [&] { RotateImage(MonoTarget(), Sky(), false, 17.5); });
}
BENCHMARK(BM_RotateImage)->Apply(Threads);

static void BM_OpenCVWarpAffine(benchmark::State& state) {
    TBWImage& source = const_cast<TBWImage&>(Sky().Plane1());
    const cv::Mat in(kSide, kSide, CV_32F, source.Data());
    cv::Mat out(kSide, kSide, CV_32F, MonoTarget().Plane1().Data());
    const cv::Mat rotation = cv::getRotationMatrix2D(cv::Point2f((kSide - 1) / 2.0f, (kSide - 1) / 2.0f), 17.5, 1);
    const TRunThreads threads(state);
    Measure(state, [&] { cv::warpAffine(in, out, rotation, out.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT); });
}
BENCHMARK(BM_OpenCVWarpAffine)->Apply(Threads);

static void BM_RotoTranScaleColour(benchmark::State& state) {
    TQImage target;
    target.Allocate(kSide, kSide, true);
    const TRunThreads threads(state);
    const float k = 1.01f, theta = 0.05f;
    Measure(state, [&] { RotoTranScale(target, ColourSky(), false, 12.5f, -7.25f, k * std::sin(theta), k * std::cos(theta)); });
}
BENCHMARK(BM_RotoTranScaleColour)->Apply(Threads);

static void BM_Sobel(benchmark::State& state) {
    const TRunThreads threads(state);
    Measure(state, [&] { SobelFilterBW(MonoTarget().Plane1(), Sky().Plane1(), true); });
}
BENCHMARK(BM_Sobel)->Apply(Threads);

// OpenCV's two derivatives and their magnitude: the same result as our Sobel up to the factor 0.5.
static void BM_OpenCVSobel(benchmark::State& state) {
    TBWImage& source = const_cast<TBWImage&>(Sky().Plane1());
    const cv::Mat in(kSide, kSide, CV_32F, source.Data());
    cv::Mat gx, gy, out(kSide, kSide, CV_32F, MonoTarget().Plane1().Data());
    const TRunThreads threads(state);
    auto run = [&] {
        cv::Sobel(in, gx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_REFLECT_101);
        cv::Sobel(in, gy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_REFLECT_101);
        cv::magnitude(gx, gy, out);
    };
    Measure(state, run);
}
BENCHMARK(BM_OpenCVSobel)->Apply(Threads);

static void BM_FreemanSSE(benchmark::State& state) {
    const TRunThreads threads(state);
    Measure(state, [&] { FreemanFilterBW(MonoTarget().Plane1(), Sky().Plane1(), true, true); });
}
BENCHMARK(BM_FreemanSSE)->Apply(Threads);

static void BM_FreemanPlain(benchmark::State& state) {
    const TRunThreads threads(state);
    Measure(state, [&] { FreemanFilterBW(MonoTarget().Plane1(), Sky().Plane1(), true, false); });
}
BENCHMARK(BM_FreemanPlain)->Apply(Threads);

static void BM_LarSek(benchmark::State& state) {
    const TRunThreads threads(state);
    Measure(state, [&] { LarSekFilter(MonoTarget(), Sky(), kSide / 2, kSide / 2, 3, 10); });
}
BENCHMARK(BM_LarSek)->Apply(Threads);

static void BM_DrizzleUpsample(benchmark::State& state) {
    TQImage target;
    target.Allocate(2 * kSide, 2 * kSide, false);
    const TRunThreads threads(state);
    Measure(state, [&] { DrizzleUpsample(target, Sky(), 0.3f, -0.45f); });
}
BENCHMARK(BM_DrizzleUpsample)->Apply(Threads);

static void BM_MergeFilter(benchmark::State& state) {
    TQImage target;
    Sky().CopyTo(target);
    const TRunThreads threads(state);
    Measure(state, [&] { MergeFilter(target, Sky(), moDivide, true, false, false, true, 10, 0.5, 1, 2); });
}
BENCHMARK(BM_MergeFilter)->Apply(Threads);
