#pragma once
// "Celestron CGE/Nexstar": motion packets for the two motors and the hand control's position
// texts in one of its protocols.
#include "plugin/devices/uNexStarPosition.h"
#include "plugin/picamdesk/telescope/mounts/uTelescope.h"

class TCgeTE : public TTelescope {
public:
    bool Connect(int portNumber, bool showErrors, bool star2000) override;
    void Disconnect() override { Port.Close(); }
    void Move(TMoveDirection direction, int ms) override;
    void StopAll() override;
    // Guide rate 1, centre 3, find 6, slew 9.
    void SetRate(int rate) override;
    bool Supports(int kind) override {
        return kind == kCanGoto || kind == kCanReadPosition || kind == kCanChooseRate;
    }
    bool GetRaDec(double& raHours, double& dec) override;
    bool GotoRaDec(double raHours, double dec) override;
    void SyncTo(double raHours, double dec) override;
    bool IsSlewing() override;
    void AbortSlew() override { Port.WriteText("M"); }
    void SendText(const std::string& text) override { Port.WriteText(text); }
    // Option 0: the protocol, as the index of "32 bit, CGE-Nexstar GPS", "16 bit, Nexstar i",
    // "16 bit raw, Nexstar", "32 bit SynScan compatible".
    void SetOption(int option, int value, bool flag) override;

private:
    void StartAxis(int axis, int command);
    void StopAxis(int axis);
    bool Raw() const { return mode_ == TNexStarMode::Raw; }

    TNexStarMode mode_ = TNexStarMode::Bits32;
    bool synScan_ = false;
    int rate_ = 1;
};
