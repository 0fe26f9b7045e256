#include "plugin/script/uBasicManager.h"

#include <benchmark/benchmark.h>

#include <string>

// A million-pass loop stepped one statement per call, as the panel steps a script.
static void BM_ScriptLoopOneStatementPerStep(benchmark::State& state) {
    TBasicManager basic;
    for (auto _ : state) {
        basic.Load("x = 0\nFOR i = 1 TO 1000000 : x = x + i * 2 : NEXT i");
        int64_t steps = 0;
        do {
            basic.Step();
            ++steps;
        } while (basic.RunState == rsRunning && !basic.HasError());
        std::string x;
        if (basic.HasError() || !basic.GetVariableText("x", x) || x != "1000001000000.000000")
            state.SkipWithError("wrong result");
        state.counters["steps"] = static_cast<double>(steps);
    }
}
BENCHMARK(BM_ScriptLoopOneStatementPerStep)->Unit(benchmark::kMillisecond);
