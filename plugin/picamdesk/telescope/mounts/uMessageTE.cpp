#include "plugin/picamdesk/telescope/mounts/uMessageTE.h"

#include "plugin/picamdesk/host/uMiscFeedback.h"

bool TMessageTE::Connect(int portNumber, bool showErrors, bool) {
    PortNumber = portNumber;
    if (FindTelescopeClient(client_)) return true;
    if (showErrors) PluginErrorBox("Client not found");
    return false;
}

void TMessageTE::Move(TMoveDirection direction, int ms) {
    Send(tcMove, MoveMask(direction));
    if (ms < 0) return;
    Sleep(ms);
    StopAll();
}

void TMessageTE::StopAll() {
    Send(tcMove, 0);
}

void TMessageTE::SetRate(int rate) {
    Send(tcRate, rate);
}

bool TMessageTE::Supports(int kind) {
    // The capability bit of each kind.
    static constexpr int kBits[] = {1, 3, 4, 0, 2};
    return kind >= 0 && kind < 5 && (client_.Capabilities >> kBits[kind] & 1) != 0;
}

bool TMessageTE::GetRaDec(double& raHours, double& dec) {
    const auto packed = static_cast<uint32_t>(Send(tcReadRaDec, 0));
    if (packed == 0) return false;
    UnpackPosition(packed, raHours, dec);
    return true;
}

bool TMessageTE::GetAltAz(double& azimuth, double& altitude) {
    const auto packed = static_cast<uint32_t>(Send(tcReadAltAz, 0));
    if (packed == 0) return false;
    UnpackPosition(packed, azimuth, altitude);
    azimuth *= 15;
    return true;
}

bool TMessageTE::GotoRaDec(double raHours, double dec) {
    return Send(tcGoto, static_cast<intptr_t>(PackPosition(raHours, dec))) == kMountYes;
}

bool TMessageTE::IsSlewing() {
    return Send(tcIsSlewing, 0) == kMountYes;
}

void TMessageTE::Sync() {
    Send(tcSync, 0);
}

void TMessageTE::AbortSlew() {
    Send(tcAbortSlew, 0);
}

void TMessageTE::FocuserCommand(int code) {
    Send(tcFocus, code);
}

void TMessageTE::Park() {
    Send(tcPark, 0);
}

void TMessageTE::Unpark() {
    Send(tcUnpark, 0);
}

void TMessageTE::StartTracking() {
    Send(tcStartTracking, 0);
}

void TMessageTE::StopTracking() {
    Send(tcStopTracking, 0);
}
