// End-to-end plate solve of a 1200 x 800 synthetic field at 3 arc-seconds a pixel, started one
// degree off the true centre with a 2.5-degree search, from a catalogue made of the same stars.
#include "engine/PlateMatch.h"
#include "engine/PlateSolveDb.h"
#include "tests/engine/SyntheticSky.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
void BM_PlateSolveSyntheticField(benchmark::State& state) {
    const TSkyField f;
    const auto sky = RandomSky(f, 11);
    std::string folder = (std::filesystem::temp_directory_path() / "velmorix-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("mkdtemp");
        return;
    }
    const std::string path = folder + "/" + kPlateSolveDbName;
    if (!WritePlateSolveDb(path, EncodePlateSolveDb(sky).Records)) {
        state.SkipWithError("cannot write the catalogue");
        return;
    }
    FreePlateSolveDb();
    LoadPlateSolveDb(folder);
    auto field = RenderSky(f, sky);
    const double startRa = f.Ra + 0.6 / std::cos(f.Dec * std::numbers::pi / 180), startDec = f.Dec - 0.8;
    for (auto _ : state) {
        field->image.AstroValid = false;
        double score = 0;
        const bool solved = MatchPlateCenter(field->image, nullptr, nullptr, f.FieldWidth(), 0.05, 180, 1, false,
                                             startRa, startDec, 2.5, 2.5, 4, false, score);
        benchmark::DoNotOptimize(solved);
    }
    FreePlateSolveDb();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PlateSolveSyntheticField)->Unit(benchmark::kMillisecond);
} // namespace
