#pragma once
// The camera window's two built-in simulators, "d_simulator.so" and "g_simulator.so": the
// plug-in's simulators with the program's texts and timings, each over its own sky. No mount
// moves their sky; it drifts only with exposures.
#include "plugin/camera/uCameraEntries.h"
#include "plugin/camera/uSimulState.h"
#include "plugin/camera/uSimulator.h"

#include <memory>

struct TSimuCCD {
    using TMake = std::unique_ptr<TSimulator> (*)(TSimulationState& sky, const TSimulatorParams& params);
    TSimuCCD(TMake make, const TSimulatorParams& params) : Simulator(make(Sky, params)) {}

    TSimulationState Sky;
    std::unique_ptr<TSimulator> Simulator;
};

// The program's texts and timings of each.
const TSimulatorParams& SimuCameraParams();
const TSimulatorParams& SimuGuiderParams();
TSimuCCD& SimuCamera();
TSimuCCD& SimuGuider();
TCameraEntries SimuCameraEntries();
// Without a set-temperature entry.
TCameraEntries SimuGuiderEntries();
