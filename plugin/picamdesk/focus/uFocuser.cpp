#include "plugin/picamdesk/focus/uFocuser.h"

#include "plugin/camera/uSimulState.h"
#include "plugin/picamdesk/ports/uAscomDevices.h"
#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/telescope/uFormTele.h"
#include "views/platform/Automation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int64_t kSimulatorMoveLimitMs = 1000000000;

// A number member as a position or step count; false when the read fails.
bool FocuserNumber(TAutomationObject& device, const char* member, int32_t& number) {
    int64_t n = 0;
    if (!AscomInteger(device, member, n)) return false;
    number = static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
    return true;
}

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

void TSimulatorFocuser::GotoAbsolute(int32_t position) {
    position = std::clamp(position, 0, kRange);
    if (position == target_) return;
    up_ = position >= target_;
    endTick_ = DeskServices().TickCount() + static_cast<uint32_t>(std::abs(position - target_));
    endSet_ = true;
    target_ = position;
}

void TSimulatorFocuser::GotoRelative(int32_t steps) {
    // A move under way ends where it was going.
    endTick_ = DeskServices().TickCount();
    GotoAbsolute(ReadPosition() + steps);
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

TLX200Focuser::TLX200Focuser(TFormTele* telescope) : telescope_(telescope) {}

bool TLX200Focuser::Connect(const std::string&, bool) {
    ErrorText.clear();
    if (telescope_.isNull() || !telescope_->IsConnected()) {
        ErrorText = "Telescope is not connected.";
        return false;
    }
    if (!telescope_->IsLx200Protocol()) {
        ErrorText = "LX200 protocol is required.";
        return false;
    }
    return true;
}

void TLX200Focuser::Move(int command) {
    if (!telescope_.isNull()) telescope_->FocuserCommand(command);
}

TAscomFocuser::TAscomFocuser() = default;
TAscomFocuser::~TAscomFocuser() = default;

bool TAscomFocuser::Connect(const std::string& driverId, bool noChooser) {
    ErrorText.clear();
    std::string id = driverId;
    if (driverId.size() < 4 || !noChooser) {
        // Ids too short to be one open the chooser without a proposal.
        if (!ChooseAscomDevice("Focuser", driverId.size() < 4 ? std::string() : driverId, id) || id.empty()) {
            ErrorText = "ASCOM driver not found.";
            return false;
        }
    }
    device_ = DeskServices().CreateObject(id);
    if (device_ == nullptr) {
        ErrorText = "ASCOM focuser not found.";
        return false;
    }
    if (!device_->Put("Link", true).Ok || !FocuserNumber(*device_, "MaxStep", MaxStep)) {
        device_.reset();
        ErrorText = "ASCOM Focuser is not responding.";
        return false;
    }
    absolute_ = AscomBool(*device_, "Absolute", false);
    virtualPosition_ = kVirtualStart;
    DriverId = id;
    RememberConnectedAscomDevice("Focuser", id);
    return true;
}

void TAscomFocuser::Disconnect() {
    if (device_ != nullptr) device_->Put("Link", false);
    device_.reset();
}

void TAscomFocuser::SetupDialog() {
    if (device_ != nullptr) device_->Call("SetupDialog", {});
}

void TAscomFocuser::GotoAbsolute(int32_t position) {
    ErrorText.clear();
    if (device_ == nullptr) return;
    if (absolute_) {
        position = std::clamp(position, 0, std::max(MaxStep, 0));
        const TAutomationResult moved = device_->Call("Move", {int64_t{position}});
        if (!moved.Ok) {
            ErrorText = "Focuser refused position " + std::to_string(position) + ": " + moved.Error;
            return;
        }
    } else {
        const int32_t steps = position - virtualPosition_;
        const TAutomationResult moved = device_->Call("Move", {int64_t{steps}});
        // The virtual position follows the request either way; the refusal is told.
        virtualPosition_ += steps;
        if (!moved.Ok) ErrorText = "Focuser refused a move of " + std::to_string(steps) + " steps: " + moved.Error;
    }
    lastPosition_ = position;
}

void TAscomFocuser::GotoRelative(int32_t steps) { GotoAbsolute(ReadPosition() + steps); }

int32_t TAscomFocuser::ReadPosition() {
    if (!absolute_) return virtualPosition_;
    int32_t position = 0;
    if (device_ == nullptr || !FocuserNumber(*device_, "Position", position)) return 0;
    lastPosition_ = position;
    return position;
}

bool TAscomFocuser::DeviceUp() { return device_ != nullptr && device_->DeviceUp(); }

bool TAscomFocuser::IsMoving() { return device_ != nullptr && AscomBool(*device_, "IsMoving", false); }

std::unique_ptr<TFocuser> CreateFocuser(int model, TFormTele* telescope) {
    switch (model) {
        case 0: return std::make_unique<TSimulatorFocuser>();
        case 1: return std::make_unique<TLX200Focuser>(telescope);
        case 2: return std::make_unique<TAscomFocuser>();
        default: return nullptr;
    }
}
