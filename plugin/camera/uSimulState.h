#pragma once
// The sky a pair of simulators renders: its offset drifts at every exposure and moves when the
// simulated mount is guided; the simulated focuser sets its sharpness and the panel its family value.
#include <cstdint>
#include <functional>
#include <mutex>

struct TSimulationValues {
    float dx = 0, dy = 0;     // sky offset, pixels
    float guideRate = 4.5f;   // pixels per second of a mount move
    float sharpness = 1.0f;
    int32_t family = 0;
};

// Shared by the simulators and the windows that steer them, on any thread.
class TSimulationState {
public:
    TSimulationValues Snapshot() const;
    void ResetSkyOffset();
    void AddSkyOffset(float a, float c);
    void SetSharpness(float s);
    void SetFamily(int32_t family);
    // A move of the simulated mount: direction 1, 2, 4 or 8 for ms milliseconds (200 when negative).
    void SkyMove(int32_t direction, int32_t ms);

private:
    mutable std::mutex mutex_;
    TSimulationValues values_;
};

// The sky of the plug-in's camera and guider simulators.
TSimulationState& PluginSimulation();
void SimulatorSkyMove(int32_t direction, int32_t ms);

// r(n): a uniform integer 0 .. n - 1. Tests install their own; an empty one restores the seeded
// default. Returns the previous generator.
using TSimulatorRandom = std::function<int32_t(int32_t n)>;
TSimulatorRandom SetSimulatorRandom(TSimulatorRandom random);
int32_t SimulatorRandom(int32_t n);
