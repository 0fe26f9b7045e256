#pragma once
// The built-in camera simulator ("d_simulator.so", never loaded): a 448 x 320 chip with six stars,
// diffuse light, noise and two hot pixels.
#include "plugin/camera/uCameraEntries.h"
#include "plugin/camera/uSimulator.h"

#include <memory>

// The plug-in's camera simulator.
TCameraEntries CameraSimulatorEntries();
// A camera simulator over its own sky, for a program that keeps its own pair.
std::unique_ptr<TSimulator> NewCameraSimulator(TSimulationState& sky, const TSimulatorParams& params);
