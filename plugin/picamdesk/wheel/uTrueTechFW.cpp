#include "plugin/picamdesk/wheel/uTrueTechFW.h"

#include "core/LibUiHooks.h"
#include "plugin/picamdesk/host/uDeskServices.h"

bool TTrueTechFW::Connect(int portNumber, int timing, bool) {
    if (!OpenAt(portNumber, timing, kBaud9600, true)) return false;
    const bool asked = Port.WriteShortPacket(3, 32).Ok();
    SetHourglassCursor();
    if (asked) DeskServices().Sleep(8000);
    FilterCount = asked ? Port.ReadShortPacket() : 0;
    SetDefaultCursor();
    const bool found = FilterCount >= 5 && FilterCount <= 8;
    if (!keepOpen_ || !found) Port.Close();
    if (!found) {
        FilterCount = 0;
        WheelNotFound();
    }
    return found;
}

TDeviceOutcome TTrueTechFW::GotoFilter(int n) {
    if (!keepOpen_) {
        if (TDeviceOutcome opened = OpenForChange(); !opened) return opened;
    }
    TDeviceOutcome sent = Port.WriteShortPacket(1, static_cast<uint8_t>(n));
    if (!keepOpen_) Port.Close();
    if (!sent) return sent;
    CurrentFilter = n;
    DeskServices().Sleep(3500);
    return sent;
}
