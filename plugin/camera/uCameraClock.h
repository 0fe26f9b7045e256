#pragma once
// The clock and the sleep of the cameras and their simulators, milliseconds. Tests install their
// own so that exposures and downloads take no real time.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

struct TCameraClock {
    std::function<double()> Now;
    std::function<void(int64_t ms)> Sleep;
};

// An empty member restores the monotonic timer or the thread's sleep. Returns the previous clock.
TCameraClock SetCameraClock(TCameraClock clock);
double CameraTimeMs();
void CameraSleepMs(int64_t ms);
// Waits on changed, with lock held, until done() holds or ms of camera time have passed; false
// when the time ran out. On the monotonic timer this is one timed wait; a test's clock moves only
// when it is slept on, so there the wait sleeps on it in steps of 10 ms.
bool CameraWaitFor(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, double ms,
                   const std::function<bool()>& done);
