#pragma once
// "MTS-3": a start and a stop byte for each direction.
#include "plugin/picamdesk/telescope/mounts/uTelescope.h"

class TMtsTE : public TTelescope {
public:
    bool Connect(int portNumber, bool showErrors, bool) override { return OpenPortAt(portNumber, 6, showErrors); }
    void Disconnect() override { Port.Close(); }
    // A diagonal starts declination then right ascension and stops them the other way round.
    TDeviceOutcome Move(TMoveDirection direction, int ms) override;
    // The box has no stop of all motion: the stop bytes of all four directions end whatever runs.
    TDeviceOutcome StopAll() override;
};
