#pragma once
// "GOTO-LX200 compatible": moves that end with their own quit command, rates and park.
#include "plugin/picamdesk/telescope/mounts/uGotoTE.h"

class TLx200TE : public TGotoTE {
public:
    void Move(TMoveDirection direction, int ms) override;
    // The pending quit command, then the quit of all motion again.
    void StopAll() override;
    void SetRate(int rate) override;
    void Park() override { Port.WriteText("#:hP#"); }
    void Unpark() override { Port.WriteText("#:hW#"); }
};
