#include "core/LibThreads.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Argument: thread count.
struct TThreadsArg {
    explicit TThreadsArg(const benchmark::State& state) {
        SetThreadCountOverride(static_cast<int>(state.range(0)));
    }
    ~TThreadsArg() { SetThreadCountOverride(0); }
};

} // namespace

// The cost of one fork and join around a trivial body over 4096 rows: what a small parallel loop pays.
static void BM_ParallelForOverhead(benchmark::State& state) {
    TThreadsArg threads(state);
    std::vector<float> rows(4096);
    for (auto _ : state) {
        ParallelFor(static_cast<int>(rows.size()), [&](int i) { rows[i] += 1.0f; });
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_ParallelForOverhead)->ArgName("threads")->Arg(1)->Arg(2)->Arg(8)->UseRealTime();

// The same loop in bands, without a call through std::function per row.
static void BM_ParallelForBandsOverhead(benchmark::State& state) {
    TThreadsArg threads(state);
    std::vector<float> rows(4096);
    for (auto _ : state) {
        ParallelForBands(static_cast<int>(rows.size()), [&](int begin, int end) {
            for (int i = begin; i < end; ++i)
                rows[i] += 1.0f;
        });
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_ParallelForBandsOverhead)->ArgName("threads")->Arg(1)->Arg(2)->Arg(8)->UseRealTime();
