#pragma once
// "GOTO-ETX compatible": every move ends with the quit of all motion; its own rate commands, no park.
#include "plugin/picamdesk/telescope/mounts/uGotoTE.h"

class TEtxTE : public TGotoTE {
public:
    void Move(TMoveDirection direction, int ms) override;
    void StopAll() override { Port.WriteText(kQuitAll); }
    void SetRate(int rate) override;
};
