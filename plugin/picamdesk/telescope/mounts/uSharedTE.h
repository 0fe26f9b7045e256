#pragma once
// "LX200 Shared port with SkyMap PRO": the mount's port belongs to another program, which moves
// it when told by the registered message "MESSAGE_LOGGER". The LX200 operations it inherits run
// on a port that is never opened: they send nothing and their reads fail.
#include "plugin/picamdesk/telescope/mounts/uGotoTE.h"

inline constexpr const char* kSharedPortMessage = "MESSAGE_LOGGER";

class TSharedTE : public TGotoTE {
public:
    bool Connect(int portNumber, bool, bool) override {
        PortNumber = portNumber;
        return true;
    }
    void Disconnect() override {}
    // Declination first: its start, the other start, and when timed the stops in that order.
    TDeviceOutcome Move(TMoveDirection direction, int ms) override;
    TDeviceOutcome StopAll() override;
};
