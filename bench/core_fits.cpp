#include "BenchThreads.h"
#include "core/ImaColor.h"
#include "core/ImaFits.h"
#include "core/LibBitmap.h"
#include "core/LibPlaneAlloc.h"
#include "core/LibSafeFile.h"

#include <benchmark/benchmark.h>
#include <fitsio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <vector>
#include <unistd.h>

// The program's FITS reader and writer against cfitsio's fits_read_img and fits_write_img on the
// same 4096 x 4096 images, in the same run. First argument: 16 for 16-bit samples stored with BZERO
// 32768, -32 for 32-bit floats; second (the program's side): thread count, 0 for as many as the
// pool takes from the CPU set (the figure to read under taskset).

namespace {

constexpr int kSide = 4096;
constexpr int64_t kPixels = int64_t{kSide} * kSide;

std::string BenchFolder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmorix-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern + "/";
    }();
    // Registered once the name is whole: the clean-up then runs before the name is destroyed.
    static const bool removedAtExit = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        return true;
    }();
    (void)removedAtExit;
    return folder;
}

bool IsReal(const benchmark::State& state) {
    return state.range(0) < 0;
}

// A sky of 16-bit counts spanning more than the signed range, or of real values; made once.
const TQImage& Sky(bool real) {
    auto make = [](bool r) {
        auto* image = new TQImage;
        image->Allocate(kSide, kSide, false);
        InitFitsHeader(image->Header());
        image->RealFloat = r;
        std::mt19937 rng(1);
        std::normal_distribution<float> noise(r ? 1000.0f : 30000.0f, r ? 30.0f : 8000.0f);
        float* p = image->Plane1().Data();
        for (int64_t i = 0; i < kPixels; ++i)
            p[i] = r ? noise(rng) : std::clamp(std::nearbyint(noise(rng)), 0.0f, 65535.0f);
        return image;
    };
    static TQImage* counts = make(false);
    static TQImage* reals = make(true);
    return real ? *reals : *counts;
}

// The file both readers read, written once by the program.
std::string ReadFile(bool real) {
    const std::string path = BenchFolder() + (real ? "float-read.fits" : "int16-read.fits");
    if (!std::filesystem::exists(path)) {
        TQImage image;
        image.Allocate(kSide, kSide, false);
        Sky(real).Plane1().CopyDataTo(image.Plane1());
        image.RealFloat = real;
        InitFitsHeader(image.Header());
        if (!SaveFitsFile(image, path)) std::abort();
    }
    return path;
}

void SetFileBytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * kPixels * (IsReal(state) ? 4 : 2));
}

void CheckStatus(benchmark::State& state, int status) {
    if (status != 0) state.SkipWithError("cfitsio failed");
}

} // namespace

// The read alone (show false) or opening to the shown picture in one process (show true): the
// read, the automatic display levels and the first rendering into a fresh bitmap, all on fresh memory.
static void ReadAndMaybeShow(benchmark::State& state, bool show) {
    const std::string path = ReadFile(IsReal(state));
    TBenchThreads threads(state, 1);
    for (auto _ : state) {
        TQImage image;
        LoadFitsFile(image, path);
        if (!(image.StatusFlags & sfRecognised)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.Plane1().Data());
        if (!show) continue;
        image.AutoVisu();
        TBitmap bitmap(image.GetWidth(), image.GetHeight());
        image.RenderToBitmap(bitmap);
        benchmark::DoNotOptimize(bitmap.Bits());
    }
    SetFileBytes(state);
}

static void BM_FitsRead(benchmark::State& state) { ReadAndMaybeShow(state, false); }
static void BM_FitsLoadAndFirstRender(benchmark::State& state) { ReadAndMaybeShow(state, true); }

static void BM_CfitsioRead(benchmark::State& state) {
    const std::string path = ReadFile(IsReal(state));
    for (auto _ : state) {
        // Fresh memory from the same allocator as the program's planes.
        TPlaneArray<float> pixels = AllocPlaneArray<float>(kPixels);
        fitsfile* file = nullptr;
        int status = 0, anyNull = 0;
        fits_open_file(&file, path.c_str(), READONLY, &status);
        fits_read_img(file, TFLOAT, 1, kPixels, nullptr, pixels.get(), &anyNull, &status);
        fits_close_file(file, &status);
        CheckStatus(state, status);
        benchmark::DoNotOptimize(pixels.get());
    }
    SetFileBytes(state);
}

// Third argument: 1 waits for the disk before the rename, as every save does; 0 leaves that out,
// as cfitsio does.
static void BM_FitsWrite(benchmark::State& state) {
    TQImage image;
    image.Allocate(kSide, kSide, false);
    Sky(IsReal(state)).Plane1().CopyDataTo(image.Plane1());
    image.RealFloat = IsReal(state);
    InitFitsHeader(image.Header());
    const std::string path = BenchFolder() + "written.fits";
    TBenchThreads threads(state, 1);
    std::optional<TScopedNoDiskSync> noSync;
    if (state.range(2) == 0) noSync.emplace();
    for (auto _ : state)
        if (!SaveFitsFile(image, path)) state.SkipWithError("save failed");
    SetFileBytes(state);
}

static void BM_CfitsioWrite(benchmark::State& state) {
    const float* pixels = Sky(IsReal(state)).Plane1().Data();
    const std::string path = "!" + BenchFolder() + "written-cfitsio.fits";
    long axes[2] = {kSide, kSide};
    for (auto _ : state) {
        fitsfile* file = nullptr;
        int status = 0;
        fits_create_file(&file, path.c_str(), &status);
        fits_create_img(file, IsReal(state) ? FLOAT_IMG : USHORT_IMG, 2, axes, &status);
        fits_write_img(file, TFLOAT, 1, kPixels, const_cast<float*>(pixels), &status);
        fits_close_file(file, &status);
        CheckStatus(state, status);
    }
    SetFileBytes(state);
}

// The read alone and the opening to the shown picture are compared by their fastest runs, the ones
// least disturbed by others on a shared machine.
static void FastestOfRuns(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(BM_FitsRead)->ArgNames({"bitpix", "threads"})->ArgsProduct({{16, -32}, {0, 1, 2, 8}})->Apply(FastestOfRuns);
BENCHMARK(BM_FitsLoadAndFirstRender)
    ->ArgNames({"bitpix", "threads"})
    ->ArgsProduct({{16}, {0, 1, 2, 8}})
    ->Apply(FastestOfRuns);
BENCHMARK(BM_CfitsioRead)->ArgName("bitpix")->Arg(16)->Arg(-32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FitsWrite)
    ->ArgNames({"bitpix", "threads", "sync"})
    ->ArgsProduct({{16, -32}, {1, 2, 8}, {0}})
    ->Args({16, 8, 1})
    ->Args({-32, 8, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CfitsioWrite)
    ->ArgName("bitpix")
    ->Arg(16)
    ->Arg(-32)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
