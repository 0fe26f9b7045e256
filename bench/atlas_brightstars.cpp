/*
 * Times a circle search over the bright-star files and sets it against the same selection made by
 * numpy. One provider is opened on first use and shared by the runs, so the timed loop holds only
 * the search. The peer writes a Python script to the temporary folder, runs it as a child process
 * and reads back its time and hit count. Both sides use the same centre and magnitude limit.
 */
#include "atlas/uBrightStars.h"
#include "core/LibFolders.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Orion, where the field takes in the Milky Way and its emptier neighbourhood.
constexpr double kRa = 83.82, kDec = -5.39, kLimit = 20;

// Opened on the first call and never deleted, so one provider serves each radius. The program
// folder is set before Open so that the files are looked for under VELMORIX_DATA.
TBrightStarProvider& Provider() {
    static TBrightStarProvider* provider = [] {
        SetProgramFolderOverride(VELMORIX_DATA);
        auto* p = new TBrightStarProvider;
        if (!p->Open()) std::abort();
        p->MaxMagnitude = kLimit;
        return p;
    }();
    return *provider;
}

} // namespace

// Every record of the bright-star files tested against a circle of the argument's radius in
// degrees; all hits are written.
static void BM_BrightStarSearch(benchmark::State& state) {
    TBrightStarProvider& provider = Provider();
    std::vector<TSkyHit> hits(kBrightStarCount + 1);
    const double radius = static_cast<double>(state.range(0));
    int found = 0;
    for (auto _ : state) {
        found = provider.Search(hits.data(), 49999, kRa, kDec, radius, -99, kLimit, 2451545, 0, kBrightStarCount);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = found;
}
BENCHMARK(BM_BrightStarSearch)->Arg(3)->Arg(20)->Arg(60)->Unit(benchmark::kMillisecond);

// The peer: numpy's vectorised filter of the same records with the same tests (Dec window,
// magnitude, RA at the circle's widest declination, class), decoded once outside the timing.
static void BM_NumpyBrightStarPeer(benchmark::State& state) {
    // Dec is stored in 0.00001 degree counted from the south pole: for radius 3 the window runs
    // from (-5.39 - 3 + 90) * 100000 = 8161000 to 8761000. RA differences above 180 are folded, so
    // 300 becomes 60.
    const std::string script = R"(import sys, time
try:
    import numpy as np
except ImportError:
    print(-1); sys.exit()
words = np.concatenate([np.fromfile(sys.argv[1] + name, '<u4') for name in ('velmori1.dat', 'velmori2.dat')])
words = words.reshape(-1, 3)
ra = (words[:, 0] & 0x3FFFFFF) * 0.00001
dec = (words[:, 1] & 0x1FFFFFF).astype(np.int64)
cls = (words[:, 1] >> 25) & 7
mag = (words[:, 2] & 0x7FF).astype(np.int64)
c_ra, c_dec, r, limit = float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
def search():
    lo, hi = round((c_dec - r + 90) * 100000), round((c_dec + r + 90) * 100000)
    d = np.abs(c_ra - ra)
    d = np.where(d > 180, 360 - d, d)
    widest = np.cos(np.radians(min(abs(c_dec) + r, 90)))
    keep = (dec >= lo) & (dec <= hi) & (mag <= int(limit * 100)) & (d * widest <= r) & (cls == 0)
    return np.flatnonzero(keep)
search()
runs = 50
start = time.perf_counter()
for _ in range(runs): n = len(search())
print((time.perf_counter() - start) / runs * 1e3, n)
)";
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string scriptPath = (folder / ("velmorix-bench-stars-" + std::to_string(::getpid()) + ".py")).string();
    // The unnamed stream closes at the end of this statement, so the script is complete before
    // Python starts.
    std::ofstream(scriptPath) << script;
    double milliseconds = -1;
    int found = 0;
    for (auto _ : state) {
        const std::string command = "/usr/bin/python3 " + scriptPath + " " + std::string(VELMORIX_DATA) + "/ " +
                                    std::to_string(kRa) + " " + std::to_string(kDec) + " " +
                                    std::to_string(state.range(0)) + " " + std::to_string(kLimit) + " 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe) {
            // Without numpy the script prints a lone -1: one value converts instead of two, and
            // the time stays negative.
            if (std::fscanf(pipe, "%lf %d", &milliseconds, &found) != 2) milliseconds = -1;
            ::pclose(pipe);
        }
    }
    std::filesystem::remove(scriptPath);
    if (milliseconds < 0) {
        state.SkipWithError("numpy is not installed");
        return;
    }
    state.counters["ms_per_search"] = milliseconds;
    state.counters["hits"] = found;
}
// One iteration is enough, as the script averages 50 searches itself.
BENCHMARK(BM_NumpyBrightStarPeer)->Arg(3)->Arg(20)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
