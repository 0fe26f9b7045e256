#pragma once
// "Optec IFW": text commands at 19200 baud; it answers its mode request with "!" and says when a
// change or its homing is done. It starts at filter 1.
#include "plugin/picamdesk/wheel/uFilterWheel.h"

class TOptecFW : public TFilterWheel {
public:
    static constexpr int kWaitMs = 5000, kReadStepMs = 100;

    int InitialFilter() override { return 1; }
    bool Connect(int portNumber, int timing, bool showErrors) override;
    TDeviceOutcome GotoFilter(int n) override;
    TDeviceOutcome StartFilter(int n) override;
    // Answered once the wheel says anything; no answer when it said nothing within 5 s.
    bool TurnEnded(TDeviceOutcome& outcome) override;
    void Disconnect() override;
};
