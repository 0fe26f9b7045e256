#pragma once
// The steady clock of a driver library's entries, in milliseconds: exposure time-outs and the
// back-off of a dropped device follow it. Tests drive their own.
#include <cstdint>
#include <functional>

using TDriverClock = std::function<int64_t()>;

int64_t DriverNowMs();
// An empty clock restores the system's steady clock. Returns the previous one.
TDriverClock SetDriverClock(TDriverClock clock);
