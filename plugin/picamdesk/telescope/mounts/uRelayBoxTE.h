#pragma once
// The relay boxes driven by one byte per move: the start byte of the direction, 0 to stop.
#include "plugin/picamdesk/telescope/mounts/uTelescope.h"

#include <array>
#include <cstdint>

// The start bytes by direction: west, east, north, south, NE, SE, NW, SW.
using TRelayCodes = std::array<uint8_t, 8>;

class TRelayBoxTE : public TTelescope {
public:
    TRelayBoxTE(const TRelayCodes& codes, uint8_t baudIndex) : codes_(codes), baudIndex_(baudIndex) {}
    bool Connect(int portNumber, bool showErrors, bool star2000) override;
    void Disconnect() override { Port.Close(); }
    TDeviceOutcome Move(TMoveDirection direction, int ms) override;
    TDeviceOutcome StopAll() override { return WriteByte(0); }

private:
    TRelayCodes codes_;
    uint8_t baudIndex_;
};
