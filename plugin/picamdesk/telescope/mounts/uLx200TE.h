#pragma once
// "GOTO-LX200 compatible": moves that end with their own quit command, rates and park.
#include "plugin/picamdesk/telescope/mounts/uGotoTE.h"

class TLx200TE : public TGotoTE {
public:
    TDeviceOutcome Move(TMoveDirection direction, int ms) override;
    // The pending quit command, then the quit of all motion again.
    TDeviceOutcome StopAll() override;
    TDeviceOutcome SetRate(int rate) override;
    TDeviceOutcome Park() override { return Port.WriteText("#:hP#"); }
    TDeviceOutcome Unpark() override { return Port.WriteText("#:hW#"); }
};
