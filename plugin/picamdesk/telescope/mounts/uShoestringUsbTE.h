#pragma once
// "Shoestring GP USB": relays behind the vendor's USB library, which this system has not;
// connecting says the box is not available here and fails.
#include "plugin/picamdesk/telescope/mounts/uTelescope.h"

class TShoestringUsbTE : public TTelescope {
public:
    bool Connect(int portNumber, bool showErrors, bool star2000) override;
    void Disconnect() override {}
    TDeviceOutcome Move(TMoveDirection, int) override { return NotHere(); }
    TDeviceOutcome StopAll() override { return NotHere(); }

private:
    static TDeviceOutcome NotHere() { return TDeviceOutcome::NotSent("the box is not available on this system"); }
};
