/*
 * Answers time, sleep and timed waits from one replaceable clock. Readers call a copy taken under
 * the mutex, so an installed function runs with that mutex free and may itself call back in here.
 */
#include "plugin/camera/uCameraClock.h"

#include "core/LibNumeric.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

std::mutex& ClockMutex() {
    static std::mutex mutex;
    return mutex;
}

TCameraClock& Clock() {
    static TCameraClock clock;
    return clock;
}

TCameraClock Current() {
    std::lock_guard lock(ClockMutex());
    return Clock();
}

}  // namespace

TCameraClock SetCameraClock(TCameraClock clock) {
    std::lock_guard lock(ClockMutex());
    TCameraClock previous = std::move(Clock());
    Clock() = std::move(clock);
    return previous;
}

double CameraTimeMs() {
    const TCameraClock clock = Current();
    return clock.Now ? clock.Now() : TimerMs();
}

bool CameraWaitFor(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, double ms,
                   const std::function<bool()>& done) {
    // Without an installed Now the condition variable does the waiting, and its predicate form
    // also copes with spurious wake-ups.
    if (!Current().Now) return changed.wait_for(lock, std::chrono::duration<double, std::milli>(ms), done);
    const double end = CameraTimeMs() + ms;
    while (!done()) {
        if (CameraTimeMs() >= end) return false;
        // The caller's lock is dropped for the sleep so that another thread can change what done()
        // tests.
        lock.unlock();
        CameraSleepMs(10);
        lock.lock();
    }
    return true;
}

void CameraSleepMs(int64_t ms) {
    const TCameraClock clock = Current();
    if (clock.Sleep) clock.Sleep(ms);
    else if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
