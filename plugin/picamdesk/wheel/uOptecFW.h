#pragma once
// "Optec IFW": text commands at 19200 baud; it answers its mode request with "!" and says when a
// change or its homing is done. It starts at filter 1.
#include "plugin/picamdesk/wheel/uFilterWheel.h"

class TOptecFW : public TFilterWheel {
public:
    int InitialFilter() override { return 1; }
    bool Connect(int portNumber, int timing, bool showErrors) override;
    // No answer when the wheel says nothing within 5 s.
    TDeviceOutcome GotoFilter(int n) override;
    void Disconnect() override;
};
