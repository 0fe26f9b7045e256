// Fourier transforms and convolution. The headline pairing is the image spectrum of a real plane
// against FFTW's single-precision real-to-complex 2-D transform, measured plans made before timing,
// both at the thread count of the second argument. Other FFTW rows are labelled by what they do.
#include "bench/BenchThreads.h"
#include "core/ImaBW.h"
#include "core/ImaColor.h"
#include "core/LibThreads.h"
#include "engine/IPConvolve.h"
#include "engine/uFourier.h"

#include <benchmark/benchmark.h>
#if VELMORIX_BENCH_FFTW
#include <fftw3.h>
#endif

#include <algorithm>
#include <cstring>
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

void SetCounters(benchmark::State& state, const TSize& size) {
    state.counters["pixels"] = static_cast<double>(size.Width) * size.Height;
}

// Args: size index, threads; inverse runs FFTToImageBW on the spectrum. The transforms are
// unitary: repeating one on its own output keeps the values in range.
void RunSpectrum(benchmark::State& state, bool inverse) {
    const TSize size = kSizes[state.range(0)];
    const TBenchThreads threads(state, 1);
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

// The memory floor of the plane transforms: a plain copy of the spectrum plane into another (read
// 4, write 4 bytes a sample) and one sweep over it in place (what each of our passes does at least),
// in bands on the pool. Args as above; bytes_per_second counts the bytes read and written.
void RunPlaneSweep(benchmark::State& state, bool copy) {
    const TSize size = kSizes[state.range(0)];
    const TBenchThreads threads(state, 1);
    TBWImage plane, target;
    plane.SetSize(size.Width, size.Height + 2);
    target.SetSize(size.Width, size.Height + 2);
    const std::vector<float> v = Samples(size.Width, size.Height);
    std::copy(v.begin(), v.end(), plane.Data());
    target.Fill(0);
    float* from = plane.Data();
    float* to = target.Data();
    const int rows = plane.Height(), width = plane.Width();
    for (auto _ : state) {
        ParallelForBands(rows, [&](int begin, int end) {
            const size_t first = static_cast<size_t>(begin) * width,
                         count = static_cast<size_t>(end - begin) * width;
            if (copy) {
                std::memcpy(to + first, from + first, count * sizeof(float));
                return;
            }
            for (size_t i = first; i < first + count; ++i)
                from[i] = -from[i];
        });
        benchmark::DoNotOptimize(to[0]);
        benchmark::DoNotOptimize(from[0]);
    }
    state.SetBytesProcessed(state.iterations() * 2 * static_cast<int64_t>(plane.Count()) * sizeof(float));
    SetCounters(state, size);
}

void BM_PlaneCopy(benchmark::State& state) {
    RunPlaneSweep(state, true);
}
void BM_PlaneSweepInPlace(benchmark::State& state) {
    RunPlaneSweep(state, false);
}

#if VELMORIX_BENCH_FFTW
void UseFFTWThreads(int threads) {
    static const bool ready = fftwf_init_threads() != 0 && fftw_init_threads() != 0;
    if (ready) {
        fftwf_plan_with_nthreads(threads);
        fftw_plan_with_nthreads(threads);
    }
}

// FFTW's single-precision buffers of one 2-D size: real samples and the half spectrum.
struct TFFTWBuffers {
    size_t Count, SpectrumCount;
    float* Real;
    fftwf_complex* Spectrum;
    explicit TFFTWBuffers(const TSize& size)
        : Count(static_cast<size_t>(size.Width) * size.Height),
          SpectrumCount(static_cast<size_t>(size.Width / 2 + 1) * size.Height), Real(fftwf_alloc_real(Count)),
          Spectrum(fftwf_alloc_complex(SpectrumCount)) {}
    ~TFFTWBuffers() {
        fftwf_free(Spectrum);
        fftwf_free(Real);
    }
    TFFTWBuffers(const TFFTWBuffers&) = delete;
    TFFTWBuffers& operator=(const TFFTWBuffers&) = delete;
};

// Measuring a plan overwrites its arrays: the samples go in after planning.
void BM_FFTWfRealToComplex2D(benchmark::State& state) {
    const TSize size = kSizes[state.range(0)];
    UseFFTWThreads(static_cast<int>(state.range(1)));
    TFFTWBuffers b(size);
    const fftwf_plan plan = fftwf_plan_dft_r2c_2d(size.Height, size.Width, b.Real, b.Spectrum, FFTW_MEASURE);
    const std::vector<float> v = Samples(size.Width, size.Height);
    std::copy(v.begin(), v.end(), b.Real);
    fftwf_execute(plan);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(b.Spectrum[0][0]);
    }
    fftwf_destroy_plan(plan);
    SetCounters(state, size);
}

// The peer of FFTToImageBW: the half spectrum back to real samples. The transform spends its input,
// so every run gets a fresh copy outside the timing.
void BM_FFTWfComplexToReal2D(benchmark::State& state) {
    const TSize size = kSizes[state.range(0)];
    UseFFTWThreads(static_cast<int>(state.range(1)));
    TFFTWBuffers b(size);
    const fftwf_plan forward =
        fftwf_plan_dft_r2c_2d(size.Height, size.Width, b.Real, b.Spectrum, FFTW_MEASURE);
    const fftwf_plan plan = fftwf_plan_dft_c2r_2d(size.Height, size.Width, b.Spectrum, b.Real, FFTW_MEASURE);
    const std::vector<float> v = Samples(size.Width, size.Height);
    std::copy(v.begin(), v.end(), b.Real);
    fftwf_execute(forward);
    const float* first = b.Spectrum[0];
    const std::vector<float> spectrum(first, first + 2 * b.SpectrumCount);
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(spectrum.begin(), spectrum.end(), b.Spectrum[0]);
        state.ResumeTiming();
        fftwf_execute(plan);
        benchmark::DoNotOptimize(b.Real[0]);
    }
    fftwf_destroy_plan(plan);
    fftwf_destroy_plan(forward);
    SetCounters(state, size);
}

// Not a pairing of ours: the complex-input transform of the same samples, for scale.
void BM_FFTWfComplexInput2D(benchmark::State& state) {
    const TSize size = kSizes[state.range(0)];
    UseFFTWThreads(static_cast<int>(state.range(1)));
    const size_t count = static_cast<size_t>(size.Width) * size.Height;
    fftwf_complex* in = fftwf_alloc_complex(count);
    fftwf_complex* out = fftwf_alloc_complex(count);
    const fftwf_plan plan = fftwf_plan_dft_2d(size.Height, size.Width, in, out, FFTW_FORWARD, FFTW_MEASURE);
    const std::vector<float> v = Samples(size.Width, size.Height);
    for (size_t i = 0; i < count; ++i) {
        in[i][0] = v[i];
        in[i][1] = 0;
    }
    fftwf_execute(plan);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out[0][0]);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
    SetCounters(state, size);
}
#else
void SkipWithoutFFTW(benchmark::State& state) {
    state.SkipWithError("FFTW (libfftw3-dev) is not installed: no peer figures");
    for (auto _ : state) {
    }
}
void BM_FFTWfRealToComplex2D(benchmark::State& state) {
    SkipWithoutFFTW(state);
}
void BM_FFTWfComplexToReal2D(benchmark::State& state) {
    SkipWithoutFFTW(state);
}
void BM_FFTWfComplexInput2D(benchmark::State& state) {
    SkipWithoutFFTW(state);
}
#endif

void SpectrumArgs(benchmark::internal::Benchmark* b) {
    for (int size : {0, 1})
        for (int threads : {1, 2, 8})
            b->Args({size, threads});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->ArgNames({"size", "threads"});
    // The machine is shared: the fastest of the repetitions is the one least disturbed.
    b->ComputeStatistics("min",
                         [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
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

// The same forward and backward pair in double precision, the precision of RealFFT; the samples
// come back unscaled into a buffer of their own, so repeated runs stay in range.
void BM_FFTWDoubleReal16384(benchmark::State& state) {
#if VELMORIX_BENCH_FFTW
    constexpr int n = 16384;
    UseFFTWThreads(1);
    double* a = fftw_alloc_real(n);
    double* back = fftw_alloc_real(n);
    fftw_complex* spectrum = fftw_alloc_complex(n / 2 + 1);
    const fftw_plan forward = fftw_plan_dft_r2c_1d(n, a, spectrum, FFTW_MEASURE);
    const fftw_plan backward = fftw_plan_dft_c2r_1d(n, spectrum, back, FFTW_MEASURE);
    const std::vector<float> v = Samples(n, 1);
    std::copy(v.begin(), v.end(), a);
    for (auto _ : state) {
        fftw_execute(forward);
        fftw_execute(backward);
        benchmark::DoNotOptimize(back[0]);
    }
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
    fftw_free(spectrum);
    fftw_free(back);
    fftw_free(a);
#else
    SkipWithoutFFTW(state);
#endif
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
BENCHMARK(BM_FFTWfRealToComplex2D)->Apply(SpectrumArgs);
BENCHMARK(BM_FFTToImageBW)->Apply(SpectrumArgs);
BENCHMARK(BM_FFTWfComplexToReal2D)->Apply(SpectrumArgs);
BENCHMARK(BM_FFTWfComplexInput2D)->Apply(SpectrumArgs);
BENCHMARK(BM_PlaneCopy)->Apply(SpectrumArgs);
BENCHMARK(BM_PlaneSweepInPlace)->Apply(SpectrumArgs);
BENCHMARK(BM_RealFFT16384)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FFTWDoubleReal16384)->Unit(benchmark::kMicrosecond);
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
