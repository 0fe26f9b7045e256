#include "plugin/picamdesk/wheel/uOptecFW.h"

#include "plugin/picamdesk/wheel/uWheelPackets.h"

bool TOptecFW::Connect(int portNumber, int timing, bool) {
    if (!OpenAt(portNumber, timing, kBaud19200, true)) return false;
    std::string reply;
    if (Port.WriteText("WSMODE")) Port.ReadText(reply, 500);
    if (!OptecWheelAnswered(reply)) {
        Port.Close();
        WheelNotFound();
        return false;
    }
    FilterCount = 5;
    Port.Flush();
    // A wheel that does not home still takes filters; a line that takes nothing does not.
    if (!Port.WriteText("WHOME")) {
        Port.Close();
        WheelNotFound();
        return false;
    }
    Port.WaitForReply(kWaitMs);
    return true;
}

TDeviceOutcome TOptecFW::GotoFilter(int n) { return FinishTurn(StartFilter(n), kReadStepMs); }

TDeviceOutcome TOptecFW::StartFilter(int n) {
    turning_ = 0;
    Port.Flush();
    TDeviceOutcome sent = Port.WriteText("WGOTO" + std::to_string(n));
    if (!sent) return sent;
    CurrentFilter = n;
    BeginTurn(n);
    return sent;
}

bool TOptecFW::TurnEnded(TDeviceOutcome& outcome) {
    if (turning_ == 0) return true;
    std::string reply;
    if (Port.ReadText(reply, 0) > 0) return EndTurn(outcome, TDeviceOutcome::Answered());
    if (TurnElapsedMs() < static_cast<uint32_t>(kWaitMs)) return false;
    return EndTurn(outcome, TDeviceOutcome::NoAnswer("the wheel did not say it reached filter " +
                                                     std::to_string(turning_)));
}

void TOptecFW::Disconnect() {
    // The line may be gone already; closing is all that is left then.
    if (Port.IsOpen()) (void)Port.WriteText("WEXITS");
    Port.Close();
}
