#include "plugin/picamdesk/telescope/uSimulatorTE.h"

#include "plugin/camera/uSimulState.h"
#include "plugin/picamdesk/telescope/uFormTelSim.h"
#include "plugin/picamdesk/host/uPluginLink.h"

#include <QPointer>

namespace {

QPointer<TFormTelSim>& Window() {
    static QPointer<TFormTelSim> window;
    return window;
}

} // namespace

TFormTelSim* SimulatorWindow() { return Window().data(); }

bool TSimulatorTE::Connect(int portNumber, bool, bool) {
    PortNumber = portNumber;
    if (Window().isNull()) Window() = new TFormTelSim(PluginHostWindow.data());
    Post(tcConnect, 0);
    Window()->show();
    return true;
}

void TSimulatorTE::Disconnect() {
    if (Window().isNull()) return;
    Window()->OnClosed = nullptr;
    Post(tcDisconnect, 0);
    Window()->CloseQuietly();
}

void TSimulatorTE::Post(int code, int argument) {
    if (!Window().isNull()) Window()->PostCommand(code, argument);
}

void TSimulatorTE::Move(TMoveDirection direction, int ms) {
    const int mask = MoveMask(direction);
    Post(tcMove, mask);
    // Only the single directions move the simulated sky.
    if (mask == kMaskWest || mask == kMaskEast || mask == kMaskNorth || mask == kMaskSouth) SimulatorSkyMove(mask, ms);
    if (ms < 0) return;
    Sleep(ms);
    StopAll();
}

void TSimulatorTE::StopAll() { Post(tcMove, 0); }

void TSimulatorTE::SetRate(int rate) { Post(tcRate, rate); }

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

void TSimulatorTE::SyncTo(double raHours, double dec) {
    if (!Window().isNull()) Window()->SyncTo(raHours, dec);
}

void TSimulatorTE::SetOnWindowClosed(std::function<void()> onClosed) {
    if (!Window().isNull()) Window()->OnClosed = std::move(onClosed);
}
