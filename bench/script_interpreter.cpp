#include "plugin/script/uBasicManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The interpreter is single-threaded, and so is CPython: the pairing below is at one thread.
// Run with --benchmark_enable_random_interleaving=true to alternate ours and the peer.

namespace {

void FastestOfRuns(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

// Steps a loaded script to its end, as the panel does: one statement per call.
int64_t RunToEnd(TBasicManager& basic) {
    int64_t steps = 0;
    do {
        basic.Step();
        ++steps;
    } while (basic.RunState == rsRunning && !basic.HasError());
    return steps;
}

// The peer's side of the million-pass loop: the same body in a function (CPython's fastest
// form, local names), each pass of the loop timed alone and the fastest of five printed in seconds.
constexpr const char* kPythonLoop =
    "import time\n"
    "def run():\n"
    "    s = 0\n"
    "    for i in range(1, 1000001):\n"
    "        s = s + i\n"
    "    return s\n"
    "best = None\n"
    "for _ in range(5):\n"
    "    t = time.perf_counter()\n"
    "    assert run() == 500000500000\n"
    "    t = time.perf_counter() - t\n"
    "    best = t if best is None else min(best, t)\n"
    "print(best)\n";

} // namespace

// The million-pass loop of the CPython pairing: FOR i = 1 TO 1000000 : s = s + i : NEXT i.
static void BM_ScriptMillionPassLoop(benchmark::State& state) {
    TBasicManager basic;
    for (auto _ : state) {
        basic.Load("s = 0\nFOR i = 1 TO 1000000 : s = s + i : NEXT i");
        RunToEnd(basic);
        std::string s;
        if (basic.HasError() || !basic.GetVariableText("s", s) || s != "500000500000.000000")
            state.SkipWithError("wrong result");
    }
}
BENCHMARK(BM_ScriptMillionPassLoop)->Apply(FastestOfRuns);

// CPython 3 on the same loop, run as a process; only the loop is timed, not the start of python3.
static void BM_PeerPythonMillionPassLoop(benchmark::State& state) {
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) {
        state.SkipWithError("python3 is not installed");
        return;
    }
    const std::string command = "python3 -c '" + std::string(kPythonLoop) + "'";
    for (auto _ : state) {
        double seconds = -1.0;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1.0;
            if (pclose(pipe) != 0) seconds = -1.0;
        }
        if (seconds < 0) {
            state.SkipWithError("the python3 loop failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_PeerPythonMillionPassLoop)->Apply(FastestOfRuns)->UseManualTime()->Iterations(3);

// A million-pass loop stepped one statement per call, as the panel steps a script.
static void BM_ScriptLoopOneStatementPerStep(benchmark::State& state) {
    TBasicManager basic;
    for (auto _ : state) {
        basic.Load("x = 0\nFOR i = 1 TO 1000000 : x = x + i * 2 : NEXT i");
        const int64_t steps = RunToEnd(basic);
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
        RunToEnd(basic);
        std::string t;
        if (basic.HasError() || !basic.GetVariableText("t$", t) || t.size() != 200000) state.SkipWithError("wrong result");
    }
}
BENCHMARK(BM_ScriptTextBuiltOneCharacterAtATime)->Unit(benchmark::kMillisecond);
