#pragma once
// "Shoestring GP USB": relays behind the vendor's USB library, which this system has not;
// connecting says the box is not available here and fails.
#include "plugin/picamdesk/telescope/mounts/uTelescope.h"

class TShoestringUsbTE : public TTelescope {
public:
    bool Connect(int portNumber, bool showErrors, bool star2000) override;
    void Disconnect() override {}
    void Move(TMoveDirection, int) override {}
    void StopAll() override {}
};
