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

// A text built one character at a time: 200,000 steps of t$ = t$ + chr$(...).
static void BM_ScriptTextBuiltOneCharacterAtATime(benchmark::State& state) {
    TBasicManager basic;
    for (auto _ : state) {
        basic.Load("t$ = \"\"\nFOR i = 1 TO 200000 : t$ = t$ + chr$(65 + i MOD 26) : NEXT i");
        do {
            basic.Step();
        } while (basic.RunState == rsRunning && !basic.HasError());
        std::string t;
        if (basic.HasError() || !basic.GetVariableText("t$", t) || t.size() != 200000) state.SkipWithError("wrong result");
    }
}
BENCHMARK(BM_ScriptTextBuiltOneCharacterAtATime)->Unit(benchmark::kMillisecond);
