#include "core/ImaColor.h"
#include "core/ImaFits.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

constexpr int kSide = 4096;

std::string BenchFolder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmorix-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        std::atexit([] { std::filesystem::remove_all(BenchFolder()); });
        return pattern + "/";
    }();
    return folder;
}

// A 4096 x 4096 sky: 16-bit counts, or real values for the float file.
void MakeSky(TQImage& image, bool real) {
    image.Allocate(kSide, kSide, false);
    InitFitsHeader(image.Header());
    image.RealFloat = real;
    std::mt19937 rng(1);
    std::normal_distribution<float> noise(1000.0f, 30.0f);
    float* p = image.Plane1().Data();
    for (int64_t i = 0; i < image.GetPixelCount(); ++i) p[i] = real ? noise(rng) : std::nearbyint(noise(rng));
}

void WriteFits(benchmark::State& state, bool real) {
    TQImage image;
    MakeSky(image, real);
    const std::string path = BenchFolder() + (real ? "float.fits" : "int16.fits");
    for (auto _ : state)
        if (!SaveFitsFile(image, path)) state.SkipWithError("save failed");
    state.SetBytesProcessed(state.iterations() * image.GetPixelCount() * (real ? 4 : 2));
}

void ReadFits(benchmark::State& state, bool real) {
    const std::string path = BenchFolder() + (real ? "float-read.fits" : "int16-read.fits");
    {
        TQImage image;
        MakeSky(image, real);
        SaveFitsFile(image, path);
    }
    for (auto _ : state) {
        TQImage image;
        LoadFitsFile(image, path);
        if (!(image.StatusFlags & sfRecognised)) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kSide} * kSide * (real ? 4 : 2));
}

} // namespace

static void BM_FitsWrite16Bit(benchmark::State& state) { WriteFits(state, false); }
static void BM_FitsWriteFloat(benchmark::State& state) { WriteFits(state, true); }
static void BM_FitsRead16Bit(benchmark::State& state) { ReadFits(state, false); }
static void BM_FitsReadFloat(benchmark::State& state) { ReadFits(state, true); }
BENCHMARK(BM_FitsWrite16Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitsWriteFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitsRead16Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitsReadFloat)->Unit(benchmark::kMillisecond);
