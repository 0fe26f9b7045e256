#pragma once
// The built-in camera simulator ("d_simulator.so", never loaded): a 448 x 320 chip with six stars,
// diffuse light, noise and two hot pixels.
#include "plugin/camera/uCameraEntries.h"

TCameraEntries CameraSimulatorEntries();
