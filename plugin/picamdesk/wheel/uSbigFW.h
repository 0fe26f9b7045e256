#pragma once
// "SBIG CFW10 Serial port": long packets at 9600 baud; a change is done when the status's busy
// bit clears.
#include "plugin/picamdesk/wheel/uFilterWheel.h"

class TSbigFW : public TFilterWheel {
public:
    bool Connect(int portNumber, int timing, bool showErrors) override;
    // Polls the status up to 40 times; no answer when it never came or stayed busy.
    TDeviceOutcome GotoFilter(int n) override;
};
