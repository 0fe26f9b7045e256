/*
 * Keeps the two built-in simulators as function statics, each made on first use with its own sky
 * and parameters. The entry tables reach them through the two accessors below, so a bound table
 * and a direct call work on the same simulator.
 */
#include "app/camera/uSimuCCD.h"

#include "plugin/camera/uSimul.h"
#include "plugin/camera/uSimulG.h"

namespace {

// A named function, because TSimulatorEntries takes the accessor as a template argument.
TSimulator& CameraSimulator() { return *SimuCamera().Simulator; }
TSimulator& GuiderSimulator() { return *SimuGuider().Simulator; }

}  // namespace

const TSimulatorParams& SimuCameraParams() {
    static const TSimulatorParams params{"Camera Simulator", "Camera simulator", "", 100, 120, true};
    return params;
}

const TSimulatorParams& SimuGuiderParams() {
    static const TSimulatorParams params{"Guider Simulator", "Guider Simulator", "", 0, 120, false};
    return params;
}

TSimuCCD& SimuCamera() {
    static TSimuCCD simu(NewCameraSimulator, SimuCameraParams());
    return simu;
}

TSimuCCD& SimuGuider() {
    static TSimuCCD simu(NewGuiderSimulator, SimuGuiderParams());
    return simu;
}

TCameraEntries SimuCameraEntries() {
    TCameraEntries e;
    TSimulatorEntries<CameraSimulator>::Fill(e);
    // Added by hand, as the guider's table goes without it.
    e.SetTemperature = TSimulatorEntries<CameraSimulator>::SetTemperature;
    return e;
}

TCameraEntries SimuGuiderEntries() {
    TCameraEntries e;
    TSimulatorEntries<GuiderSimulator>::Fill(e);
    return e;
}
