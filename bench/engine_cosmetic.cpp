// The adaptive background removal (circle median of radius 1365, smoothing, division) of a
// 4096 x 4096 sky with a gradient and a grid of about 2900 stars, at 1 thread and at all threads
// (argument 0).
#include "BenchThreads.h"
#include "core/LibThreads.h"
#include "engine/IPCosmetic.h"
#include "tests/engine/StarField.h"

#include <benchmark/benchmark.h>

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

void BM_RemoveBackgroundAdaptive(benchmark::State& state) {
    const TBenchThreads threads(state, 0);
    static TQImage target;
    target.Allocate(kSide, kSide, false);
    for (auto _ : state) {
        RemoveBackgroundAdaptive(target, Sky(), true);
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = state.range(0) == 0 ? ProcessorCount() : static_cast<double>(state.range(0));
}
BENCHMARK(BM_RemoveBackgroundAdaptive)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
