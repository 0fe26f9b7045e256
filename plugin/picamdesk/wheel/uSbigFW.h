#pragma once
// "SBIG CFW10 Serial port": long packets at 9600 baud; a change is done when the status's busy
// bit clears.
#include "plugin/picamdesk/wheel/uFilterWheel.h"

class TSbigFW : public TFilterWheel {
public:
    // The wheel is left alone a moment after the change, then its status is asked at most 40
    // times, a read 100 ms after each request.
    static constexpr int kSettleMs = 100, kStatusPolls = 40, kPollMs = 100;

    bool Connect(int portNumber, int timing, bool showErrors) override;
    TDeviceOutcome GotoFilter(int n) override;
    TDeviceOutcome StartFilter(int n) override;
    // Answered once a status has the busy bit clear; no answer when none came or the wheel stayed
    // busy through the 40 polls or their time.
    bool TurnEnded(TDeviceOutcome& outcome) override;

private:
    // Sends the next status request; false, with the failure as the outcome, when it is not sent.
    bool AskStatus(TDeviceOutcome& outcome);

    int polls_ = 0;
    uint32_t askedAt_ = 0; // since the change started
    bool answered_ = false;
};
