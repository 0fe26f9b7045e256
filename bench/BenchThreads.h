#pragma once
// A benchmark's thread count taken from one of its arguments, for the life of the run.
#include "core/LibThreads.h"

#include <benchmark/benchmark.h>

class TBenchThreads {
public:
    TBenchThreads(const benchmark::State& state, int argument) {
        SetThreadCountOverride(static_cast<int>(state.range(argument)));
    }
    ~TBenchThreads() { SetThreadCountOverride(0); }
    TBenchThreads(const TBenchThreads&) = delete;
    TBenchThreads& operator=(const TBenchThreads&) = delete;
};
