#pragma once
// The built-in guider simulator ("g_simulator.so", never loaded): a 256 x 192 chip showing the
// camera's sky mirrored and scaled, with one hot pixel.
#include "plugin/camera/uCameraEntries.h"
#include "plugin/camera/uSimulator.h"

#include <memory>

// The plug-in's guider simulator.
TCameraEntries GuiderSimulatorEntries();
// A guider simulator over its own sky, for a program that keeps its own pair.
std::unique_ptr<TSimulator> NewGuiderSimulator(TSimulationState& sky, const TSimulatorParams& params);
