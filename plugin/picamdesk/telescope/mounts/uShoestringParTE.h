#pragma once
// "Shoestring GP parallel port": the relays on the high bits of a parallel port's data register,
// reached through the vendor's port library, which this system has not; connecting says the box
// is not available here and fails.
#include "plugin/picamdesk/telescope/mounts/uTelescope.h"

class TShoestringParTE : public TTelescope {
public:
    // Ports 1..3 and 17..19 (the parallel entries); others refuse without a message.
    bool Connect(int portNumber, bool showErrors, bool star2000) override;
    void Disconnect() override {}
    TDeviceOutcome Move(TMoveDirection, int) override { return NotHere(); }
    TDeviceOutcome StopAll() override { return NotHere(); }

private:
    static TDeviceOutcome NotHere() { return TDeviceOutcome::NotSent("the box is not available on this system"); }
};
