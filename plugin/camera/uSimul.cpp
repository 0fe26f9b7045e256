#include "plugin/camera/uSimul.h"

#include "core/LibNumText.h"
#include "core/LibUiHooks.h"
#include "plugin/camera/uSimulState.h"
#include "plugin/camera/uSimulStars.h"
#include "plugin/camera/uSimulator.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>

namespace {

class TCameraSimulator final : public TSimulator {
public:
    TCameraSimulator() : TSimulator(PluginSimulation(), 448, 320, 3, 100, "CCD Simulator") {}

    // The status text; the temperature wanders a little after each read.
    intptr_t Statistics() {
        std::lock_guard lock(mutex_);
        status_ = "T: " + FormatFixedWidth(temperature_ / 1000.0, 1, 3) + "\xC2\xB0  80%";
        temperature_ += SimulatorRandom(50) - 25;
        return reinterpret_cast<intptr_t>(status_.c_str());
    }
    int32_t Temperature() const { return temperature_; }
    void SetTemperature(int32_t value) { temperature_ = value; }

protected:
    double LightValue(int32_t x, int32_t y, int32_t f, float dx, float dy, float sharpness) const override {
        const double u = x * f + dx, v = y * f + dy, s = sharpness;
        double sum = 0;
        for (const TSimulatedStar& star : SimulatedStars) {
            const double r2 = (u - star.cameraX) * (u - star.cameraX) + (v - star.cameraY) * (v - star.cameraY);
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

private:
    std::mutex mutex_;
    std::atomic<int32_t> temperature_{-5500};
    std::string status_;
};

TCameraSimulator& Sim() {
    static TCameraSimulator simulator;
    return simulator;
}

TSimulator& Base() { return Sim(); }
using TEntries = TSimulatorEntries<Base>;

intptr_t SimStatistics() { return Sim().Statistics(); }
int32_t SimTemperature() { return Sim().Temperature(); }
int32_t SimSetTemperature(int32_t value, int32_t) {
    Sim().SetTemperature(value);
    return 1;
}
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
    e.GetTemperature = SimTemperature;
    e.GetStatistics = SimStatistics;
    e.SetTemperature = SimSetTemperature;
    e.SetOption = SimSetOption;
    return e;
}
