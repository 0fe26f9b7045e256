#pragma once
// "GOTO-LX200GPS": at guide rate the timed single moves are the mount's own timed guide commands.
#include "plugin/picamdesk/telescope/mounts/uLx200TE.h"

class TLx200GpsTE : public TLx200TE {
public:
    TDeviceOutcome Move(TMoveDirection direction, int ms) override;
    TDeviceOutcome SetRate(int rate) override;

private:
    int rate_ = 0;
};
