#pragma once
// The base of the focusers the focus window and the scripts move (one file per kind), and the
// window's model list.
#include "plugin/picamdesk/ports/uDeviceOutcome.h"

#include <cstdint>
#include <memory>
#include <string>

class TFormTele;

class TFocuser {
public:
    virtual ~TFocuser() = default;
    // Why the last connect failed.
    std::string ErrorText;
    // The id that connected, remembered for the next connect.
    std::string DriverId;
    int32_t MaxStep = 0;

    // noChooser: take the id as it is instead of letting the person choose.
    virtual bool Connect(const std::string& driverId, bool noChooser) = 0;
    virtual void Disconnect() {}
    virtual void SetupDialog() {}
    // Each move returns what became of it; one the focuser has not is refused.
    virtual TDeviceOutcome GotoAbsolute(int32_t position) = 0;
    virtual TDeviceOutcome GotoRelative(int32_t steps) = 0;
    virtual int32_t ReadPosition() = 0;
    virtual int32_t LastPosition() const { return lastPosition_; }
    virtual bool IsMoving() = 0;
    virtual bool HasPosition() const = 0;
    // The device behind the connection is reachable now.
    virtual bool DeviceUp() { return true; }
    // The motor codes kFocusIn .. kFocusSlow of the mounts.
    virtual TDeviceOutcome Move(int) { return TDeviceOutcome::Refused("this focuser has no motor commands"); }

protected:
    int32_t lastPosition_ = 0;
};

// The "Model" group: 0 "Simulator", 1 "LX200", 2 "ASCOM compatible"; null for any other.
std::unique_ptr<TFocuser> CreateFocuser(int model, TFormTele* telescope);
