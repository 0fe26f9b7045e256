#include "plugin/picamdesk/wheel/uSbigFW.h"

#include "core/LibUiHooks.h"
#include "plugin/picamdesk/host/uDeskServices.h"

namespace {

constexpr int kStatusPolls = 40, kBusyBit = 0x10;

} // namespace

bool TSbigFW::Connect(int portNumber, int timing, bool) {
    if (!OpenAt(portNumber, timing, kBaud9600, true)) return false;
    TDeskServices& desk = DeskServices();
    SetHourglassCursor();
    desk.Sleep(50);
    Port.Flush();
    desk.Sleep(50);
    const bool asked = Port.WriteLongPacket(2, 0).Ok();
    desk.Sleep(100);
    const bool found = asked && Port.ReadLongPacket() >= 0;
    SetDefaultCursor();
    if (!found) {
        Port.Close();
        WheelNotFound();
        return false;
    }
    FilterCount = 10;
    return true;
}

TDeviceOutcome TSbigFW::GotoFilter(int n) {
    TDeskServices& desk = DeskServices();
    TDeviceOutcome sent = Port.WriteLongPacket(17, static_cast<uint8_t>(n));
    if (!sent) return sent;
    CurrentFilter = n;
    desk.Sleep(100);
    Port.Flush();
    bool answered = false;
    for (int i = 0; i < kStatusPolls; ++i) {
        if (TDeviceOutcome asked = Port.WriteLongPacket(2, 0); !asked) return asked;
        desk.Sleep(100);
        const int status = Port.ReadLongPacket();
        answered = answered || status >= 0;
        if (status >= 0 && (status & kBusyBit) == 0) return TDeviceOutcome::Answered();
    }
    return TDeviceOutcome::NoAnswer(answered ? "the wheel was still turning after " +
                                                   std::to_string(kStatusPolls / 10) + " s"
                                             : "the wheel gave no status");
}
