#pragma once
// "Audine Relay box (W98/Me)": a shift register on a UART's registers, reached only by direct
// port I/O, which systems of the NT family do not allow. Every system here is of that family,
// so the box refuses to connect, without a message, and its moves do nothing.
#include "plugin/picamdesk/telescope/mounts/uTelescope.h"

class TAudineTE : public TTelescope {
public:
    bool Connect(int, bool, bool) override { return false; }
    void Disconnect() override {}
    void Move(TMoveDirection, int) override {}
    void StopAll() override {}
};
