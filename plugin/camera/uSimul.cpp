/*
 * Supplies the camera simulator's pixel values and binds them to a table of driver entries.
 * TSimulator::ReadImage asks for a light or dark value per pixel and adds HotPixel. Entries bound
 * through TEntries reach the one object in CameraSim, while NewCameraSimulator makes separate
 * ones.
 */
#include "plugin/camera/uSimul.h"

#include "core/LibUiHooks.h"
#include "plugin/camera/uSimulState.h"
#include "plugin/camera/uSimulStars.h"
#include "plugin/camera/uSimulator.h"

#include <cmath>
#include <string>

namespace {

class TCameraSimulator final : public TSimulator {
public:
    TCameraSimulator(TSimulationState& sky, const TSimulatorParams& params) : TSimulator(sky, params, 448, 320, 3) {}

protected:
    double LightValue(int32_t x, int32_t y, int32_t f, float dx, float dy, float sharpness) const override {
        // Turns a binned pixel into full chip pixels: at f = 2, x = 50 and dx = 0.5 give u =
        // 100.5. A positive dx therefore shows the stars at lower x.
        const double u = x * f + dx, v = y * f + dy, s = sharpness;
        double sum = 0;
        for (const TSimulatedStar& star : SimulatedStars) {
            const double r2 = (u - star.cameraX) * (u - star.cameraX) + (v - star.cameraY) * (v - star.cameraY);
            // Sharpness raises and narrows a star: s = 4 doubles the peak and halves the width.
            sum += star.amplitude * 2 * std::sqrt(s) * std::exp(-0.35 * s * r2) +
                   3000 * std::exp(-0.0007 * (u - 195) * (u - 195) - 0.01 * (v - 145) * (v - 145));
        }
        return 1250 + SimulatorRandom(4000) + SimulatorRandom(4000) + std::nearbyint(sum);
    }
    double DarkValue() const override { return 550 + SimulatorRandom(250) + SimulatorRandom(200); }
    double HotPixel(int32_t x, int32_t y) const override {
        if (x == 73 && y == 94) return 14000;
        if (x == 417 && y == 191) return 26000;
        return 0;
    }
};

TSimulator& CameraSim() {
    // The sky is created as an argument, before the simulator is complete, so it also outlives it
    // at exit.
    static TCameraSimulator simulator(PluginSimulation(), {"CCD Simulator", "", "\xC2\xB0", 100, 150, true});
    return simulator;
}

using TEntries = TSimulatorEntries<CameraSim>;

int32_t SimSetOption(intptr_t key, intptr_t value) {
    const char* k = reinterpret_cast<const char*>(key);
    const char* v = reinterpret_cast<const char*>(value);
    ShowInfoMessage("", std::string(k ? k : "") + "=" + (v ? v : ""));
    return 2;
}

}  // namespace

TCameraEntries CameraSimulatorEntries() {
    TCameraEntries e;
    TEntries::Fill(e);
    // Fill leaves this slot and SetOption null.
    e.SetTemperature = TEntries::SetTemperature;
    e.SetOption = SimSetOption;
    return e;
}

std::unique_ptr<TSimulator> NewCameraSimulator(TSimulationState& sky, const TSimulatorParams& params) {
    return std::make_unique<TCameraSimulator>(sky, params);
}
