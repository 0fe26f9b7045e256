#pragma once
// "LX200": runs the focuser motor of the telescope window's LX200 mount; it knows no position.
#include "plugin/picamdesk/focus/uFocuser.h"

#include <QPointer>

class TLX200Focuser : public TFocuser {
public:
    explicit TLX200Focuser(TFormTele* telescope);
    bool Connect(const std::string& driverId, bool noChooser) override;
    TDeviceOutcome GotoAbsolute(int32_t) override { return NoPosition(); }
    TDeviceOutcome GotoRelative(int32_t) override { return NoPosition(); }
    int32_t ReadPosition() override { return 0; }
    bool IsMoving() override { return false; }
    bool HasPosition() const override { return false; }
    // The mount's outcome; not sent once the telescope window is gone.
    TDeviceOutcome Move(int command) override;

private:
    static TDeviceOutcome NoPosition() {
        return TDeviceOutcome::Refused("the LX200 focuser has no position");
    }

    QPointer<TFormTele> telescope_;
};
