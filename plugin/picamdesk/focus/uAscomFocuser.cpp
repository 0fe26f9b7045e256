#include "plugin/picamdesk/focus/uAscomFocuser.h"

#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/ports/uAscomDevices.h"
#include "views/platform/Automation.h"

#include <algorithm>

namespace {

// A number member as a position or step count; false when the read fails.
bool FocuserNumber(TAutomationObject& device, const char* member, int32_t& number) {
    int64_t n = 0;
    if (!AscomInteger(device, member, n)) return false;
    number = static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
    return true;
}

} // namespace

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

TDeviceOutcome TAscomFocuser::GotoAbsolute(int32_t position) {
    if (device_ == nullptr) return TDeviceOutcome::NotSent("no focuser is connected");
    TDeviceOutcome outcome = TDeviceOutcome::Answered();
    if (absolute_) {
        position = std::clamp(position, 0, std::max(MaxStep, 0));
        const TAutomationResult moved = device_->Call("Move", {int64_t{position}});
        if (!moved.Ok)
            return TDeviceOutcome::Refused("position " + std::to_string(position) + ": " + moved.Error);
    } else {
        const int32_t steps = position - virtualPosition_;
        const TAutomationResult moved = device_->Call("Move", {int64_t{steps}});
        virtualPosition_ += steps;
        if (!moved.Ok)
            outcome =
                TDeviceOutcome::Refused("a move of " + std::to_string(steps) + " steps: " + moved.Error);
    }
    lastPosition_ = position;
    return outcome;
}

TDeviceOutcome TAscomFocuser::GotoRelative(int32_t steps) {
    return GotoAbsolute(ReadPosition() + steps);
}

int32_t TAscomFocuser::ReadPosition() {
    if (!absolute_) return virtualPosition_;
    int32_t position = 0;
    if (device_ == nullptr || !FocuserNumber(*device_, "Position", position)) return 0;
    lastPosition_ = position;
    return position;
}

bool TAscomFocuser::DeviceUp() {
    return device_ != nullptr && device_->DeviceUp();
}

bool TAscomFocuser::IsMoving() {
    return device_ != nullptr && AscomBool(*device_, "IsMoving", false);
}
