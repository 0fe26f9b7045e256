/*
 * Checks the thread pool and its loops: each item runs once, exceptions reach the caller, and the
 * number of threads stays within what was asked. Bodies record their visits in atomic counters or,
 * under a mutex, their thread ids, and the results are read after the loop has joined. The thread
 * count is process-wide state, so a guard sets it for one test and clears it at the end.
 */
#include "core/LibThreads.h"

#include "ThreadCountGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xmmintrin.h>

TEST(Threads, TakeThreadAnswersTrueNMinusOneTimes) {
    for (int n : {1, 2, 8}) {
        TSyncCounter c(n);
        int started = 0;
        while (c.TakeThread()) ++started;
        // The caller is itself one of the n threads, so a count of 8 allows seven more to be
        // started and a count of 1 none.
        EXPECT_EQ(started, n - 1);
        EXPECT_FALSE(c.TakeThread());
    }
}

TEST(Threads, EveryItemIsVisitedOnceWhateverTheThreadCount) {
    for (int n : {1, 2, 8}) {
        ThreadCountGuard guard(n);
        // The vector gets its full size at once, because atomics can be neither copied nor moved
        // when it grows.
        std::vector<std::atomic<int>> visits(1000);
        ParallelFor(1000, [&](int i) { visits[i].fetch_add(1); });
        for (auto& v : visits) ASSERT_EQ(v.load(), 1) << n;
    }
}

TEST(Threads, WorkersTakeTheCallersFloatingPointState) {
    ThreadCountGuard guard(4);
    const unsigned saved = _mm_getcsr();
    // The state must be set before ParCall, which hands it on to the workers.
    _mm_setcsr(saved | 0x8040); // flush-to-zero and denormals-are-zero
    std::atomic<int> withFtz{0};
    TSyncCounter c(ThreadCount());
    c.ParCall([&] {
        if ((_mm_getcsr() & 0x8040) == 0x8040) withFtz.fetch_add(1);
    });
    _mm_setcsr(saved);
    // The body has no loop and runs once per thread: three workers and the caller make 4.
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
    // Indexes are handed out in order, so 0 to 50 were all taken before the throw. The join waits
    // for their bodies, which makes at least 51; other threads may have added more.
    EXPECT_GE(items.load(), 51);
}

TEST(Threads, SyncRgbRunsEachPlaneOnce) {
    for (bool enabled : {false, true}) {
        for (bool colour : {false, true}) {
            std::atomic<int> runs[4] = {0, 0, 0, 0};
            TSyncRGB rgb(enabled);
            // Planes count from 1, so runs[0] stays unused. Without colour just plane 1 runs,
            // whether or not threads are enabled.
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
    // The join comes before other is read, so the two threads do not race on it.
    std::thread([&] { other = IsMainThread(); }).join();
    EXPECT_FALSE(other);
    EXPECT_TRUE(CpuHasMmxCmov());
}

namespace {
long CurrentThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }
} // namespace

TEST(Threads, BandsCoverEveryItemOnceOnAtMostTheThreadsAsked) {
    ThreadCountGuard guard(8);
    // The counts include fewer items than threads and numbers that do not divide evenly, such as
    // 100003 by 8, where bands must differ in length.
    for (int items : {1, 7, 31, 4096, 100003})
        for (int threads : {1, 2, 3, 8}) {
            std::vector<std::atomic<int>> visits(static_cast<size_t>(items));
            std::mutex lock;
            std::set<long> ids;
            ParallelForBands(
                items,
                [&](int begin, int end) {
                    // A band is never empty, even with 1 item and 8 threads.
                    ASSERT_LT(begin, end);
                    for (int i = begin; i < end; ++i) visits[static_cast<size_t>(i)].fetch_add(1);
                    std::lock_guard hold(lock);
                    ids.insert(CurrentThreadId());
                },
                threads);
            for (auto& v : visits) ASSERT_EQ(v.load(), 1) << items << " " << threads;
            EXPECT_LE(static_cast<int>(ids.size()), threads) << items;
        }
}

TEST(Threads, WorkersAreStartedOnceNotPerLoop) {
    ThreadCountGuard guard(4);
    std::mutex lock;
    std::set<long> ids;
    for (int call = 0; call < 50; ++call) {
        TSyncCounter c(ThreadCount());
        c.ParCall([&] {
            // The short sleep keeps the caller from finishing before the workers join in, so that
            // their ids are really collected.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::lock_guard hold(lock);
            ids.insert(CurrentThreadId());
        });
    }
    // Threads started per loop would have 150 new ids; the pool has at most one worker per
    // processor the tests ever asked for, and the caller.
    EXPECT_LE(static_cast<int>(ids.size()), std::max(8, ProcessorCount()) + 1);
}

TEST(Threads, LoopsNestAndOverlapWithoutWaitingForEverAndEachItemRunsOnce) {
    ThreadCountGuard guard(8);
    constexpr int kOuter = 24, kInner = 500;
    auto nested = [](std::vector<std::atomic<int>>& visits) {
        ParallelFor(kOuter, [&](int outer) {
            ParallelForBands(kInner, [&](int begin, int end) {
                // Each pair has its own slot: outer 2 with i 5 counts in 2 * 500 + 5 = 1005. A
                // second run of any item would therefore show as 2.
                for (int i = begin; i < end; ++i) visits[static_cast<size_t>(outer * kInner + i)].fetch_add(1);
            });
        });
    };
    // Nested on the pool's own workers, from several threads at once, and inside the planes of a
    // colour loop, which run on workers too.
    std::vector<std::vector<std::atomic<int>>> runs(6);
    // Each vector is made separately, since filling from one prototype would copy atomics.
    for (auto& r : runs) r = std::vector<std::atomic<int>>(kOuter * kInner);
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t) callers.emplace_back([&, t] { nested(runs[static_cast<size_t>(t)]); });
    TSyncRGB rgb(true);
    // Planes 1 to 3 write to runs 3 to 5, behind the runs 0 to 2 of the three calling threads, so
    // no two callers share counters.
    rgb.Run(true, [&](int plane) { nested(runs[static_cast<size_t>(2 + plane)]); });
    for (std::thread& t : callers) t.join();
    for (const auto& r : runs)
        for (const auto& v : r) ASSERT_EQ(v.load(), 1);
}

TEST(Threads, AFailingBandReachesTheCallerAndThePoolGoesOn) {
    ThreadCountGuard guard(4);
    EXPECT_THROW(ParallelForBands(1000,
                                  [](int begin, int end) {
                                      // Exactly one band holds item 500 however the range is
                                      // divided, so the failure does not depend on the number of
                                      // bands.
                                      if (begin <= 500 && 500 < end) throw std::runtime_error("band failed");
                                  }),
                 std::runtime_error);
    std::atomic<int> sum{0};
    ParallelForBands(1000, [&](int begin, int end) { sum.fetch_add(end - begin); });
    EXPECT_EQ(sum.load(), 1000);
}

TEST(Threads, MemoryBoundPassesTakeThreadsByTheirSize) {
    ThreadCountGuard guard(8);
    EXPECT_EQ(ThreadsForBytes(0), 1);
    // One mebibyte is too little to share out, while a gibibyte takes the full count. The override
    // stays the upper limit, as the last check shows with 2.
    EXPECT_EQ(ThreadsForBytes(int64_t{1} << 20), 1);
    EXPECT_LT(ThreadsForBytes(int64_t{16} << 20), 8);
    EXPECT_EQ(ThreadsForBytes(int64_t{1} << 30), 8);
    SetThreadCountOverride(2);
    EXPECT_EQ(ThreadsForBytes(int64_t{1} << 30), 2);
}
