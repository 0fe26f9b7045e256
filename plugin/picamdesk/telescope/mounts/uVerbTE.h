#pragma once
// "Verb Relay box": the box counts the pulses of a byte train framed by DTR and RTS; its
// connection is that of the VSSI cable.
#include "plugin/picamdesk/telescope/mounts/uVssiTE.h"

class TVerbTE : public TVssiTE {
public:
    TDeviceOutcome Move(TMoveDirection direction, int ms) override;
    TDeviceOutcome StopAll() override { return Send(0); }

private:
    // Direction mask: 1 east, 2 west, 4 north, 8 south.
    TDeviceOutcome Send(int mask);
};
