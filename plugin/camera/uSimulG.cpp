/*
 * Renders the guider's view of the star field and binds it to a table of driver entries. The
 * offset comes from the TSimulationState passed in, so a guider and a camera built over the same
 * state see the same drift and mount moves.
 */
#include "plugin/camera/uSimulG.h"

#include "plugin/camera/uSimulState.h"
#include "plugin/camera/uSimulStars.h"
#include "plugin/camera/uSimulator.h"

#include <cmath>

namespace {

class TGuiderSimulator final : public TSimulator {
public:
    TGuiderSimulator(TSimulationState& sky, const TSimulatorParams& params) : TSimulator(sky, params, 256, 192, 2) {}

protected:
    double LightValue(int32_t x, int32_t y, int32_t f, float dx, float dy, float sharpness) const override {
        const double u = x * f + dx, v = y * f + dy, s = sharpness;
        double sum = 0;
        // Index 0 holds 0, 0 as its guider position and is skipped.
        for (int i = 1; i < 6; ++i) {
            const TSimulatedStar& star = SimulatedStars[i];
            // Mirrors both axes and shrinks them by 1.5: a star at 107.7, 150.2 is centred on (360
            // - 107.7) / 1.5 = 168.2 and (240 - 150.2) / 1.5 = 59.9.
            const double a = u - (360 - star.guiderX) / 1.5, b = v - (240 - star.guiderY) / 1.5;
            sum += star.amplitude * std::sqrt(s) * std::exp(-0.35 * s * (a * a + b * b));
        }
        return 605 + SimulatorRandom(700) + SimulatorRandom(700) + SimulatorRandom(700) + std::nearbyint(sum);
    }
    double DarkValue() const override { return 250 + SimulatorRandom(150) + SimulatorRandom(100); }
    double HotPixel(int32_t x, int32_t y) const override { return x == 82 && y == 58 ? 7000 : 0; }
};

TSimulator& GuiderSim() {
    static TGuiderSimulator simulator(PluginSimulation(), {"Guider Simulator", "", "\xC2\xB0", 0, 150, true});
    return simulator;
}

// The plug-in's guider has no sensor to read: its status and temperature stand still.
intptr_t GuiderStatistics() { return reinterpret_cast<intptr_t>("T: -2.5\xC2\xB0  70%"); }
// In thousandths of a degree, so it must agree with the -2.5 in the status text.
int32_t GuiderTemperature() { return -2500; }

}  // namespace

TCameraEntries GuiderSimulatorEntries() {
    TCameraEntries e;
    TSimulatorEntries<GuiderSim>::Fill(e);
    // Has to follow Fill, which binds this slot and GetStatistics to the simulator's wandering
    // temperature.
    e.GetTemperature = GuiderTemperature;
    e.GetStatistics = GuiderStatistics;
    return e;
}

std::unique_ptr<TSimulator> NewGuiderSimulator(TSimulationState& sky, const TSimulatorParams& params) {
    return std::make_unique<TGuiderSimulator>(sky, params);
}
