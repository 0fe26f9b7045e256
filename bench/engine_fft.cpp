// Fourier transforms and convolution, with FFTW (estimate plans, double) on the same data in the
// same run as the peer of the image spectrum and of the real transform.
#include "core/ImaBW.h"
#include "core/ImaColor.h"
#include "core/LibThreads.h"
#include "engine/IPConvolve.h"
#include "engine/uFourier.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>
#include <vector>

namespace {

struct TSize {
    int Width, Height;
};
constexpr TSize kSizes[] = {{4096, 4096}, {4000, 3000}};

// Sky-like samples, the same for every contender of a size.
std::vector<float> Samples(int width, int height) {
    std::vector<float> v(static_cast<size_t>(width) * height);
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(1000.0f, 30.0f);
    for (float& x : v)
        x = noise(rng);
    return v;
}

struct TThreadCount {
    explicit TThreadCount(int n) { SetThreadCountOverride(n); }
    ~TThreadCount() { SetThreadCountOverride(0); }
};

void UseFFTWThreads(int threads) {
    static const bool ready = fftw_init_threads() != 0;
    if (ready) fftw_plan_with_nthreads(threads);
}

void SetCounters(benchmark::State& state, const TSize& size) {
    state.counters["pixels"] = static_cast<double>(size.Width) * size.Height;
}

// Args: size index, threads; inverse runs FFTToImageBW on the spectrum. The transforms are
// unitary: repeating one on its own output keeps the values in range.
void RunSpectrum(benchmark::State& state, bool inverse) {
    const TSize size = kSizes[state.range(0)];
    const TThreadCount threads(static_cast<int>(state.range(1)));
    TBWImage plane;
    plane.SetSize(size.Width, size.Height + 2);
    const std::vector<float> v = Samples(size.Width, size.Height);
    std::copy(v.begin(), v.end(), plane.Data());
    if (inverse) ImageToFFTBW(plane);
    for (auto _ : state)
        benchmark::DoNotOptimize(inverse ? FFTToImageBW(plane) : ImageToFFTBW(plane));
    SetCounters(state, size);
}

void BM_ImageToFFTBW(benchmark::State& state) {
    RunSpectrum(state, false);
}
void BM_FFTToImageBW(benchmark::State& state) {
    RunSpectrum(state, true);
}

// Args: size index, threads, 0 real-to-complex or 1 complex-to-complex.
void BM_FFTW2D(benchmark::State& state) {
    const TSize size = kSizes[state.range(0)];
    const int threads = static_cast<int>(state.range(1));
    const bool complexInput = state.range(2) != 0;
    const std::vector<float> v = Samples(size.Width, size.Height);
    const size_t count = v.size();
    UseFFTWThreads(threads);
    fftw_plan plan;
    double* real = nullptr;
    fftw_complex* in = nullptr;
    fftw_complex* out = fftw_alloc_complex(count);
    if (complexInput) {
        in = fftw_alloc_complex(count);
        for (size_t i = 0; i < count; ++i) {
            in[i][0] = v[i];
            in[i][1] = 0;
        }
        plan = fftw_plan_dft_2d(size.Height, size.Width, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    } else {
        real = fftw_alloc_real(count);
        std::copy(v.begin(), v.end(), real);
        plan = fftw_plan_dft_r2c_2d(size.Height, size.Width, real, out, FFTW_ESTIMATE);
    }
    // The first run touches the fresh output pages; the plane of our transform is touched before too.
    fftw_execute(plan);
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out[0][0]);
    }
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
    fftw_free(real);
    SetCounters(state, size);
}

void SpectrumArgs(benchmark::internal::Benchmark* b) {
    for (int size : {0, 1})
        for (int threads : {1, 2, 8})
            b->Args({size, threads});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->ArgNames({"size", "threads"});
}

// The peer figures: real-to-complex for both sizes, complex-to-complex for 4000 x 3000.
void FFTWArgs(benchmark::internal::Benchmark* b) {
    for (int threads : {1, 2, 8}) {
        b->Args({0, threads, 0});
        b->Args({1, threads, 0});
        b->Args({1, threads, 1});
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime()->ArgNames({"size", "threads", "c2c"});
}

void BM_RealFFT16384(benchmark::State& state) {
    constexpr int n = 16384;
    std::vector<int32_t> ip(401);
    std::vector<double> w(8192);
    FFTMakeTable(8192, ip, w);
    const std::vector<float> v = Samples(n, 1);
    std::vector<double> a(v.begin(), v.end());
    for (auto _ : state) {
        RealFFT(n, 1, ip, w, a);
        RealFFT(n, -1, ip, w, a);
        benchmark::DoNotOptimize(a.data());
    }
}

// The same forward and backward pair.
void BM_FFTWReal16384(benchmark::State& state) {
    constexpr int n = 16384;
    UseFFTWThreads(1);
    double* a = fftw_alloc_real(n);
    fftw_complex* spectrum = fftw_alloc_complex(n / 2 + 1);
    const std::vector<float> v = Samples(n, 1);
    std::copy(v.begin(), v.end(), a);
    fftw_plan forward = fftw_plan_dft_r2c_1d(n, a, spectrum, FFTW_ESTIMATE);
    fftw_plan backward = fftw_plan_dft_c2r_1d(n, spectrum, a, FFTW_ESTIMATE);
    for (auto _ : state) {
        fftw_execute(forward);
        fftw_execute(backward);
        benchmark::DoNotOptimize(a[0]);
    }
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
    fftw_free(spectrum);
    fftw_free(a);
}

// A 16-Mpx monochrome source and its target copy.
struct TFilterImages {
    TQImage Source, Target;
    TFilterImages() {
        Source.Allocate(4096, 4096, false);
        const std::vector<float> v = Samples(4096, 4096);
        std::copy(v.begin(), v.end(), Source.Plane1().Data());
        Source.CopyTo(Target);
    }
};

TFilterImages& Images() {
    static TFilterImages* images = new TFilterImages;
    return *images;
}

// Arg: kernel side.
void BM_ConvolveFFT128(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    TBWImage kernel;
    kernel.SetSize(side, side);
    kernel.Fill(1);
    TFilterImages& images = Images();
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvolveFFT128(images.Target, images.Source, kernel, true, false));
}

// Arg: strength.
void BM_LowPassFilter(benchmark::State& state) {
    TFilterImages& images = Images();
    TBWImage kernel;
    for (auto _ : state)
        LowPassFilter(images.Target, images.Source, kernel, static_cast<int>(state.range(0)), 0, 0);
}

// Arg: side of the square of taps within the 15 x 15 kernel.
void BM_Conv15Filter(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    std::vector<float> kernel(225, 0);
    std::vector<uint8_t> taps(225, 0);
    for (int j = 7 - side / 2; j <= 7 + side / 2; ++j)
        for (int k = 7 - side / 2; k <= 7 + side / 2; ++k) {
            kernel[j * 15 + k] = 1;
            taps[j * 15 + k] = 1;
        }
    TFilterImages& images = Images();
    for (auto _ : state)
        benchmark::DoNotOptimize(Conv15Filter(images.Target, images.Source, kernel, 1e15f, taps));
}

// Args: size, circular.
void BM_AverageFilter(benchmark::State& state) {
    TFilterImages& images = Images();
    for (auto _ : state)
        benchmark::DoNotOptimize(AverageFilter(images.Target, images.Source, static_cast<int>(state.range(0)),
                                               state.range(1) != 0));
}

} // namespace

BENCHMARK(BM_ImageToFFTBW)->Apply(SpectrumArgs);
BENCHMARK(BM_FFTToImageBW)->Apply(SpectrumArgs);
BENCHMARK(BM_FFTW2D)->Apply(FFTWArgs);
BENCHMARK(BM_RealFFT16384)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FFTWReal16384)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvolveFFT128)->Arg(15)->Arg(85)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LowPassFilter)->Arg(3)->Arg(15)->Arg(99)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Conv15Filter)->Arg(3)->Arg(9)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AverageFilter)
    ->Args({3, 0})
    ->Args({15, 0})
    ->Args({99, 0})
    ->Args({15, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
