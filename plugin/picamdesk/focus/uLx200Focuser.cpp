#include "plugin/picamdesk/focus/uLx200Focuser.h"

#include "plugin/picamdesk/telescope/uFormTele.h"

TLX200Focuser::TLX200Focuser(TFormTele* telescope) : telescope_(telescope) {}

bool TLX200Focuser::Connect(const std::string&, bool) {
    ErrorText.clear();
    if (telescope_.isNull() || !telescope_->IsConnected()) {
        ErrorText = "Telescope is not connected.";
        return false;
    }
    if (!telescope_->IsLx200Protocol()) {
        ErrorText = "LX200 protocol is required.";
        return false;
    }
    return true;
}

TDeviceOutcome TLX200Focuser::Move(int command) {
    if (telescope_.isNull()) return TDeviceOutcome::NotSent("the telescope window is closed");
    return telescope_->FocuserCommand(command);
}
