#include "plugin/picamdesk/focus/uSimulatorFocuser.h"

#include "plugin/camera/uSimulState.h"
#include "plugin/picamdesk/host/uDeskServices.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int64_t kSimulatorMoveLimitMs = 1000000000;

} // namespace

bool TSimulatorFocuser::Connect(const std::string&, bool) {
    ErrorText.clear();
    target_ = lastPosition_ = kSharpPosition;
    MaxStep = kRange;
    endSet_ = false;
    quality_ = 1;
    PluginSimulation().SetSharpness(1);
    return true;
}

void TSimulatorFocuser::Disconnect() {
    quality_ = 1;
    PluginSimulation().SetSharpness(1);
}

TDeviceOutcome TSimulatorFocuser::GotoAbsolute(int32_t position) {
    position = std::clamp(position, 0, kRange);
    if (position == target_) return TDeviceOutcome::Answered();
    up_ = position >= target_;
    endTick_ = DeskServices().TickCount() + static_cast<uint32_t>(std::abs(position - target_));
    endSet_ = true;
    target_ = position;
    return TDeviceOutcome::Answered();
}

TDeviceOutcome TSimulatorFocuser::GotoRelative(int32_t steps) {
    // A move under way ends where it was going.
    endTick_ = DeskServices().TickCount();
    return GotoAbsolute(ReadPosition() + steps);
}

int32_t TSimulatorFocuser::ReadPosition() {
    int32_t position = target_;
    if (IsMoving()) {
        const int32_t left = static_cast<int32_t>(endTick_ - DeskServices().TickCount());
        position = up_ ? target_ - left : target_ + left;
    }
    const double x = 1.0 - std::abs(position - kSharpPosition) / static_cast<double>(kSharpPosition);
    quality_ = x * x * x * x;
    PluginSimulation().SetSharpness(static_cast<float>(quality_));
    lastPosition_ = position;
    return position;
}

bool TSimulatorFocuser::IsMoving() {
    if (!endSet_) return false;
    // The difference of two wrapping ticks; a far one means the end is long past.
    const int64_t left = static_cast<int32_t>(endTick_ - DeskServices().TickCount());
    return left > 0 && left <= kSimulatorMoveLimitMs;
}
