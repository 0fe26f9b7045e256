#pragma once
// "Filter wheel Simulator": twelve filters, each change taking two seconds.
#include "plugin/picamdesk/wheel/uFilterWheel.h"

class TSimulatorFW : public TFilterWheel {
public:
    static constexpr int kTurnMs = 2000;

    bool Connect(int portNumber, int timing, bool showErrors) override;
    TDeviceOutcome GotoFilter(int n) override;
    TDeviceOutcome StartFilter(int n) override;
    // Arrived once the two seconds have passed.
    bool TurnEnded(TDeviceOutcome& outcome) override;
};
