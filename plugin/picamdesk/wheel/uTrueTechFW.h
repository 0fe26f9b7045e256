#pragma once
// "True Technology COM" and "True Technology USB": short packets; the COM wheel opens its port for
// each change, the USB one keeps it open. The wheel does not confirm a change.
#include "plugin/picamdesk/wheel/uFilterWheel.h"

class TTrueTechFW : public TFilterWheel {
public:
    explicit TTrueTechFW(bool keepOpen) : keepOpen_(keepOpen) {}
    // Counts 5 to 8 filters, else "Filter wheel not found".
    bool Connect(int portNumber, int timing, bool showErrors) override;
    TDeviceOutcome GotoFilter(int n) override;

private:
    bool keepOpen_;
};
