#include "plugin/picamdesk/wheel/uDriverFW.h"

#include "plugin/camera/uCamera.h"

namespace {

// A change asked while the camera's worker is busy waits for it this long; past that it is sent,
// and the camera's own wait for its queue decides, as for any other command.
constexpr int kQueuePollMs = 50, kQueueWaitMs = 30000;

// The camera's worker holds instructions that the command would wait for.
bool CameraBusy() { return ImagingCamera->BackgroundMode() && ImagingCamera->QueuedCount() > 0; }

TDeviceOutcome DriverGone() { return TDeviceOutcome::NotSent("the camera's driver is not loaded"); }

} // namespace

bool TDriverFW::Connect(int portNumber, int timing, bool) {
    PortNumber = portNumber;
    Timing = timing;
    if (!ImagingCamera->IsBound()) return false;
    FilterCount = ImagingCamera->FilterWheelCommand(0, 0);
    if (FilterCount <= 0) return false;
    ImagingCamera->FilterWheelCommand(2, 0);
    return true;
}

TDeviceOutcome TDriverFW::GotoFilter(int n) { return FinishTurn(StartFilter(n), kQueuePollMs); }

TDeviceOutcome TDriverFW::StartFilter(int n) {
    turning_ = 0;
    if (!ImagingCamera->IsBound()) return DriverGone();
    if (CameraBusy()) BeginTurn(n);
    else Send(n);
    return TDeviceOutcome::Sent();
}

bool TDriverFW::TurnEnded(TDeviceOutcome& outcome) {
    if (turning_ == 0) return true;
    if (!ImagingCamera->IsBound()) return EndTurn(outcome, DriverGone());
    if (CameraBusy() && TurnElapsedMs() < static_cast<uint32_t>(kQueueWaitMs)) return false;
    Send(turning_);
    return EndTurn(outcome, TDeviceOutcome::Sent());
}

void TDriverFW::Send(int n) {
    ImagingCamera->FilterWheelCommand(4, n);
    CurrentFilter = n;
}
