#include "BenchThreads.h"
#include "core/LibThreads.h"

#include <benchmark/benchmark.h>

#include <vector>

// The cost of one fork and join around a trivial body over 4096 rows: what a small parallel loop
// pays. Argument: thread count.
static void BM_ParallelForOverhead(benchmark::State& state) {
    TBenchThreads threads(state, 0);
    std::vector<float> rows(4096);
    for (auto _ : state) {
        ParallelFor(static_cast<int>(rows.size()), [&](int i) { rows[i] += 1.0f; });
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_ParallelForOverhead)->ArgName("threads")->Arg(1)->Arg(2)->Arg(8)->UseRealTime();

// The same loop in bands, without a call through std::function per row.
static void BM_ParallelForBandsOverhead(benchmark::State& state) {
    TBenchThreads threads(state, 0);
    std::vector<float> rows(4096);
    for (auto _ : state) {
        ParallelForBands(static_cast<int>(rows.size()), [&](int begin, int end) {
            for (int i = begin; i < end; ++i) rows[i] += 1.0f;
        });
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_ParallelForBandsOverhead)->ArgName("threads")->Arg(1)->Arg(2)->Arg(8)->UseRealTime();
