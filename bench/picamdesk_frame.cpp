// The camera panel's work on a 4096 x 4096 frame: dark subtraction, flat field, the copy into the
// host's float plane (one made beforehand, and one the host makes for the frame) and the automatic
// display levels, one thread each (the fresh plane's pages are faulted in on 1, 2 or 8), the fastest
// of several runs.
// picamdesk_numpy.py beside this file times numpy doing the same in single precision into
// preallocated buffers; BM_PeerNumpy runs it in the same run when python3 with numpy is there.
#include "BenchThreads.h"
#include "core/LibPlaneAlloc.h"
#include "core/PluginAbi.h"
#include "plugin/picamdesk/host/uCcdImage.h"
#include "plugin/picamdesk/common/uDisplayParts.h"
#include "plugin/picamdesk/host/uPluginLink.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 4096;

// On a shared machine the fastest of the repetitions is the one least disturbed by others. Each
// repetition is one call, as each of numpy's timed runs is: the fastest single call on both sides.
void FastestOfRuns(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

struct TFrames {
    TDualmap map, flat;
    TFrames() {
        map.SetSize(kSide, kSide);
        flat.SetSize(kSide, kSide);
        std::mt19937 random(62);
        std::uniform_int_distribution<int> value(0, 65535), flatValue(20000, 40000);
        for (int i = 0; i < map.PixelCount(); ++i) {
            map.Frame()[i] = static_cast<uint16_t>(value(random));
            map.Stored()[i] = static_cast<uint16_t>(value(random) / 16);
            flat.Frame()[i] = static_cast<uint16_t>(flatValue(random));
        }
    }
};

TFrames& Frames() {
    static TFrames frames;
    return frames;
}

constexpr size_t kPlaneCount = static_cast<size_t>(kSide) * kSide;

// The host's planes come from the program's plane allocator, as its images' planes do.
TPlaneArray<float>& HostPlane() {
    static TPlaneArray<float> plane = AllocPlaneArray<float>(kPlaneCount);
    return plane;
}

intptr_t PlaneHost(int32_t code, intptr_t, intptr_t p2, intptr_t, intptr_t) {
    if (code != HOST_PIXEL_BUFFER) return 0;
    float* data = HostPlane().get();
    std::memcpy(reinterpret_cast<void*>(p2), &data, sizeof data);
    return 2;
}

} // namespace

static void BM_SubtractDark4096(benchmark::State& state) {
    TDualmap& map = Frames().map;
    const std::vector<uint16_t> original(map.Frame(), map.Frame() + map.PixelCount());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(map.Frame(), original.data(), original.size() * sizeof(uint16_t));
        state.ResumeTiming();
        SubtractDark(map);
        benchmark::DoNotOptimize(map.Frame()[12345]);
    }
}
BENCHMARK(BM_SubtractDark4096)->Apply(FastestOfRuns);

static void BM_FlatField4096(benchmark::State& state) {
    TDualmap& map = Frames().map;
    const double mean = Frames().flat.Mean();
    for (auto _ : state) {
        FlatField(map, Frames().flat, mean);
        benchmark::DoNotOptimize(map.Frame()[12345]);
    }
}
BENCHMARK(BM_FlatField4096)->Apply(FastestOfRuns);

// Into a plane that exists before the frame arrives: numpy's "copy".
static void BM_CopyMapToHostPlane4096(benchmark::State& state) {
    const TDualmap& map = Frames().map;
    // The allocator has faulted the plane's pages in; each repetition is one call, so anything done
    // to the plane here would be timed as part of the cache state of that call.
    HostCallback = PlaneHost;
    for (auto _ : state) benchmark::DoNotOptimize(CopyMapToHostPlane(map, false, 1, 1));
    HostCallback = nullptr;
}
BENCHMARK(BM_CopyMapToHostPlane4096)->Apply(FastestOfRuns);

// The whole hand-over of a frame: the host makes a new image plane for it, then the copy; numpy's
// "copy fresh". The argument is the thread count the allocator may fault the new pages in with.
static void BM_CopyMapToFreshHostPlane4096(benchmark::State& state) {
    const TDualmap& map = Frames().map;
    TBenchThreads threads(state, 0);
    HostCallback = PlaneHost;
    for (auto _ : state) {
        HostPlane().reset();
        HostPlane() = AllocPlaneArray<float>(kPlaneCount);
        benchmark::DoNotOptimize(CopyMapToHostPlane(map, false, 1, 1));
    }
    HostCallback = nullptr;
}
BENCHMARK(BM_CopyMapToFreshHostPlane4096)->ArgName("threads")->Arg(1)->Arg(2)->Arg(8)->Apply(FastestOfRuns);

static void BM_AutoDisplayLevels4096(benchmark::State& state) {
    const TDualmap& map = Frames().map;
    int low = 0, high = 0;
    for (auto _ : state) {
        AutoDisplayLevels(map, false, low, high);
        benchmark::DoNotOptimize(low + high);
    }
}
BENCHMARK(BM_AutoDisplayLevels4096)->Apply(FastestOfRuns);

// The numpy figures of the same machine and run, printed beside ours; skipped without numpy.
static void BM_PeerNumpy(benchmark::State& state) {
    const std::string script = std::string(VELMORIX_BENCH_DIR) + "/picamdesk_numpy.py";
    if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0) {
        state.SkipWithError("python3 with numpy is not installed (python3-numpy)");
        return;
    }
    for (auto _ : state) {
        std::fflush(stdout);
        if (std::system(("/usr/bin/python3 " + script).c_str()) != 0) state.SkipWithError("the numpy script failed");
    }
}
BENCHMARK(BM_PeerNumpy)->Iterations(1)->Unit(benchmark::kMillisecond);
