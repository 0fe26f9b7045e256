#pragma once
// "Controlled by CCD camera": the wheel entry of the imaging camera's driver.
#include "plugin/picamdesk/wheel/uFilterWheel.h"

class TDriverFW : public TFilterWheel {
public:
    bool Connect(int portNumber, int timing, bool showErrors) override;
    // Sent while the camera's driver is there; the driver confirms nothing.
    TDeviceOutcome GotoFilter(int n) override;
};
