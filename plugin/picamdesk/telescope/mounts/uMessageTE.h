#pragma once
// "Interprocess communication": a mount driven by an outside client program through the
// interprocess mount protocol.
#include "plugin/picamdesk/telescope/mounts/uMountMessages.h"
#include "plugin/picamdesk/telescope/mounts/uTelescopeClient.h"

class TMessageTE : public TTelescope {
public:
    // "Client not found" when no client answers.
    bool Connect(int portNumber, bool showErrors, bool star2000) override;
    void Disconnect() override { Send(tcDisconnect, 0); }
    // Sent while the client is there (it answers no command but the reads and the goto).
    TDeviceOutcome Move(TMoveDirection direction, int ms) override;
    TDeviceOutcome StopAll() override;
    TDeviceOutcome SetRate(int rate) override;
    // By the client's capability bits.
    bool Supports(int kind) override;
    bool GetRaDec(double& raHours, double& dec) override;
    bool GetAltAz(double& azimuth, double& altitude) override;
    bool GotoRaDec(double raHours, double dec) override;
    bool IsSlewing() override;
    TDeviceOutcome Sync() override;
    TDeviceOutcome AbortSlew() override;
    TDeviceOutcome FocuserCommand(int code) override;
    TDeviceOutcome Park() override;
    TDeviceOutcome Unpark() override;
    TDeviceOutcome StartTracking() override;
    TDeviceOutcome StopTracking() override;

private:
    intptr_t Send(int code, intptr_t argument) { return SendToTelescopeClient(client_, code, argument); }
    TDeviceOutcome Command(int code, intptr_t argument);

    TTelescopeClient client_;
};
