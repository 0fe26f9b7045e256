#pragma once
// "Controlled by CCD camera": the wheel entry of the imaging camera's driver. The entry is called
// between the camera's queued instructions, so a change asked while the camera's worker holds an
// exposure waits for it to end on the window's timer rather than inside the call (up to 30 s).
#include "plugin/picamdesk/wheel/uFilterWheel.h"

class TDriverFW : public TFilterWheel {
public:
    bool Connect(int portNumber, int timing, bool showErrors) override;
    // Sent while the camera's driver is there; the driver confirms nothing.
    TDeviceOutcome GotoFilter(int n) override;
    TDeviceOutcome StartFilter(int n) override;
    // Over, as sent, once the camera's queue let the command go or 30 s have passed.
    bool TurnEnded(TDeviceOutcome& outcome) override;

private:
    void Send(int n);
};
