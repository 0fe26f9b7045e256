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
    void Move(TMoveDirection direction, int ms) override;
    void StopAll() override;
    // Only with CanSetTracking: 8, 72, 600 or 3600 arc-seconds per second.
    void SetRate(int rate) override;
    bool Supports(int kind) override;
    bool GetRaDec(double& raHours, double& dec) override;
    bool GetAltAz(double& azimuth, double& altitude) override;
    bool GotoRaDec(double raHours, double dec) override;
    bool GotoAltAz(double azimuth, double altitude) override;
    bool IsSlewing() override;
    void Sync() override;
    void SyncTo(double raHours, double dec) override;
    void AbortSlew() override;
    void SendText(const std::string& text) override;
    void Park() override;
    void Unpark() override;
    void StopTracking() override;
    void StartTracking() override;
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
    bool SetAxisRates(double raRate, double decRate);
    bool Invoke(const std::string& member, const std::vector<TAutomationValue>& arguments);

    std::unique_ptr<TAutomationObject> driver_;
    bool canSetTracking_ = false, canPulseGuide_ = false, canSync_ = false, canSlew_ = true,
         canSlewAsync_ = true, canMoveAxis_ = false;
    double moveRate_ = 0; // arc-seconds per second, 0 until set
    TMountEpoch epoch_ = TMountEpoch::Undeclared;
};
