#include "core/ImaMask.h"
#include "core/LibBitmap.h"
#include "core/LibThreads.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {
constexpr int Side = 4096;

// A feathered disc over a quarter of the view: fully selected inside, soft rim, unselected outside.
const TQMask& FeatheredSelection() {
    static TQMask mask;
    if (!mask.IsAllocated()) {
        mask.SetSize(Side, Side);
        mask.Allocate();
        mask.FillShape(Side / 4, Side / 4, 3 * Side / 4, 3 * Side / 4, 65535, true);
        mask.GaussTo(mask, 20);
    }
    return mask;
}

void ShadeView(benchmark::State& state, bool checkerboard) {
    const TQMask& mask = FeatheredSelection();
    SetPermitSSE(state.range(0) != 0);
    TBitmap view(Side, Side);
    std::memset(view.Bits(), 0x5A, view.SizeBytes());
    for (auto _ : state) {
        mask.DrawShade(view, checkerboard);
        benchmark::DoNotOptimize(view.Bits());
    }
    SetPermitSSE(true);
    state.SetItemsProcessed(state.iterations() * int64_t{Side} * Side);
}
} // namespace

// Argument: 1 for the SSE2 path, 0 for the plain path.
static void BM_MaskShadeTint4096(benchmark::State& state) { ShadeView(state, false); }
static void BM_MaskShadeCheckerboard4096(benchmark::State& state) { ShadeView(state, true); }
BENCHMARK(BM_MaskShadeTint4096)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskShadeCheckerboard4096)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
