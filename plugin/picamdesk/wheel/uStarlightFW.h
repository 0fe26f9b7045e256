#pragma once
// "Starlight-Xpress USB": twelve filters behind the USB HID library, loaded by name.
#include "plugin/picamdesk/wheel/uFilterWheel.h"

class TStarlightFW : public TFilterWheel {
public:
    ~TStarlightFW() override { TStarlightFW::Disconnect(); }
    bool Connect(int portNumber, int timing, bool showErrors) override;
    TDeviceOutcome GotoFilter(int n) override;
    void Disconnect() override;

private:
    void* device_ = nullptr;
};
