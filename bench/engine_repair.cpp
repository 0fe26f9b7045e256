// Repair filters on a 4096 x 4096 float plane (16 Mpx), at 1 thread and at all threads, beside
// OpenCV's medianBlur on the same data (float for 3 x 3, 8-bit for the larger windows, which it
// only offers on 8-bit data, both as scaled to the hot pixels and with the noise stretched).
#include "core/ImaBW.h"
#include "core/LibNumeric.h"
#include "core/LibThreads.h"
#include "engine/IPRepair.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>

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

void BM_Median(benchmark::State& state) {
    const int size = static_cast<int>(state.range(1));
    RunFilter(state, [&](TBWImage& t, const TBWImage& s) { MedianFilterBW(t, s, size, false, false); });
}
BENCHMARK(BM_Median)->ArgsProduct({{1, 2, 4, 0}, {3, 15, 99}})->Unit(benchmark::kMillisecond)->UseRealTime();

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

// The peer: OpenCV's median on the same pixels, as float (3 x 3) or scaled to 8 bits.
void RunOpenCvMedianBlur(benchmark::State& state, const cv::Mat& source, const char* label) {
    const int size = static_cast<int>(state.range(1));
    cv::setNumThreads(Threads(state));
    cv::Mat target;
    cv::medianBlur(source, target, size); // the output's pages touched outside the timing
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

void BM_OpenCvMedianBlur(benchmark::State& state) {
    cv::Mat source = SourceMat();
    if (state.range(1) > 5) SourceMat().convertTo(source, CV_8U, 255.0 / 60000);
    RunOpenCvMedianBlur(state, source, state.range(1) > 5 ? "uint8" : "float");
}
BENCHMARK(BM_OpenCvMedianBlur)
    ->ArgsProduct({{1, 0}, {3, 15, 99}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same at 8 bits with the background's noise stretched over the 256 levels (the hot pixels
// clip), as an 8-bit frame of such a sky would hold it: above, the noise falls on two levels.
void BM_OpenCvMedianBlurStretched(benchmark::State& state) {
    cv::Mat source;
    SourceMat().convertTo(source, CV_8U, 2.55, -2550);
    RunOpenCvMedianBlur(state, source, "uint8 stretched");
}
BENCHMARK(BM_OpenCvMedianBlurStretched)
    ->ArgsProduct({{1, 0}, {15, 99}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
