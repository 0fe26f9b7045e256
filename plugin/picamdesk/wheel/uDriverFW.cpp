#include "plugin/picamdesk/wheel/uDriverFW.h"

#include "plugin/camera/uCamera.h"

bool TDriverFW::Connect(int portNumber, int timing, bool) {
    PortNumber = portNumber;
    Timing = timing;
    if (!ImagingCamera->IsBound()) return false;
    FilterCount = ImagingCamera->FilterWheelCommand(0, 0);
    if (FilterCount <= 0) return false;
    ImagingCamera->FilterWheelCommand(2, 0);
    return true;
}

TDeviceOutcome TDriverFW::GotoFilter(int n) {
    if (!ImagingCamera->IsBound()) return TDeviceOutcome::NotSent("the camera's driver is not loaded");
    ImagingCamera->FilterWheelCommand(4, n);
    CurrentFilter = n;
    return TDeviceOutcome::Sent();
}
