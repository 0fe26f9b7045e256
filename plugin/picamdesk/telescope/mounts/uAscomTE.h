#pragma once
// "ASCOM Driver": a mount of the ASCOM standard, reached by member names through the automation
// layer. Every device call is guarded: a failed one is that operation's failure.
#include "plugin/picamdesk/telescope/mounts/uTelescope.h"
#include "views/platform/Automation.h"

#include <memory>

// The remembered program id of the mount, kept in the telescope window's settings.
std::string& AscomTelescopeProgId();

class TAscomTE : public TTelescope {
public:
    // The chooser is shown when errors are to be shown or no id is remembered.
    bool Connect(int portNumber, bool showErrors, bool star2000) override;
    void Disconnect() override;
    TDeviceOutcome Move(TMoveDirection direction, int ms) override;
    TDeviceOutcome StopAll() override;
    // Only with CanSetTracking: 8, 72, 600 or 3600 arc-seconds per second.
    TDeviceOutcome SetRate(int rate) override;
    bool Supports(int kind) override;
    bool GetRaDec(double& raHours, double& dec) override;
    bool GetAltAz(double& azimuth, double& altitude) override;
    bool GotoRaDec(double raHours, double dec) override;
    bool GotoAltAz(double azimuth, double altitude) override;
    bool IsSlewing() override;
    TDeviceOutcome ReadSlewing(bool& slewing) override;
    TDeviceOutcome Sync() override;
    TDeviceOutcome SyncTo(double raHours, double dec) override;
    TDeviceOutcome AbortSlew() override;
    TDeviceOutcome SendText(const std::string& text) override;
    TDeviceOutcome Park() override;
    TDeviceOutcome Unpark() override;
    TDeviceOutcome StopTracking() override;
    TDeviceOutcome StartTracking() override;
    bool IsTracking() override;
    void SetupDialog() override;
    int SideOfPier() override;
    // The device's EquatorialSystem, read at connect.
    TMountEpoch Epoch() override { return epoch_; }
    bool DeviceUp() override;
    std::string DeviceName() override;
    double FocalLengthMm() override;

private:
    bool CanGoto() const { return canSlew_ || canSlewAsync_; }
    // Both axes at these rates (arc-seconds per second); false when the device cannot or the
    // first axis failed.
    TDeviceOutcome SetAxisRates(double raRate, double decRate);
    // Answered, or refused with the device's reason.
    TDeviceOutcome Invoke(const std::string& member, const std::vector<TAutomationValue>& arguments);
    TDeviceOutcome Write(const std::string& member, const TAutomationValue& value);

    std::unique_ptr<TAutomationObject> driver_;
    bool canSetTracking_ = false, canPulseGuide_ = false, canSync_ = false, canSlew_ = true,
         canSlewAsync_ = true, canMoveAxis_ = false;
    double moveRate_ = 0; // arc-seconds per second, 0 until set
    // A position was read since connecting: one bad answer later does not make the mount one that
    // cannot tell its position.
    bool positionRead_ = false;
    TMountEpoch epoch_ = TMountEpoch::Undeclared;
};
