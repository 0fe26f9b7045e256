#pragma once
// "Camera 1 relays" and "Camera 2 relays": the guide port of the imaging or the guide camera,
// through its driver's telescope entry. The driver times the moves.
#include "plugin/picamdesk/telescope/mounts/uTelescope.h"

class TCamera;

class TDriverCameraTE : public TTelescope {
public:
    // Needs the camera connected and its driver telling that the relays are there.
    bool Connect(int portNumber, bool showErrors, bool star2000) override;
    void Disconnect() override { Command(kRelaysDisconnect, 0); }
    // Sent when the camera is there to take it (its driver answers nothing).
    TDeviceOutcome Move(TMoveDirection direction, int ms) override;
    TDeviceOutcome StopAll() override { return Relays(kRelaysNorth, 0); }
    // Adaptive optics only, when the driver has them.
    bool Supports(int kind) override;
    bool AoCenter(bool full) override;
    void GetAoPosition(int& x, int& y) override;

protected:
    // Null while the plug-in has no such camera.
    virtual TCamera* Camera() const = 0;

private:
    enum : int {
        kRelaysPresent = 0,
        kRelaysConnect = 2,
        kRelaysDisconnect = 3,
        kRelaysNorth = 4,
        kRelaysAo = 12
    };
    int Command(int command, intptr_t argument);
    TDeviceOutcome Relays(int command, intptr_t argument);
};

class TDriverCCDTE : public TDriverCameraTE {
protected:
    TCamera* Camera() const override;
};

class TDriverGUDTE : public TDriverCameraTE {
protected:
    TCamera* Camera() const override;
};
