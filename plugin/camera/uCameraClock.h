#pragma once
// The clock and the sleep of the cameras and their simulators, milliseconds. Tests install their
// own so that exposures and downloads take no real time.
#include <cstdint>
#include <functional>

struct TCameraClock {
    std::function<double()> Now;
    std::function<void(int64_t ms)> Sleep;
};

// An empty member restores the monotonic timer or the thread's sleep. Returns the previous clock.
TCameraClock SetCameraClock(TCameraClock clock);
double CameraTimeMs();
void CameraSleepMs(int64_t ms);
