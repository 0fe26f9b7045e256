// The colour balance dialog applying one channel of a 4096 x 2048 plane with a selection: the
// backup copy its first change takes, then gain and offset from the backup and the blend with it
// outside the selection; and a later change, whose backup already exists. The peer is numpy's
// (b - L) * g + L + o on a plane of the same size (no C++ library: measured apart, see the issue
// note). The last argument is the thread count, 0 for all.
#include "BenchThreads.h"
#include "core/ImaBW.h"
#include "core/ImaMask.h"
#include "dialogs/colour/BalanceRules.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace {
constexpr int kWidth = 4096;
constexpr int kHeight = 2048;
constexpr double kLow = 900, kHigh = 4000;

// Sky noise about 1000, whole numbers, made once.
TBWImage& Plane() {
    static TBWImage* plane = [] {
        auto* p = new TBWImage;
        p->SetSize(kWidth, kHeight);
        std::mt19937 generator(45);
        std::normal_distribution<float> noise(1000, 40);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) *p->PixelAddr(x, y) = std::nearbyint(noise(generator));
        return p;
    }();
    return *plane;
}

// An elliptic selection over the middle of the plane with a soft edge of 32 pixels.
TQMask& Selection() {
    static TQMask* mask = [] {
        auto* m = new TQMask;
        m->SetSize(kWidth, kHeight);
        m->Allocate();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const double u = (x - kWidth / 2.0) / (kWidth * 0.35), v = (y - kHeight / 2.0) / (kHeight * 0.35);
                const double inside = (1 - std::sqrt(u * u + v * v)) * kWidth * 0.35 / 32;
                m->SetValue(x, y, static_cast<uint16_t>(std::clamp(inside, 0.0, 1.0) * 65535));
            }
        return m;
    }();
    return *mask;
}

void Threads(benchmark::internal::Benchmark* b) {
    for (int64_t threads : {1, 0}) b->Args({threads});
    b->ArgNames({"threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
} // namespace

static void BM_BalanceFirstChange(benchmark::State& state) {
    TBenchThreads threads(state, 0);
    TBWImage& plane = Plane();
    plane.SetMask(&Selection());
    const double gain = BalanceGain(650), offset = BalanceOffset(560, kLow, kHigh);
    for (auto _ : state) {
        // As the dialog takes it: a fresh plane, filled in the pass that applies the change.
        auto backup = std::make_unique<TBWImage>();
        backup->SetSize(kWidth, kHeight);
        ApplyBalanceChannel(plane, *backup, true, gain, kLow, offset);
        // The next round starts from the same plane again.
        state.PauseTiming();
        backup->CopyDataTo(plane);
        state.ResumeTiming();
    }
    plane.SetMask(nullptr);
}
BENCHMARK(BM_BalanceFirstChange)->Apply(Threads);

static void BM_BalanceLaterChange(benchmark::State& state) {
    TBenchThreads threads(state, 0);
    TBWImage& plane = Plane();
    plane.SetMask(&Selection());
    const std::unique_ptr<TBWImage> backup = plane.Clone();
    const double gain = BalanceGain(650), offset = BalanceOffset(560, kLow, kHigh);
    for (auto _ : state) {
        ApplyBalanceChannel(plane, *backup, false, gain, kLow, offset);
        benchmark::ClobberMemory();
    }
    backup->CopyDataTo(plane);
    plane.SetMask(nullptr);
}
BENCHMARK(BM_BalanceLaterChange)->Apply(Threads);
