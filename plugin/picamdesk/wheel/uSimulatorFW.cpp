#include "plugin/picamdesk/wheel/uSimulatorFW.h"

#include "plugin/picamdesk/host/uDeskServices.h"

bool TSimulatorFW::Connect(int portNumber, int timing, bool) {
    PortNumber = portNumber;
    Timing = timing;
    DeskServices().Sleep(100);
    FilterCount = 12;
    return true;
}

TDeviceOutcome TSimulatorFW::GotoFilter(int n) { return FinishTurn(StartFilter(n), kTurnMs); }

TDeviceOutcome TSimulatorFW::StartFilter(int n) {
    BeginTurn(n);
    return TDeviceOutcome::Sent();
}

bool TSimulatorFW::TurnEnded(TDeviceOutcome& outcome) {
    if (turning_ == 0) return true;
    if (TurnElapsedMs() < static_cast<uint32_t>(kTurnMs)) return false;
    CurrentFilter = turning_;
    return EndTurn(outcome, TDeviceOutcome::Answered());
}
