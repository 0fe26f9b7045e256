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
    void Move(TMoveDirection direction, int ms) override;
    void StopAll() override;
    void SetRate(int rate) override;
    // By the client's capability bits.
    bool Supports(int kind) override;
    bool GetRaDec(double& raHours, double& dec) override;
    bool GetAltAz(double& azimuth, double& altitude) override;
    bool GotoRaDec(double raHours, double dec) override;
    bool IsSlewing() override;
    void Sync() override;
    void AbortSlew() override;
    void FocuserCommand(int code) override;
    void Park() override;
    void Unpark() override;
    void StartTracking() override;
    void StopTracking() override;

private:
    intptr_t Send(int code, intptr_t argument) { return SendToTelescopeClient(client_, code, argument); }

    TTelescopeClient client_;
};
