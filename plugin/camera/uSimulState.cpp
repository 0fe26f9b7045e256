/*
 * Guards the sky values and the random source of the simulators, with separate mutexes. Rendering
 * works on a Snapshot, so one frame sees one consistent sky while another thread steers it.
 */
#include "plugin/camera/uSimulState.h"

#include "core/LibNumeric.h"

#include <memory>

namespace {

std::mutex& RandomMutex() {
    static std::mutex mutex;
    return mutex;
}

TSimulatorRandom SeededRandom() {
    // Copies of a std::function copy the lambda; the shared seed makes them continue one sequence
    // instead of repeating it.
    auto seed = std::make_shared<uint32_t>(static_cast<uint32_t>(TimerMs()));
    return [seed](int32_t n) { return LcgRandom(n, *seed); };
}

TSimulatorRandom& Random() {
    static TSimulatorRandom random = SeededRandom();
    return random;
}

}  // namespace

TSimulationValues TSimulationState::Snapshot() const {
    std::lock_guard lock(mutex_);
    return values_;
}

void TSimulationState::ResetSkyOffset() {
    std::lock_guard lock(mutex_);
    values_.dx = values_.dy = 0;
}

void TSimulationState::AddSkyOffset(float a, float c) {
    std::lock_guard lock(mutex_);
    values_.dx += a;
    values_.dy += c;
}

void TSimulationState::SetSharpness(float s) {
    std::lock_guard lock(mutex_);
    values_.sharpness = s;
}

void TSimulationState::SetFamily(int32_t family) {
    std::lock_guard lock(mutex_);
    values_.family = family;
}

void TSimulationState::SkyMove(int32_t direction, int32_t ms) {
    const float t = ms < 0 ? 200.0f : static_cast<float>(ms);
    // At 4.5 pixels per second, 1000 ms gives 4.5 pixels and a negative ms gives 0.9. Snapshot
    // releases the mutex before AddSkyOffset takes it; holding it across both would deadlock.
    const float d = Snapshot().guideRate * t / 1000.0f;
    switch (direction) {
        case 1: AddSkyOffset(d, 0); break;
        case 2: AddSkyOffset(-d, 0); break;
        case 4: AddSkyOffset(0, -d); break;
        case 8: AddSkyOffset(0, d); break;
        default: break;
    }
}

TSimulationState& PluginSimulation() {
    static TSimulationState state;
    return state;
}

void SimulatorSkyMove(int32_t direction, int32_t ms) { PluginSimulation().SkyMove(direction, ms); }

TSimulatorRandom SetSimulatorRandom(TSimulatorRandom random) {
    std::lock_guard lock(RandomMutex());
    TSimulatorRandom previous = std::move(Random());
    Random() = random ? std::move(random) : SeededRandom();
    return previous;
}

int32_t SimulatorRandom(int32_t n) {
    std::lock_guard lock(RandomMutex());
    // The generator runs with the mutex held, so an installed one must not call SimulatorRandom
    // itself.
    return n > 0 ? Random()(n) : 0;
}
