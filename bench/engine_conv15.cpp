// The direct 15 x 15 filter on the 4096 x 4096 star field with every tap in use, beside OpenCV's
// filter2D with the same normalised kernel and the same mirrored border, both at 1, 2 and 8
// threads in the same run. The fastest repetition counts: the machine is shared.
#include "bench/BenchStarField.h"
#include "bench/BenchThreads.h"
#include "engine/IPConvolve.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace {
// A wide Gaussian (sigma 3) with a slight tilt, so that no tap weighs nothing and none repeats.
struct TConv15Kernel {
    std::array<float, 225> Weights{};
    std::array<uint8_t, 225> Used{};
    TConv15Kernel() {
        for (int j = 0; j < 15; ++j)
            for (int k = 0; k < 15; ++k) {
                const double r2 = (j - 7) * (j - 7) + (k - 7) * (k - 7);
                Weights[j * 15 + k] = static_cast<float>(std::exp(-r2 / 18) * (1 + 0.01 * (j - k)));
                Used[j * 15 + k] = 1;
            }
    }
    cv::Mat Normalised() const {
        cv::Mat k(15, 15, CV_32F, const_cast<float*>(Weights.data()));
        return k / cv::sum(k)[0];
    }
};

const TConv15Kernel& Kernel() {
    static const TConv15Kernel kernel;
    return kernel;
}

cv::Mat PlaneMat(const TBWImage& plane) {
    return cv::Mat(plane.Height(), plane.Width(), CV_32F, const_cast<float*>(plane.Data()));
}

// The largest difference between our result and the peer's, relative to the largest pixel: shows
// that both compute the same thing.
double DifferenceFromPeer(const TBWImage& ours) {
    cv::Mat peer;
    cv::filter2D(PlaneMat(BenchStarField().Plane1()), peer, CV_32F, Kernel().Normalised(), cv::Point(-1, -1), 0,
                 cv::BORDER_REFLECT_101);
    return cv::norm(PlaneMat(ours), peer, cv::NORM_INF) / cv::norm(peer, cv::NORM_INF);
}

void ThreadsWithMinimum(benchmark::internal::Benchmark* b) {
    b->ArgName("threads")->Arg(1)->Arg(2)->Arg(8);
    b->UseRealTime()->Unit(benchmark::kMillisecond);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}
} // namespace

static void BM_Conv15FilterBW(benchmark::State& state) {
    const TBWImage& source = BenchStarField().Plane1();
    TQImage copy;
    BenchStarField().CopyTo(copy);
    TBWImage& target = copy.Plane1();
    const TBenchThreads threads(state, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(Conv15FilterBW(target, source, Kernel().Weights, 1e15f, Kernel().Used));
    state.SetItemsProcessed(state.iterations() * source.Count());
    state.counters["peer_diff"] = DifferenceFromPeer(target);
}
BENCHMARK(BM_Conv15FilterBW)->Apply(ThreadsWithMinimum);

static void BM_OpenCVFilter2D15(benchmark::State& state) {
    const cv::Mat in = PlaneMat(BenchStarField().Plane1());
    cv::Mat out(in.size(), CV_32F);
    const cv::Mat kernel = Kernel().Normalised();
    cv::setNumThreads(static_cast<int>(state.range(0)));
    for (auto _ : state) cv::filter2D(in, out, CV_32F, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);
    cv::setNumThreads(-1);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.total()));
}
BENCHMARK(BM_OpenCVFilter2D15)->Apply(ThreadsWithMinimum);
