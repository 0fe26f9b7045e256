#pragma once
// "Filter wheel Simulator": twelve filters, each change taking two seconds.
#include "plugin/picamdesk/wheel/uFilterWheel.h"

class TSimulatorFW : public TFilterWheel {
public:
    bool Connect(int portNumber, int timing, bool showErrors) override;
    TDeviceOutcome GotoFilter(int n) override;
};
