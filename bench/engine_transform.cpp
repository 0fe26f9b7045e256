// Geometric transforms, gradient filters, drizzle and merge on a 4096 x 4096 (16 Mpx) star field,
// rotation and Sobel beside OpenCV's warpAffine and Sobel on the same pixels in the same run. The
// last argument of a benchmark is its thread count.
#include "core/LibNumeric.h"
#include "core/LibThreads.h"
#include "engine/IPGradient.h"
#include "engine/IPTransform.h"
#include "tests/engine/StarField.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>


namespace {
constexpr int kSide = 4096;
constexpr double kAngle = 17.5;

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
    b->Arg(1)->Arg(2)->Arg(8)->ArgNames({"threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
    // On a shared machine the fastest of the repetitions is the one least disturbed by others.
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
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
    Measure(state, [&] { RotateImage(MonoTarget(), Sky(), false, kAngle); });
}
BENCHMARK(BM_RotateImage)->Apply(Threads);

// The same map as ours handed over as the inverse one (each target pixel's source position), with
// our outside value for positions off the source. OpenCV rounds the positions to 1/32 pixel, so the
// two outputs differ slightly; the largest difference on pixels whose four neighbours lie inside the
// source is checked once before timing.
static void BM_OpenCVWarpAffine(benchmark::State& state) {
    TBWImage& source = const_cast<TBWImage&>(Sky().Plane1());
    const cv::Mat in(kSide, kSide, CV_32F, source.Data());
    // A plane of ours for OpenCV's output, so that both write to memory from the same allocator.
    static TBWImage* theirs = [] {
        auto* plane = new TBWImage;
        plane->SetSize(kSide, kSide);
        plane->Fill(0);
        return plane;
    }();
    cv::Mat out(kSide, kSide, CV_32F, theirs->Data());
    const double c = std::cos(kAngle * kDegree), s = std::sin(kAngle * kDegree);
    const double centre = (kSide - 1) / 2.0;
    const cv::Mat inverse = (cv::Mat_<double>(2, 3) << c, s, centre - c * centre - s * centre, -s, c,
                             centre + s * centre - c * centre);
    const TRunThreads threads(state);
    const auto run = [&] {
        cv::warpAffine(in, out, inverse, out.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                       cv::Scalar(source.OutsideValue()));
    };
    run();
    RotateImage(MonoTarget(), Sky(), false, kAngle);
    double largest = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double sx = c * x + s * y + inverse.at<double>(0, 2), sy = -s * x + c * y + inverse.at<double>(1, 2);
            if (sx < 1 || sy < 1 || sx > kSide - 2 || sy > kSide - 2) continue;
            largest = std::max(largest, std::fabs(double{out.at<float>(y, x)} - *MonoTarget().Plane1().PixelAddr(x, y)));
        }
    // A position off by at most 1/64 pixel moves a value by far less than the sky's range.
    const auto [low, high] = std::minmax_element(source.Data(), source.Data() + source.Count());
    if (!(largest < 0.01 * (*high - *low))) {
        state.SkipWithError("OpenCV's rotation differs from ours");
        return;
    }
    state.counters["max_diff"] = largest;
    Measure(state, run);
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
