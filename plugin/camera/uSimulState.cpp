#include "plugin/camera/uSimulState.h"

#include "core/LibNumeric.h"

#include <memory>
#include <mutex>

namespace {

std::mutex& StateMutex() {
    static std::mutex mutex;
    return mutex;
}

TSimulationState& State() {
    static TSimulationState state;
    return state;
}

TSimulatorRandom SeededRandom() {
    auto seed = std::make_shared<uint32_t>(static_cast<uint32_t>(TimerMs()));
    return [seed](int32_t n) { return LcgRandom(n, *seed); };
}

TSimulatorRandom& Random() {
    static TSimulatorRandom random = SeededRandom();
    return random;
}

}  // namespace

TSimulationState SimulationSnapshot() {
    std::lock_guard lock(StateMutex());
    return State();
}

void ResetSkyOffset() {
    std::lock_guard lock(StateMutex());
    State().dx = State().dy = 0;
}

void AddSkyOffset(float a, float c) {
    std::lock_guard lock(StateMutex());
    State().dx += a;
    State().dy += c;
}

void SetSimulatorSharpness(float s) {
    std::lock_guard lock(StateMutex());
    State().sharpness = s;
}

void SetSimulatorFamily(int32_t family) {
    std::lock_guard lock(StateMutex());
    State().family = family;
}

void SimulatorSkyMove(int32_t direction, int32_t ms) {
    const float t = ms < 0 ? 200.0f : static_cast<float>(ms);
    const float d = SimulationSnapshot().guideRate * t / 1000.0f;
    switch (direction) {
        case 1: AddSkyOffset(d, 0); break;
        case 2: AddSkyOffset(-d, 0); break;
        case 4: AddSkyOffset(0, -d); break;
        case 8: AddSkyOffset(0, d); break;
        default: break;
    }
}

TSimulatorRandom SetSimulatorRandom(TSimulatorRandom random) {
    std::lock_guard lock(StateMutex());
    TSimulatorRandom previous = std::move(Random());
    Random() = random ? std::move(random) : SeededRandom();
    return previous;
}

int32_t SimulatorRandom(int32_t n) {
    std::lock_guard lock(StateMutex());
    return n > 0 ? Random()(n) : 0;
}
