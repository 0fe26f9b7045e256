// Pixel formulas over a 4096 x 4096 plane, on one thread and on all of them.
#include "engine/IPTransform.h"

#include "core/ImaBW.h"
#include "core/LibThreads.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {
const TBWImage& Source() {
    static TBWImage* plane = [] {
        auto* p = new TBWImage;
        p->SetSize(4096, 4096);
        std::mt19937 generator(24);
        std::uniform_real_distribution<float> value(900, 1500);
        for (int64_t i = 0; i < p->Count(); ++i) p->Data()[i] = value(generator);
        return p;
    }();
    return *plane;
}

void RunFormula(benchmark::State& state, const std::string& formula) {
    const TBWImage& source = Source();
    TBWImage target;
    target.SetSize(source.Width(), source.Height());
    SetThreadCountOverride(static_cast<int>(state.range(0)));
    std::string error;
    for (auto _ : state) {
        FormulaFilterBW(target, source, formula, 900, 1500, 1000, 950, 1400, error);
        benchmark::DoNotOptimize(target.Data());
    }
    SetThreadCountOverride(0);
    if (!error.empty()) state.SkipWithError(error.c_str());
    state.SetItemsProcessed(state.iterations() * source.Count());
}

void Threads(benchmark::internal::Benchmark* b) {
    b->ArgName("threads")->Arg(1);
    if (ProcessorCount() > 1) b->Arg(ProcessorCount());
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_FormulaSubtractBackground(benchmark::State& state) { RunFormula(state, "(v - vbkg) * 2"); }
BENCHMARK(BM_FormulaSubtractBackground)->Apply(Threads);

void BM_FormulaConditionalRoot(benchmark::State& state) { RunFormula(state, "if(v > vbkg, sqrt(v - vbkg), 0)"); }
BENCHMARK(BM_FormulaConditionalRoot)->Apply(Threads);
} // namespace
