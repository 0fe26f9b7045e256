#include "core/LibThreads.h"

#include <benchmark/benchmark.h>

#include <vector>

// The cost of one fork and join around a trivial body: what a small parallel loop pays.
static void BM_ParallelForOverhead(benchmark::State& state) {
    std::vector<float> rows(4096);
    for (auto _ : state) {
        ParallelFor(static_cast<int>(rows.size()), [&](int i) { rows[i] += 1.0f; });
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_ParallelForOverhead);
