#pragma once
// "ASCOM filter wheel": a filter wheel object made by program id. A change is done when the wheel
// reports the new position; it reports -1 while it turns.
#include "plugin/picamdesk/wheel/uFilterWheel.h"

#include <memory>

class TAutomationObject;

class TAscomFW : public TFilterWheel {
public:
    static constexpr int kMoveTimeoutMs = 30000, kPollMs = 200;

    TAscomFW();
    ~TAscomFW() override;
    // Where the wheel said it was when it connected.
    int InitialFilter() override { return CurrentFilter; }
    bool DeviceUp() override;
    bool Connect(int portNumber, int timing, bool showErrors) override;
    TDeviceOutcome GotoFilter(int n) override;
    int Position() override;
    void Disconnect() override;
    void SetupDialog() override;

private:
    std::unique_ptr<TAutomationObject> wheel_;
};
