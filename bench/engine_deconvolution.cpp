// One iteration of each iterative deconvolution on the 4096 x 4096 star field with a full 15 x 15
// Gaussian PSF (sigma 1.6), beside the same iteration made of OpenCV's filter2D and its array
// operations, on the same plane in the same run. The second argument is the thread count, the
// same on both sides; the fastest repetition counts, as the machine is shared.
#include "bench/BenchStarField.h"
#include "bench/BenchThreads.h"
#include "core/ImaColor.h"
#include "engine/IPDeconvolution.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace {
struct TBenchPsf {
    std::array<float, 225> Kernel{}, Rotated{};
    std::array<uint8_t, 225> Used{}, UsedRotated{};
    TBenchPsf() {
        for (int j = 0; j < 15; ++j)
            for (int k = 0; k < 15; ++k)
                Kernel[j * 15 + k] = static_cast<float>(std::exp(-((j - 7) * (j - 7) + (k - 7) * (k - 7)) / (2 * 1.6 * 1.6)));
        for (int i = 0; i < 225; ++i) {
            Rotated[i] = Kernel[224 - i];
            Used[i] = UsedRotated[i] = 1;
        }
    }
    TPsfKernel Spans() const { return {Kernel, Used, Rotated, UsedRotated}; }
    // The kernel divided by its sum, as the filters weigh it.
    cv::Mat Normalised(bool rotated) const {
        cv::Mat k(15, 15, CV_32F, const_cast<float*>(rotated ? Rotated.data() : Kernel.data()));
        return k / cv::sum(k)[0];
    }
};

const TBenchPsf& Psf() {
    static const TBenchPsf psf;
    return psf;
}

void MethodsAndThreads(benchmark::internal::Benchmark* b) {
    for (int64_t method : {0, 1, 2})
        for (int64_t threads : {1, 2, 8}) b->Args({method, threads});
    b->ArgNames({"method", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

cv::Mat PlaneMat(TQImage& image) {
    return cv::Mat(image.GetHeight(), image.GetWidth(), CV_32F, image.Plane1().Data());
}

// The peer's iteration: the same updates in OpenCV, correlations with mirrored borders.
void PeerIteration(int method, const cv::Mat& observed, cv::Mat& estimate, cv::Mat& logs, double sum, double mean) {
    const cv::Mat kernel = Psf().Normalised(false), turned = Psf().Normalised(true);
    cv::Mat blurred, back;
    cv::filter2D(estimate, blurred, CV_32F, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);
    if (method == 1) {
        cv::divide(observed, blurred, blurred, mean);
        cv::filter2D(blurred, back, CV_32F, turned, cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);
        cv::multiply(estimate, back, estimate, 1 / mean);
    } else if (method == 2) {
        estimate += observed;
        estimate -= blurred;
    } else {
        cv::max(blurred, 1e-9, blurred);
        cv::divide(observed, blurred, blurred);
        cv::max(blurred, 1e-9, blurred);
        cv::log(blurred, blurred);
        logs += blurred;
        cv::filter2D(logs, estimate, CV_32F, turned, cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);
        cv::min(estimate, 40, estimate);
        cv::exp(estimate, estimate);
        estimate *= sum / cv::sum(estimate)[0];
    }
}
} // namespace

static void BM_Deconvolution(benchmark::State& state) {
    const TQImage& observed = BenchStarField();
    TQImage image;
    observed.CopyTo(image);
    const TBenchThreads threads(state, 1);
    const auto method = static_cast<TDeconvolutionMethod>(state.range(0));
    for (auto _ : state) Deconvolve(method, image, observed, Psf().Spans(), 1, {});
    state.SetItemsProcessed(state.iterations() * image.GetPixelCount());
}
BENCHMARK(BM_Deconvolution)->Apply(MethodsAndThreads);

static void BM_OpenCVDeconvolution(benchmark::State& state) {
    TQImage observedCopy, image;
    BenchStarField().CopyTo(observedCopy);
    BenchStarField().CopyTo(image);
    const cv::Mat observed = PlaneMat(observedCopy);
    cv::Mat estimate = PlaneMat(image).clone();
    cv::Mat logs(observed.size(), CV_32F, cv::Scalar(0));
    const double sum = cv::sum(observed)[0], mean = sum / static_cast<double>(observed.total());
    cv::setNumThreads(static_cast<int>(state.range(1)));
    const int method = static_cast<int>(state.range(0));
    for (auto _ : state) PeerIteration(method, observed, estimate, logs, sum, mean);
    cv::setNumThreads(-1);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(observed.total()));
}
BENCHMARK(BM_OpenCVDeconvolution)->Apply(MethodsAndThreads);
