#include "plugin/picamdesk/wheel/uSbigFW.h"

#include "core/LibUiHooks.h"
#include "plugin/picamdesk/host/uDeskServices.h"

namespace {

constexpr int kBusyBit = 0x10;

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

TDeviceOutcome TSbigFW::GotoFilter(int n) { return FinishTurn(StartFilter(n), kPollMs); }

TDeviceOutcome TSbigFW::StartFilter(int n) {
    turning_ = 0;
    TDeviceOutcome sent = Port.WriteLongPacket(17, static_cast<uint8_t>(n));
    if (!sent) return sent;
    CurrentFilter = n;
    polls_ = 0;
    answered_ = false;
    BeginTurn(n);
    return sent;
}

bool TSbigFW::AskStatus(TDeviceOutcome& outcome) {
    if (TDeviceOutcome asked = Port.WriteLongPacket(2, 0); !asked) return !EndTurn(outcome, std::move(asked));
    ++polls_;
    askedAt_ = TurnElapsedMs();
    return true;
}

bool TSbigFW::TurnEnded(TDeviceOutcome& outcome) {
    if (turning_ == 0) return true;
    const uint32_t elapsed = TurnElapsedMs();
    if (polls_ == 0) {
        if (elapsed < static_cast<uint32_t>(kSettleMs)) return false;
        Port.Flush();
        return !AskStatus(outcome);
    }
    if (elapsed - askedAt_ < static_cast<uint32_t>(kPollMs)) return false;
    const int status = Port.ReadLongPacket();
    answered_ = answered_ || status >= 0;
    if (status >= 0 && (status & kBusyBit) == 0) return EndTurn(outcome, TDeviceOutcome::Answered());
    if (polls_ >= kStatusPolls || elapsed >= static_cast<uint32_t>(kSettleMs + kStatusPolls * kPollMs))
        return EndTurn(outcome, TDeviceOutcome::NoAnswer(answered_ ? "the wheel was still turning after " +
                                                                          std::to_string(kStatusPolls * kPollMs / 1000) + " s"
                                                                    : "the wheel gave no status"));
    return !AskStatus(outcome);
}
