#pragma once
// "True Technology COM" and "True Technology USB": short packets; the COM wheel opens its port for
// each change, the USB one keeps it open. The wheel does not confirm a change: it is given a fixed
// time to turn.
#include "plugin/picamdesk/wheel/uFilterWheel.h"

class TTrueTechFW : public TFilterWheel {
public:
    // The count comes once the wheel has found its place, within 8 s.
    static constexpr int kCountWaitMs = 8000, kTurnMs = 3500;

    explicit TTrueTechFW(bool keepOpen) : keepOpen_(keepOpen) {}
    // Counts 5 to 8 filters, else "Filter wheel not found"; waits for the count only until it comes.
    bool Connect(int portNumber, int timing, bool showErrors) override;
    TDeviceOutcome GotoFilter(int n) override;
    TDeviceOutcome StartFilter(int n) override;
    // Over, as sent, once the wheel's time has passed.
    bool TurnEnded(TDeviceOutcome& outcome) override;

private:
    bool keepOpen_;
};
