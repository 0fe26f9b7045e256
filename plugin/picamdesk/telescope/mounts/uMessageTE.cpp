#include "plugin/picamdesk/telescope/mounts/uMessageTE.h"

#include "plugin/picamdesk/host/uMiscFeedback.h"

bool TMessageTE::Connect(int portNumber, bool showErrors, bool) {
    PortNumber = portNumber;
    if (FindTelescopeClient(client_)) return true;
    if (showErrors) PluginErrorBox("Client not found");
    return false;
}

TDeviceOutcome TMessageTE::Command(int code, intptr_t argument) {
    if (client_.Endpoint == 0) return TDeviceOutcome::NotSent("the client program is not there");
    Send(code, argument);
    return TDeviceOutcome::Sent();
}

TDeviceOutcome TMessageTE::Move(TMoveDirection direction, int ms) {
    return EndMove(Command(tcMove, MoveMask(direction)), ms, [this] { return StopAll(); });
}

TDeviceOutcome TMessageTE::StopAll() { return Command(tcMove, 0); }

TDeviceOutcome TMessageTE::SetRate(int rate) { return Command(tcRate, rate); }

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

TDeviceOutcome TMessageTE::Sync() { return Command(tcSync, 0); }

TDeviceOutcome TMessageTE::AbortSlew() { return Command(tcAbortSlew, 0); }

TDeviceOutcome TMessageTE::FocuserCommand(int code) { return Command(tcFocus, code); }

TDeviceOutcome TMessageTE::Park() { return Command(tcPark, 0); }

TDeviceOutcome TMessageTE::Unpark() { return Command(tcUnpark, 0); }

TDeviceOutcome TMessageTE::StartTracking() { return Command(tcStartTracking, 0); }

TDeviceOutcome TMessageTE::StopTracking() { return Command(tcStopTracking, 0); }
