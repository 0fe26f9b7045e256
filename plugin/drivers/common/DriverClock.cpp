#include "plugin/drivers/common/DriverClock.h"

#include <chrono>
#include <utility>

namespace {
TDriverClock& Clock() {
    static TDriverClock clock;
    return clock;
}
} // namespace

int64_t DriverNowMs() {
    if (Clock()) return Clock()();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TDriverClock SetDriverClock(TDriverClock clock) { return std::exchange(Clock(), std::move(clock)); }
