#pragma once
// "Homeyer pin7" and "Homeyer pin3": six filters chosen by a pulse train, on RTS (pin 7) at the
// wheel's timing or as a byte repeated on the data line (pin 3). Each opens its port for a change.
#include "plugin/picamdesk/wheel/uFilterWheel.h"

// The pulse widths of the RTS-driven wheel (filters 1..6) in microseconds, 0 for others.
int HomeyerPulseWidth(int filter);
// The byte the data-line wheel repeats for filter n.
uint8_t Homeyer2Byte(int filter);

class THomeyerFW : public TFilterWheel {
public:
    // Only on ports 1 and 2.
    bool Connect(int portNumber, int timing, bool showErrors) override;
    // Without access to the UART's registers the pulses go out on RTS.
    TDeviceOutcome GotoFilter(int n) override;
};

class THomeyer2FW : public TFilterWheel {
public:
    bool Connect(int portNumber, int timing, bool showErrors) override;
    // Filter 6 at 2400 baud, the others at 4800.
    TDeviceOutcome GotoFilter(int n) override;
};
