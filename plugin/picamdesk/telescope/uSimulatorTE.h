#pragma once
// "Telescope Simulator": the mount of the simulator window, whose moves also shift the sky of
// the camera and guider simulators.
#include "plugin/picamdesk/telescope/mounts/uTelescope.h"

#include "plugin/picamdesk/telescope/uFormTelSim.h"

#include <functional>


class TSimulatorTE : public TTelescope {
public:
    // Makes the window once (it stays with the host window), then shows it.
    bool Connect(int portNumber, bool showErrors, bool star2000) override;
    void Disconnect() override;
    // Not sent once the window is gone.
    TDeviceOutcome Move(TMoveDirection direction, int ms) override;
    TDeviceOutcome StopAll() override;
    TDeviceOutcome SetRate(int rate) override;
    bool Supports(int) override { return true; }
    bool GetRaDec(double& raHours, double& dec) override;
    bool GotoRaDec(double raHours, double dec) override;
    bool IsSlewing() override;
    TDeviceOutcome Sync() override { return Post(tcSync, 0); }
    TDeviceOutcome SyncTo(double raHours, double dec) override;
    TDeviceOutcome AbortSlew() override { return Post(tcAbortSlew, 0); }
    TDeviceOutcome FocuserCommand(int code) override { return Post(tcFocus, code); }
    TDeviceOutcome Park() override { return Post(tcPark, 0); }
    TDeviceOutcome Unpark() override { return Post(tcUnpark, 0); }
    TDeviceOutcome StartTracking() override { return Post(tcStartTracking, 0); }
    TDeviceOutcome StopTracking() override { return Post(tcStopTracking, 0); }
    // What closing the window by hand does while connected.
    void SetOnWindowClosed(std::function<void()> onClosed);

private:
    TDeviceOutcome Post(int code, int argument);
};

// The simulator window; null until a simulator mount connected.
TFormTelSim* SimulatorWindow();
