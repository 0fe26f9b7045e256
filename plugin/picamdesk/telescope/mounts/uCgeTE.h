#pragma once
// "Celestron CGE/Nexstar": motion packets for the two motors and the hand control's position
// texts in one of its protocols.
#include "plugin/devices/uNexStarPosition.h"
#include "plugin/picamdesk/telescope/mounts/uTelescope.h"

class TCgeTE : public TTelescope {
public:
    bool Connect(int portNumber, bool showErrors, bool star2000) override;
    void Disconnect() override { Port.Close(); }
    TDeviceOutcome Move(TMoveDirection direction, int ms) override;
    TDeviceOutcome StopAll() override;
    // Guide rate 1, centre 3, find 6, slew 9.
    TDeviceOutcome SetRate(int rate) override;
    bool Supports(int kind) override {
        return kind == kCanGoto || kind == kCanReadPosition || kind == kCanChooseRate;
    }
    bool GetRaDec(double& raHours, double& dec) override;
    bool GotoRaDec(double raHours, double dec) override;
    TDeviceOutcome SyncTo(double raHours, double dec) override;
    bool IsSlewing() override;
    TDeviceOutcome AbortSlew() override { return Port.WriteText("M"); }
    TDeviceOutcome SendText(const std::string& text) override { return Port.WriteText(text); }
    // Option 0: the protocol, as the index of "32 bit, CGE-Nexstar GPS", "16 bit, Nexstar i",
    // "16 bit raw, Nexstar", "32 bit SynScan compatible".
    void SetOption(int option, int value, bool flag) override;

private:
    TDeviceOutcome StartAxis(int axis, int command);
    TDeviceOutcome StopAxis(int axis);
    bool Raw() const { return mode_ == TNexStarMode::Raw; }

    TNexStarMode mode_ = TNexStarMode::Bits32;
    bool synScan_ = false;
    int rate_ = 1;
};
