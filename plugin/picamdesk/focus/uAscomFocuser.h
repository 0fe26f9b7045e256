#pragma once
// "ASCOM compatible": a focuser of the network device standard reached by member name, an
// absolute one or a relative one behind a virtual position. A failed call counts as that call
// failing and goes no further.
#include "plugin/picamdesk/focus/uFocuser.h"

class TAutomationObject;

class TAscomFocuser : public TFocuser {
public:
    static constexpr int32_t kVirtualStart = 10000;
    TAscomFocuser();
    ~TAscomFocuser() override;
    bool Connect(const std::string& driverId, bool noChooser) override;
    void Disconnect() override;
    void SetupDialog() override;
    // Refused with the device's reason; a relative focuser's virtual position follows the request
    // either way.
    TDeviceOutcome GotoAbsolute(int32_t position) override;
    TDeviceOutcome GotoRelative(int32_t steps) override;
    int32_t ReadPosition() override;
    bool IsMoving() override;
    bool HasPosition() const override { return true; }
    bool DeviceUp() override;
    bool IsAbsolute() const { return absolute_; }

private:
    std::unique_ptr<TAutomationObject> device_;
    bool absolute_ = false;
    int32_t virtualPosition_ = kVirtualStart;
};
