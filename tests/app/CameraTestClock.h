#pragma once
// A camera clock that only moves when someone sleeps on it: every sleep adds its milliseconds at
// once (yielding a moment of real time), so exposures and downloads take no real time.
#include "plugin/camera/uCameraClock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TCameraTestClock {
public:
    TCameraTestClock() {
        previous_ = SetCameraClock({[this] { return static_cast<double>(now_.load()); }, [this](int64_t ms) { Sleep(ms); }});
    }
    ~TCameraTestClock() { SetCameraClock(previous_); }
    TCameraTestClock(const TCameraTestClock&) = delete;
    TCameraTestClock& operator=(const TCameraTestClock&) = delete;

    int64_t Now() const { return now_; }
    // Called before the time moves, on the sleeping thread.
    void OnSleep(std::function<void(int64_t ms, int64_t now)> hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }
    // The sleeps longer than one worker pass.
    std::vector<int64_t> LongSleeps() const {
        std::lock_guard lock(mutex_);
        return longSleeps_;
    }
    // Real time for another thread to run; the camera clock stands still.
    static void Yield() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }
    // Real waiting, bounded, until the condition holds.
    static bool WaitFor(const std::function<bool()>& condition) {
        for (int i = 0; i < 20000; ++i) {
            if (condition()) return true;
            Yield();
        }
        return condition();
    }

private:
    void Sleep(int64_t ms) {
        {
            std::lock_guard lock(mutex_);
            if (ms > 10) longSleeps_.push_back(ms);
            if (hook_) hook_(ms, now_);
        }
        if (ms > 0) now_ += ms;
        Yield();
    }

    TCameraClock previous_;
    std::atomic<int64_t> now_{5000000};
    mutable std::mutex mutex_;
    std::function<void(int64_t, int64_t)> hook_;
    std::vector<int64_t> longSleeps_;
};
