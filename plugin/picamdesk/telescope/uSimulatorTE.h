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
    void Move(TMoveDirection direction, int ms) override;
    void StopAll() override;
    void SetRate(int rate) override;
    bool Supports(int) override { return true; }
    bool GetRaDec(double& raHours, double& dec) override;
    bool GotoRaDec(double raHours, double dec) override;
    bool IsSlewing() override;
    void Sync() override { Post(tcSync, 0); }
    void SyncTo(double raHours, double dec) override;
    void AbortSlew() override { Post(tcAbortSlew, 0); }
    void FocuserCommand(int code) override { Post(tcFocus, code); }
    void Park() override { Post(tcPark, 0); }
    void Unpark() override { Post(tcUnpark, 0); }
    void StartTracking() override { Post(tcStartTracking, 0); }
    void StopTracking() override { Post(tcStopTracking, 0); }
    // What closing the window by hand does while connected.
    void SetOnWindowClosed(std::function<void()> onClosed);

private:
    void Post(int code, int argument);
};

// The simulator window; null until a simulator mount connected.
TFormTelSim* SimulatorWindow();
