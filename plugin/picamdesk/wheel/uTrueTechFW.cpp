#include "plugin/picamdesk/wheel/uTrueTechFW.h"

#include "core/LibUiHooks.h"
#include "plugin/picamdesk/host/uDeskServices.h"

bool TTrueTechFW::Connect(int portNumber, int timing, bool) {
    if (!OpenAt(portNumber, timing, kBaud9600, true)) return false;
    const bool asked = Port.WriteShortPacket(3, 32).Ok();
    SetHourglassCursor();
    FilterCount = asked ? Port.ReadShortPacket(kCountWaitMs) : 0;
    SetDefaultCursor();
    const bool found = FilterCount >= 5 && FilterCount <= 8;
    if (!keepOpen_ || !found) Port.Close();
    if (!found) {
        FilterCount = 0;
        WheelNotFound();
    }
    return found;
}

TDeviceOutcome TTrueTechFW::GotoFilter(int n) { return FinishTurn(StartFilter(n), kTurnMs); }

TDeviceOutcome TTrueTechFW::StartFilter(int n) {
    turning_ = 0;
    if (!keepOpen_) {
        if (TDeviceOutcome opened = OpenForChange(); !opened) return opened;
    }
    TDeviceOutcome sent = Port.WriteShortPacket(1, static_cast<uint8_t>(n));
    if (!keepOpen_) Port.Close();
    if (!sent) return sent;
    CurrentFilter = n;
    BeginTurn(n);
    return sent;
}

bool TTrueTechFW::TurnEnded(TDeviceOutcome& outcome) {
    if (turning_ == 0) return true;
    if (TurnElapsedMs() < static_cast<uint32_t>(kTurnMs)) return false;
    return EndTurn(outcome, TDeviceOutcome::Sent());
}
