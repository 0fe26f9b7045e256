#pragma once
// The built-in guider simulator ("g_simulator.so", never loaded): a 256 x 192 chip showing the
// camera's sky mirrored and scaled, with one hot pixel.
#include "plugin/camera/uCameraEntries.h"

TCameraEntries GuiderSimulatorEntries();
