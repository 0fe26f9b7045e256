// Star search and measurement on a 4096 x 4096 field with 2000 stars, on one thread, two and
// every processor.
#include "core/LibThreads.h"
#include "engine/StarBatch.h"
#include "engine/StarDetect.h"
#include "tests/engine/StarField.h"

#include <benchmark/benchmark.h>

#include <random>
#include <set>

namespace {
const TQImage& Field() {
    static TStarField* field = [] {
        auto* f = new TStarField(4096, 4096, 1000, 10, 81);
        std::mt19937 generator(82);
        auto uniform = [&generator] { return generator() / 4294967296.0; };
        for (int i = 0; i < 2000; ++i) {
            const double fwhm = 3 + 2 * uniform();
            f->AddStar({20 + 4056 * uniform(), 20 + 4056 * uniform(), 3000 * std::pow(100.0, uniform()), fwhm, fwhm});
        }
        f->Render();
        return f;
    }();
    return field->image;
}

void ThreadCounts(benchmark::internal::Benchmark* b) {
    b->ArgName("threads");
    for (int n : std::set<int>{1, 2, ProcessorCount()}) b->Arg(n);
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

struct ThreadCountGuard {
    explicit ThreadCountGuard(int n) { SetThreadCountOverride(n); }
    ~ThreadCountGuard() { SetThreadCountOverride(0); }
};

void BM_FindStars(benchmark::State& state) {
    const TQImage& image = Field();
    ThreadCountGuard threads(static_cast<int>(state.range(0)));
    TStarList list;
    for (auto _ : state) {
        FindStars(image, list, 2000, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven,
                  kNotGiven, true);
        benchmark::DoNotOptimize(list.Count());
    }
    state.counters["stars"] = list.Count();
}
BENCHMARK(BM_FindStars)->Apply(ThreadCounts);

void BM_FindAndMeasureStars(benchmark::State& state) {
    const TQImage& image = Field();
    ThreadCountGuard threads(static_cast<int>(state.range(0)));
    int count = 0;
    for (auto _ : state) {
        auto list = FindAndMeasureStars(image, 2000);
        count = list->Count();
        benchmark::DoNotOptimize(count);
    }
    state.counters["stars"] = count;
}
BENCHMARK(BM_FindAndMeasureStars)->Apply(ThreadCounts);
} // namespace
