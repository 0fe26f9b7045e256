#pragma once
// "ASCOM filter wheel": a filter wheel object made by program id. A change is done when the wheel
// reports the new position; it reports -1 while it turns, and a failed read is the driver's refusal
// of it.
#include "plugin/picamdesk/wheel/uFilterWheel.h"

#include <cstdint>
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
    TDeviceOutcome StartFilter(int n) override;
    bool TurnEnded(TDeviceOutcome& outcome) override;
    int Position() override;
    void Disconnect() override;
    void SetupDialog() override;

private:
    std::unique_ptr<TAutomationObject> wheel_;
    int target_ = 0; // the filter of the change under way, 0 when none
    uint32_t start_ = 0;
};
