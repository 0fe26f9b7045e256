// The shipped Tycho-2 stars of a small atlas field: the box search of the plate-solving file and
// the provider's whole search (with the bright stars it leaves to the bright-star files), at
// Orion; the peer is numpy's vectorised filter of the same decoded records.
#include "atlas/uBrightStars.h"
#include "atlas/uTycho2Provider.h"
#include "core/LibFolders.h"
#include "core/LibNumeric.h"
#include "engine/PlateSolveDb.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kRa = 83.82, kDec = -5.39, kLimit = 20;

// The search box of a circle of that radius, as the atlas asks for it.
double HalfWidth(double radius) { return radius / std::cos((std::fabs(kDec) + radius) * kDegree); }

void LoadOnce() {
    static const bool loaded = [] {
        SetProgramFolderOverride(VELMORIX_DATA);
        return LoadPlateSolveDb("");
    }();
    if (!loaded) std::abort();
}

} // namespace

static void BM_PlateSolveDbLoad(benchmark::State& state) {
    SetProgramFolderOverride(VELMORIX_DATA);
    for (auto _ : state) {
        FreePlateSolveDb();
        benchmark::DoNotOptimize(LoadPlateSolveDb(""));
    }
    state.counters["stars"] = PlateSolveDbCount();
}
BENCHMARK(BM_PlateSolveDbLoad)->Unit(benchmark::kMillisecond);

// Radius in arc-minutes: the 14' field of a fresh chart, one degree, the widest small field.
static void BM_Tycho2BoxSearch(benchmark::State& state) {
    LoadOnce();
    const double radius = static_cast<double>(state.range(0)) / 60;
    std::vector<TPlateSolveEntry> stars;
    for (auto _ : state) {
        stars.clear();
        FindPlateSolveStars(kRa, HalfWidth(radius), kDec - radius, kDec + radius, 999, stars);
        benchmark::DoNotOptimize(stars.data());
    }
    state.counters["stars"] = static_cast<double>(stars.size());
}
BENCHMARK(BM_Tycho2BoxSearch)->Arg(14)->Arg(60)->Arg(179)->Unit(benchmark::kMicrosecond);

static void BM_Tycho2ProviderSearch(benchmark::State& state) {
    LoadOnce();
    static TBrightStarProvider* bright = [] {
        auto* p = new TBrightStarProvider;
        if (!p->Open()) std::abort();
        p->MaxMagnitude = kLimit;
        return p;
    }();
    TTycho2Provider provider(bright);
    provider.Open();
    provider.MaxMagnitude = kLimit;
    std::vector<TSkyHit> hits(50000);
    const double radius = static_cast<double>(state.range(0)) / 60;
    int found = 0;
    for (auto _ : state) {
        found = provider.Search(hits.data(), 49999, kRa, kDec, radius, -99, kLimit, 2451545, 0, 24999);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = found;
}
BENCHMARK(BM_Tycho2ProviderSearch)->Arg(14)->Arg(60)->Arg(179)->Unit(benchmark::kMicrosecond);

// The peer: the records decoded once (running RA codes), then the same box test over all of them.
static void BM_NumpyTycho2Peer(benchmark::State& state) {
    const std::string script = R"(import sys, time
try:
    import numpy as np
except ImportError:
    print(-1, 0); sys.exit()
r = np.fromfile(sys.argv[1] + 'PlateSolve.db', '<u4')
code = np.cumsum((r >> 21) & 7)
dec = (r & 0x1FFFFF).astype(np.int64)
mag = ((r >> 24) & 0x7F) + 40
ra0, dec0, radius, half = (float(v) for v in sys.argv[2:6])
def search():
    lo, hi = round((dec0 - radius + 90) * 10000), round((dec0 + radius + 90) * 10000)
    a, b = round((ra0 - half) * 12500), round((ra0 + half) * 12500)
    keep = (code >= a) & (code <= b) & (dec >= lo) & (dec <= hi) & (dec <= 1800000) & (mag <= 999)
    return np.flatnonzero(keep)
search()
runs = 20
start = time.perf_counter()
for _ in range(runs): n = len(search())
print((time.perf_counter() - start) / runs * 1e6, n)
)";
    const double radius = static_cast<double>(state.range(0)) / 60;
    const std::string scriptPath = (std::filesystem::temp_directory_path() /
                                    ("velmorix-bench-tycho-" + std::to_string(::getpid()) + ".py")).string();
    std::ofstream(scriptPath) << script;
    double microseconds = -1;
    int found = 0;
    for (auto _ : state) {
        const std::string command = "/usr/bin/python3 " + scriptPath + " " + std::string(VELMORIX_DATA) + "/ " +
                                    std::to_string(kRa) + " " + std::to_string(kDec) + " " + std::to_string(radius) +
                                    " " + std::to_string(HalfWidth(radius)) + " 2>/dev/null";
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            if (std::fscanf(pipe, "%lf %d", &microseconds, &found) != 2) microseconds = -1;
            ::pclose(pipe);
        }
    }
    std::filesystem::remove(scriptPath);
    if (microseconds < 0) {
        state.SkipWithError("numpy is not installed");
        return;
    }
    state.counters["us_per_search"] = microseconds;
    state.counters["stars"] = found;
}
BENCHMARK(BM_NumpyTycho2Peer)->Arg(14)->Arg(60)->Arg(179)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
