#pragma once
// The thread count of a test, put back when the test ends.
#include "core/LibThreads.h"

struct ThreadCountGuard {
    explicit ThreadCountGuard(int n) { SetThreadCountOverride(n); }
    ~ThreadCountGuard() { SetThreadCountOverride(0); }
    ThreadCountGuard(const ThreadCountGuard&) = delete;
    ThreadCountGuard& operator=(const ThreadCountGuard&) = delete;
};
