#pragma once
// "Audine Relay box (not available on this system)": a shift register on a UART's registers,
// reached only by direct port I/O, which this system does not give a program, so the box refuses
// to connect, without a message, and its moves do nothing.
#include "plugin/picamdesk/telescope/mounts/uTelescope.h"

class TAudineTE : public TTelescope {
public:
    bool Connect(int, bool, bool) override { return false; }
    void Disconnect() override {}
    TDeviceOutcome Move(TMoveDirection, int) override { return NotHere(); }
    TDeviceOutcome StopAll() override { return NotHere(); }

private:
    static TDeviceOutcome NotHere() { return TDeviceOutcome::NotSent("the box is not available on this system"); }
};
