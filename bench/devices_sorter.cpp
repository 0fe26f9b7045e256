#include "plugin/devices/uEquSorter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

// The telescope window's list sorting: band order, then the random improvement, on 500 targets
// spread over the whole sky.
static void BM_EquSorterOptimize500(benchmark::State& state) {
    std::mt19937 random(500);
    std::uniform_real_distribution<double> ra(0, 360), sinDec(-1, 1);
    TEquSorter targets(1);
    for (int n = 0; n < 500; ++n) targets.Add(std::to_string(n), ra(random), std::asin(sinDec(random)) * 180 / 3.141592653589793);
    targets.Sort();
    for (auto _ : state) {
        TEquSorter sorter = targets;
        sorter.Optimize();
        benchmark::DoNotOptimize(sorter.PathCost(0, sorter.Count()));
    }
}
BENCHMARK(BM_EquSorterOptimize500)->Unit(benchmark::kMillisecond);
