// One computation of the mask smoothing dialog on a 4096 x 4096 mask (sigma 3, truncation, the
// grey paint over the view), beside OpenCV's GaussianBlur of the same 16-bit values with sigma 3 in
// the same run. The argument is the thread count, 0 for all.
#include "BenchThreads.h"
#include "core/ImaMask.h"
#include "core/LibBitmap.h"
#include "dialogs/editmodes/MaskSmoothRules.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kSide = 4096;

// A disc over the middle with a hard edge, the usual shape before smoothing.
const TQMask& Backup() {
    static TQMask* mask = [] {
        auto* m = new TQMask;
        m->SetSize(kSide, kSide);
        m->Allocate();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                m->SetValue(x, y, std::hypot(x - kSide / 2.0, y - kSide / 2.0) < kSide * 0.35 ? 65535 : 0);
        return m;
    }();
    return *mask;
}

void Threads(benchmark::internal::Benchmark* b) {
    for (int64_t threads : {1, 0}) b->Args({threads});
    b->ArgNames({"threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
} // namespace

static void BM_MaskSmoothCompute(benchmark::State& state) {
    TBenchThreads threads(state, 0);
    TQMask mask;
    mask.SetSize(kSide, kSide);
    mask.Allocate();
    TBitmap view(kSide, kSide);
    PrepareLuminance(view);
    // Sigma 0.6 x 5 = 3.
    for (auto _ : state) ComputeSmoothedMask(Backup(), mask, 5, 0.001, view);
}
BENCHMARK(BM_MaskSmoothCompute)->Apply(Threads);

static void BM_OpenCVGaussianBlur16(benchmark::State& state) {
    const int previous = cv::getNumThreads();
    if (state.range(0) > 0) cv::setNumThreads(static_cast<int>(state.range(0)));
    const cv::Mat in(kSide, kSide, CV_16U, const_cast<uint16_t*>(Backup().Values()));
    cv::Mat out(kSide, kSide, CV_16U, cv::Scalar(0));
    for (auto _ : state) cv::GaussianBlur(in, out, cv::Size(0, 0), 3, 3, cv::BORDER_REFLECT);
    cv::setNumThreads(previous);
}
BENCHMARK(BM_OpenCVGaussianBlur16)->Apply(Threads);
