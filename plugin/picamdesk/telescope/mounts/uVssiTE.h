#pragma once
// "VSSI direct cable": west on DTR, east on RTS; declination is not wired.
#include "plugin/picamdesk/telescope/mounts/uTelescope.h"

class TVssiTE : public TTelescope {
public:
    // Opens with both lines low.
    bool Connect(int portNumber, bool showErrors, bool star2000) override;
    void Disconnect() override { Port.Close(); }
    TDeviceOutcome Move(TMoveDirection direction, int ms) override;
    TDeviceOutcome StopAll() override;
};
