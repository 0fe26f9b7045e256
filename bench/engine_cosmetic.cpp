// The adaptive background removal (circle median of radius 1365, smoothing, division) of a
// 4096 x 4096 sky with a gradient and a grid of about 2900 stars, at 1, 2 and all threads; beside
// it the 99 x 99 square median of the same sky, the yardstick its time is quoted against, and the
// floor of both, a plain read-write pass over the sky's plane.
#include "BenchPlanePass.h"
#include "BenchThreads.h"
#include "core/LibThreads.h"
#include "engine/IPCosmetic.h"
#include "engine/IPRepair.h"
#include "tests/engine/StarField.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {
constexpr int kSide = 4096;

const TQImage& Sky() {
    static TStarField* field = [] {
        auto* f = new TStarField(kSide, kSide, 1000, 10, 31);
        AddStarGrid(*f, 75, 2000, 600000, 32);
        TQImage& image = f->Render();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) *image.Plane1().PixelAddr(x, y) += 0.05f * x + 0.02f * y;
        return f;
    }();
    return field->image;
}

TQImage& Target() {
    static TQImage target;
    target.Allocate(kSide, kSide, false);
    return target;
}

// Min of the repetitions: on a shared machine the least disturbed run.
void ThreadCounts(benchmark::internal::Benchmark* b) {
    b->ArgName("threads");
    for (int n : std::set<int>{1, 2, ProcessorCount()}) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void BM_RemoveBackgroundAdaptive(benchmark::State& state) {
    const TBenchThreads threads(state, 0);
    TQImage& target = Target();
    for (auto _ : state) {
        RemoveBackgroundAdaptive(target, Sky(), true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RemoveBackgroundAdaptive)->Apply(ThreadCounts);

void BM_Median99OfTheSameSky(benchmark::State& state) {
    const TBenchThreads threads(state, 0);
    TQImage& target = Target();
    for (auto _ : state) {
        MedianFilterBW(target.Plane1(), Sky().Plane1(), 99, false, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Median99OfTheSameSky)->Apply(ThreadCounts);

void BM_ReadWritePassOfTheSameSky(benchmark::State& state) {
    const TBenchThreads threads(state, 0);
    TQImage& target = Target();
    for (auto _ : state) {
        ReadWritePass(target.Plane1(), Sky().Plane1());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReadWritePassOfTheSameSky)->Apply(ThreadCounts);

} // namespace
