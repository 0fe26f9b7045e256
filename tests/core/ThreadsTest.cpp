#include "core/LibThreads.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <stdexcept>
#include <xmmintrin.h>

namespace {
struct ThreadCountGuard {
    explicit ThreadCountGuard(int n) { SetThreadCountOverride(n); }
    ~ThreadCountGuard() { SetThreadCountOverride(0); }
};
} // namespace

TEST(Threads, TakeThreadAnswersTrueNMinusOneTimes) {
    for (int n : {1, 2, 8}) {
        TSyncCounter c(n);
        int started = 0;
        while (c.TakeThread()) ++started;
        EXPECT_EQ(started, n - 1);
        EXPECT_FALSE(c.TakeThread());
    }
}

TEST(Threads, EveryItemIsVisitedOnceWhateverTheThreadCount) {
    for (int n : {1, 2, 8}) {
        ThreadCountGuard guard(n);
        std::vector<std::atomic<int>> visits(1000);
        ParallelFor(1000, [&](int i) { visits[i].fetch_add(1); });
        for (auto& v : visits) ASSERT_EQ(v.load(), 1) << n;
    }
}

TEST(Threads, WorkersTakeTheCallersFloatingPointState) {
    ThreadCountGuard guard(4);
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | 0x8040); // flush-to-zero and denormals-are-zero
    std::atomic<int> withFtz{0};
    TSyncCounter c(ThreadCount());
    c.ParCall([&] {
        if ((_mm_getcsr() & 0x8040) == 0x8040) withFtz.fetch_add(1);
    });
    _mm_setcsr(saved);
    EXPECT_EQ(withFtz.load(), 4);
}

TEST(Threads, AFailingWorkerDoesNotHangTheJoinAndReachesTheCaller) {
    ThreadCountGuard guard(4);
    std::atomic<int> items{0};
    TSyncCounter c(ThreadCount());
    EXPECT_THROW(c.ParCall([&] {
        for (int i = c.NextIndex(); i < 100; i = c.NextIndex()) {
            items.fetch_add(1);
            if (i == 50) throw std::runtime_error("body failed");
        }
    }),
                 std::runtime_error);
    EXPECT_GE(items.load(), 51);
}

TEST(Threads, SyncRgbRunsEachPlaneOnce) {
    for (bool enabled : {false, true}) {
        for (bool colour : {false, true}) {
            std::atomic<int> runs[4] = {0, 0, 0, 0};
            TSyncRGB rgb(enabled);
            rgb.Run(colour, [&](int plane) { runs[plane].fetch_add(1); });
            EXPECT_EQ(runs[1].load(), 1);
            EXPECT_EQ(runs[2].load(), colour ? 1 : 0);
            EXPECT_EQ(runs[3].load(), colour ? 1 : 0);
        }
    }
    TSyncRGB idle(false);
    idle.WaitPlanes(); // flags are set from creation
}

TEST(Threads, SyncRgbFailureOfAPlaneReachesTheCaller) {
    TSyncRGB rgb(true);
    EXPECT_THROW(rgb.Run(true, [](int plane) {
        if (plane == 3) throw std::runtime_error("plane 3");
    }),
                 std::runtime_error);
}

TEST(Threads, SwitchesChooseThePaths) {
    SetPermitMT(false);
    EXPECT_EQ(ThreadCount(), 1);
    SetPermitMT(true);
    EXPECT_EQ(ThreadCount(), ProcessorCount());
    SetPermitSSE(false);
    EXPECT_FALSE(UseSSE());
    SetPermitSSE(true);
    EXPECT_EQ(UseSSE(), CpuHasSSE2());
    EXPECT_TRUE(IsMainThread());
    bool other = true;
    std::thread([&] { other = IsMainThread(); }).join();
    EXPECT_FALSE(other);
    EXPECT_TRUE(CpuHasMmxCmov());
}
