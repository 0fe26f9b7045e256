#pragma once
// "Starlight-Xpress Adaptive Optics": moves are steps of the tip-tilt unit; at its limit the unit
// bumps the mount through its own guide port.
#include "plugin/picamdesk/telescope/mounts/uTelescope.h"

class TSXAdOpTE : public TTelescope {
public:
    // The telescope window's adaptive-optics options, applied to the mount bumps.
    bool SwapRaDec = false, InvertRa = false, InvertDec = false;

    // Warns "Adaptive Optics not recognized" when the unit does not answer "Y"; connected either way.
    bool Connect(int portNumber, bool showErrors, bool star2000) override;
    void Disconnect() override { Port.Close(); }
    // A step count of duration / 20 (100 ms when negative), 1..25; 0 ms moves nothing.
    TDeviceOutcome Move(TMoveDirection direction, int ms) override;
    // The unit holds each step; nothing runs to be stopped.
    TDeviceOutcome StopAll() override { return TDeviceOutcome::Sent(); }
    bool Supports(int kind) override { return kind == kAdaptiveOptics; }
    // True only when the unit reports centred at the first read.
    bool AoCenter(bool fullRecentre) override;

private:
    TDeviceOutcome Step(char letter, int steps);
    char BumpLetter(char letter) const;
};
