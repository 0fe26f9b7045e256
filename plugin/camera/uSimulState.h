#pragma once
// The sky that both simulators render: its offset drifts at every exposure and moves when the
// simulated mount is guided; the simulated focuser sets its sharpness and the panel its family value.
#include <cstdint>
#include <functional>

struct TSimulationState {
    float dx = 0, dy = 0;     // sky offset, pixels
    float guideRate = 4.5f;   // pixels per second of a mount move
    float sharpness = 1.0f;
    int32_t family = 0;
};

// The one state the simulators share; callers on other threads go through the functions below.
TSimulationState SimulationSnapshot();
void ResetSkyOffset();
void AddSkyOffset(float a, float c);
void SetSimulatorSharpness(float s);
void SetSimulatorFamily(int32_t family);

// A move of the simulated mount: direction 1, 2, 4 or 8 for ms milliseconds (200 when negative).
void SimulatorSkyMove(int32_t direction, int32_t ms);

// r(n): a uniform integer 0 .. n - 1. Tests install their own; an empty one restores the seeded
// default. Returns the previous generator.
using TSimulatorRandom = std::function<int32_t(int32_t n)>;
TSimulatorRandom SetSimulatorRandom(TSimulatorRandom random);
int32_t SimulatorRandom(int32_t n);
