// Repair filters on a 4096 x 4096 float plane (16 Mpx), at 1, 2 and 8 threads, beside a plain
// read-write pass over the same plane (their memory floor) and OpenCV's
// medianBlur on the same data: on the float plane for 3 x 3, and for the larger windows, which it
// only offers on 8-bit data, against its 8-bit median (a different output: the plane scaled to 256
// levels, both as scaled to the hot pixels and with the noise stretched). Each OpenCV row first
// checks that our median of the same values equals its output away from the border. Both sides
// write into a plane made and touched before the timing and kept across iterations, as the
// program's filters write into the open image.
#include "BenchPlanePass.h"
#include "core/ImaBW.h"
#include "core/LibNumeric.h"
#include "core/LibThreads.h"
#include "engine/IPRepair.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr int kSide = 4096;

// A sky-like plane: background, noise and a few thousand hot pixels.
const TBWImage& Source() {
    static const TBWImage* plane = [] {
        auto* p = new TBWImage();
        p->SetSize(kSide, kSide);
        uint32_t seed = 2024;
        for (int64_t i = 0; i < p->Count(); ++i)
            p->Data()[i] = 1000 + static_cast<float>(LcgRandom(4000, seed)) / 40;
        for (int i = 0; i < 5000; ++i)
            p->Data()[LcgRandom(kSide * kSide, seed)] = 60000;
        return p;
    }();
    return *plane;
}

TBWImage& Target() {
    static TBWImage* plane = [] {
        auto* p = new TBWImage();
        p->SetSize(kSide, kSide);
        Source().CopyDataTo(*p);
        return p;
    }();
    return *plane;
}

// state.range(0): the thread count, 0 for all processors.
int Threads(const benchmark::State& state) {
    return state.range(0) == 0 ? ProcessorCount() : static_cast<int>(state.range(0));
}

// On a shared machine the fastest of the repetitions is the one least disturbed by others.
void RealTimeWithMinimum(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

template <class Run> void RunFilter(benchmark::State& state, const Run& run) {
    SetThreadCountOverride(Threads(state));
    TBWImage& target = Target();
    for (auto _ : state) {
        run(target, Source());
        benchmark::ClobberMemory();
    }
    SetThreadCountOverride(0);
    state.counters["threads"] = Threads(state);
}

// The floor: the source read and written into the target once.
void BM_ReadWritePass(benchmark::State& state) {
    RunFilter(state, [](TBWImage& t, const TBWImage& s) { ReadWritePass(t, s); });
}
BENCHMARK(BM_ReadWritePass)->Arg(1)->Arg(2)->Arg(8)->ArgName("threads")->Apply(RealTimeWithMinimum);

// The float 3 x 3 median, whose peer is OpenCV's float median.
void BM_Median3x3(benchmark::State& state) {
    RunFilter(state, [](TBWImage& t, const TBWImage& s) { MedianFilterBW(t, s, 3, false, false); });
}
BENCHMARK(BM_Median3x3)->Arg(1)->Arg(2)->Arg(8)->ArgName("threads")->Apply(RealTimeWithMinimum);

// The larger float medians, whose peer is OpenCV's 8-bit median.
void BM_Median_vs8Bit(benchmark::State& state) {
    const int size = static_cast<int>(state.range(1));
    RunFilter(state, [&](TBWImage& t, const TBWImage& s) { MedianFilterBW(t, s, size, false, false); });
    state.SetLabel("float; peer is OpenCV's 8-bit median");
}
BENCHMARK(BM_Median_vs8Bit)
    ->ArgsProduct({{1, 2, 8}, {15, 99}})
    ->ArgNames({"threads", "size"})
    ->Apply(RealTimeWithMinimum);

void BM_MedianDisc(benchmark::State& state) {
    RunFilter(state, [](TBWImage& t, const TBWImage& s) { MedianFilterBW(t, s, 15, true, false); });
}
BENCHMARK(BM_MedianDisc)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RingMedian20(benchmark::State& state) {
    RunFilter(state, [](TBWImage& t, const TBWImage& s) { RingMedianFilterBW(t, s, 20); });
}
BENCHMARK(BM_RingMedian20)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AdaptiveMedian(benchmark::State& state) {
    RunFilter(state, [](TBWImage& t, const TBWImage& s) { MedianAdaptiveFilterBW(t, s, true, 50); });
}
BENCHMARK(BM_AdaptiveMedian)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HotPixelsPlain(benchmark::State& state) {
    RunFilter(state, [](TBWImage& t, const TBWImage& s) { HotPixelPlainFilterBW(t, s, true, 50); });
}
BENCHMARK(BM_HotPixelsPlain)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HotPixelsBayer(benchmark::State& state) {
    RunFilter(state, [](TBWImage& t, const TBWImage& s) { HotPixelBayerFilterBW(t, s, true, 50); });
}
BENCHMARK(BM_HotPixelsBayer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DenoiseMode3(benchmark::State& state) {
    RunFilter(state, [](TBWImage& t, const TBWImage& s) { DenoiseFilterBW(t, s, 3, 0.5f, 1, true); });
}
BENCHMARK(BM_DenoiseMode3)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Whether our median of size over source's values equals OpenCV's output away from the border,
// where OpenCV repeats the edge pixels and we mirror them. Sets the counter that says so, or stops
// the benchmark.
bool SameOutputAwayFromBorder(benchmark::State& state, const cv::Mat& source, const cv::Mat& theirs, int size) {
    TBWImage plane, ours;
    plane.SetSize(source.cols, source.rows);
    ours.SetSize(source.cols, source.rows);
    cv::Mat values(source.rows, source.cols, CV_32F, plane.Data());
    source.convertTo(values, CV_32F);
    MedianFilterBW(ours, plane, size, false, false);
    cv::Mat theirsAsFloat;
    theirs.convertTo(theirsAsFloat, CV_32F);
    const int half = size / 2;
    for (int y = half; y < source.rows - half; ++y)
        for (int x = half; x < source.cols - half; ++x)
            if (*ours.PixelAddr(x, y) != theirsAsFloat.at<float>(y, x)) {
                state.SkipWithError("OpenCV's median differs from ours away from the border");
                return false;
            }
    state.counters["same_output"] = 1;
    return true;
}

// The peer: OpenCV's median on the same pixels, first checked against ours.
void RunOpenCvMedianBlur(benchmark::State& state, const cv::Mat& source, int size, const char* label) {
    SetThreadCountOverride(Threads(state));
    cv::setNumThreads(Threads(state));
    // The output in a plane of ours, as our filters write theirs; 8-bit output in its first quarter.
    static TBWImage* output = [] {
        auto* plane = new TBWImage;
        plane->SetSize(kSide, kSide);
        return plane;
    }();
    cv::Mat target(source.rows, source.cols, source.type(), output->Data());
    cv::medianBlur(source, target, size); // the output's pages touched outside the timing
    const bool same = SameOutputAwayFromBorder(state, source, target, size);
    SetThreadCountOverride(0);
    if (!same) return;
    for (auto _ : state) {
        cv::medianBlur(source, target, size);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(-1);
    state.counters["threads"] = Threads(state);
    state.SetLabel(label);
}

cv::Mat SourceMat() {
    Target();
    return cv::Mat(kSide, kSide, CV_32F, const_cast<float*>(Source().Data()));
}

void BM_OpenCvMedianBlur3x3(benchmark::State& state) {
    RunOpenCvMedianBlur(state, SourceMat(), 3, "float");
}
BENCHMARK(BM_OpenCvMedianBlur3x3)->Arg(1)->Arg(2)->Arg(8)->ArgName("threads")->Apply(RealTimeWithMinimum);

// OpenCV's 8-bit median of the plane scaled to the hot pixels: the noise falls on two levels.
void BM_OpenCvMedianBlur8Bit(benchmark::State& state) {
    cv::Mat source;
    SourceMat().convertTo(source, CV_8U, 255.0 / 60000);
    RunOpenCvMedianBlur(state, source, static_cast<int>(state.range(1)), "uint8, a different output from ours");
}
BENCHMARK(BM_OpenCvMedianBlur8Bit)
    ->ArgsProduct({{1, 2, 8}, {15, 99}})
    ->ArgNames({"threads", "size"})
    ->Apply(RealTimeWithMinimum);

// The same with the background's noise stretched over the 256 levels (the hot pixels clip), as an
// 8-bit frame of such a sky would hold it.
void BM_OpenCvMedianBlur8BitStretched(benchmark::State& state) {
    cv::Mat source;
    SourceMat().convertTo(source, CV_8U, 2.55, -2550);
    RunOpenCvMedianBlur(state, source, static_cast<int>(state.range(1)),
                        "uint8 stretched, a different output from ours");
}
BENCHMARK(BM_OpenCvMedianBlur8BitStretched)
    ->ArgsProduct({{1, 2, 8}, {15, 99}})
    ->ArgNames({"threads", "size"})
    ->Apply(RealTimeWithMinimum);

} // namespace
