#pragma once
// "GOTO-ETX compatible": every move ends with the quit of all motion; its own rate commands, no park.
#include "plugin/picamdesk/telescope/mounts/uGotoTE.h"

class TEtxTE : public TGotoTE {
public:
    TDeviceOutcome Move(TMoveDirection direction, int ms) override;
    TDeviceOutcome StopAll() override { return Port.WriteText(kQuitAll); }
    TDeviceOutcome SetRate(int rate) override;
};
