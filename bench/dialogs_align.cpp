// One star-pattern registration of a 4096 x 4096 frame as the alignment dialog runs it for each
// frame of a stack: the frame's stars measured against the kept reference stars, then the frame
// recomputed with the measured rotation. The peer of the resampling is OpenCV's warpAffine on the
// same plane in the same run; the peer of the measurement, SEP's extraction of such a frame, is
// measured apart (0.61 s). The last argument is the thread count, 0 for all.
#include "BenchStarField.h"
#include "BenchThreads.h"
#include "core/ImaBW.h"
#include "core/ImaColor.h"
#include "core/LibNumeric.h"
#include "core/LibThreads.h"
#include "dialogs/calibration/AlignRules.h"
#include "engine/IPTransform.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {
constexpr double kDegrees = 0.3;

// The star field turned by 0.3 degrees about its centre and moved by (5.4, -3.2), made once.
TQImage& MovedField() {
    static TQImage* moved = [] {
        const TQImage& field = BenchStarField();
        auto* m = new TQImage;
        m->Allocate(field.GetWidth(), field.GetHeight(), false);
        const double c = field.GetWidth() / 2;
        const double a = std::cos(kDegrees * kDegree), b = std::sin(kDegrees * kDegree);
        RotoTranScale(*m, field, false, static_cast<float>(c - a * c - b * c + 5.4),
                      static_cast<float>(c - a * c + b * c - 3.2), static_cast<float>(b), static_cast<float>(a));
        return m;
    }();
    return *moved;
}

void Threads(benchmark::internal::Benchmark* b) {
    for (int64_t threads : {1, 0}) b->Args({threads});
    b->ArgNames({"threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
} // namespace

static void BM_AlignStarPatternRegistration(benchmark::State& state) {
    TBenchThreads threads(state, 0);
    TAlignRegistration align;
    if (!align.SetReference(1, BenchStarField(), false)) state.SkipWithError("no reference stars");
    TQImage frame;
    for (auto _ : state) {
        state.PauseTiming();
        MovedField().CopyTo(frame);
        state.ResumeTiming();
        if (!align.MeasureShift(frame)) state.SkipWithError("no match");
        align.ApplyAlignment(frame, true, 0, 0, false);
    }
    align.ReleaseReference();
}
BENCHMARK(BM_AlignStarPatternRegistration)->Apply(Threads);

static void BM_AlignPeerOpenCvWarpAffine(benchmark::State& state) {
    cv::setNumThreads(state.range(0) == 0 ? ProcessorCount() : static_cast<int>(state.range(0)));
    TQImage& source = MovedField();
    const int side = source.GetWidth();
    const cv::Mat in(side, side, CV_32F, source.Plane1().Data());
    cv::Mat out(side, side, CV_32F);
    const cv::Mat transform = cv::getRotationMatrix2D(cv::Point2f(side / 2.0f, side / 2.0f), kDegrees, 1);
    for (auto _ : state) {
        cv::warpAffine(in, out, transform, out.size(), cv::INTER_LINEAR);
        benchmark::DoNotOptimize(out.data);
    }
    cv::setNumThreads(-1);
}
BENCHMARK(BM_AlignPeerOpenCvWarpAffine)->Apply(Threads);
