/*
 * Turns mount calls into work for one simulator window that every mount of this class shares. Most
 * commands go through Post as a code with a number, while position, goto and sync call the window
 * directly. Connect must come first, since it makes the window, and the other methods check that
 * it still exists.
 */
#include "plugin/picamdesk/telescope/uSimulatorTE.h"

#include "plugin/camera/uSimulState.h"
#include "plugin/picamdesk/telescope/uFormTelSim.h"
#include "plugin/picamdesk/host/uPluginLink.h"

#include <QPointer>

namespace {

// QPointer becomes null when Qt deletes the window, so later calls see a closed window instead of
// a dangling pointer.
QPointer<TFormTelSim>& Window() {
    static QPointer<TFormTelSim> window;
    return window;
}

} // namespace

TFormTelSim* SimulatorWindow() { return Window().data(); }

bool TSimulatorTE::Connect(int portNumber, bool, bool) {
    PortNumber = portNumber;
    if (Window().isNull()) Window() = new TFormTelSim(PluginHostWindow.data());
    (void)Post(tcConnect, 0); // the window was just made
    Window()->show();
    return true;
}

void TSimulatorTE::Disconnect() {
    if (Window().isNull()) return;
    // Cleared before closing, so a disconnect does not run the callback meant for closing by hand.
    // After a reconnect the callback must be set again.
    Window()->OnClosed = nullptr;
    (void)Post(tcDisconnect, 0); // the window is there
    Window()->CloseQuietly();
}

TDeviceOutcome TSimulatorTE::Post(int code, int argument) {
    if (Window().isNull()) return TDeviceOutcome::NotSent("the simulator window is closed");
    Window()->PostCommand(code, argument);
    return TDeviceOutcome::Sent();
}

TDeviceOutcome TSimulatorTE::Move(TMoveDirection direction, int ms) {
    const int mask = MoveMask(direction);
    TDeviceOutcome started = Post(tcMove, mask);
    // Only the single directions move the simulated sky.
    if (mask == kMaskWest || mask == kMaskEast || mask == kMaskNorth || mask == kMaskSouth) SimulatorSkyMove(mask, ms);
    return EndMove(std::move(started), ms, [this] { return StopAll(); });
}

// A move with no direction bit set is the stop.
TDeviceOutcome TSimulatorTE::StopAll() { return Post(tcMove, 0); }

TDeviceOutcome TSimulatorTE::SetRate(int rate) { return Post(tcRate, rate); }

bool TSimulatorTE::GetRaDec(double& raHours, double& dec) {
    if (Window().isNull()) return false;
    raHours = Window()->Ra();
    dec = Window()->Dec();
    return true;
}

bool TSimulatorTE::GotoRaDec(double raHours, double dec) {
    if (!Window().isNull()) Window()->Goto(raHours, dec);
    return true;
}

bool TSimulatorTE::IsSlewing() { return !Window().isNull() && Window()->Slewing(); }

TDeviceOutcome TSimulatorTE::SyncTo(double raHours, double dec) {
    if (Window().isNull()) return TDeviceOutcome::NotSent("the simulator window is closed");
    Window()->SyncTo(raHours, dec);
    return TDeviceOutcome::Sent();
}

// Call it after Connect: without a window the callback is dropped, not kept for later.
void TSimulatorTE::SetOnWindowClosed(std::function<void()> onClosed) {
    if (!Window().isNull()) Window()->OnClosed = std::move(onClosed);
}
