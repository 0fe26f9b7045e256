/*
 * Plays a camera driver over a simulated chip. Subframe fixes binning and frame, StartExposure
 * sets the end time and moves the sky, Exposing is polled until it answers 0, and ReadImage
 * computes the pixels through the subclass from the sky as it stands at the read. The frame fields
 * have no lock, so calls that set and read them must not overlap.
 */
#include "plugin/camera/uSimulator.h"

#include "core/LibNumText.h"
#include "core/LibNumeric.h"
#include "core/LibUiHooks.h"
#include "plugin/camera/uCameraClock.h"
#include "plugin/camera/uSimulState.h"

#include <algorithm>
#include <cmath>

float SimulatorDriftY() {
    // Bit 19 of the millisecond time flips every 524288 ms, nearly nine minutes. Clear, it gives a
    // drift of -0.005 to -0.003 pixels; set, 0.003 to 0.005, so the sky comes back.
    const int32_t b = (static_cast<int64_t>(CameraTimeMs()) >> 19 & 1) ? 8 : 0;
    return static_cast<float>(SimulatorRandom(3) + b - 5) * 0.001f;
}

TSimulator::TSimulator(TSimulationState& sky, const TSimulatorParams& params, int32_t chipWidth, int32_t chipHeight,
                       int32_t binningCount)
    : sky_(sky), params_(params), chipWidth_(chipWidth), chipHeight_(chipHeight), binningCount_(binningCount),
      title_(params.name + " - Control panel"), width_(chipWidth), height_(chipHeight) {}

intptr_t TSimulator::BinningName(int32_t index) const {
    static const char* const names[] = {"1 X 1", "2 X 2", "3 X 3"};
    return index >= 0 && index < binningCount_ ? reinterpret_cast<intptr_t>(names[index]) : 0;
}

int32_t TSimulator::Initialize() {
    connected_ = false;
    // Simulators over the same sky are recentred together.
    sky_.ResetSkyOffset();
    return 1;
}

int32_t TSimulator::Setup(int32_t silent) {
    connected_ = true;
    if (silent == 0) ShowInfoMessage(params_.setupCaption, params_.name + " connected");
    return 1;
}

int32_t TSimulator::Subframe(int32_t x, int32_t y, int32_t w, int32_t h, int32_t bin) {
    if (bin < 0 || bin > 2) return 0;
    f_ = bin + 1;
    // Positions and sizes arrive in hundred-thousandths of the binned chip: on a 448 pixel width
    // with bin 1, w = 50000 gives 224 / 2 = 112 pixels.
    const int64_t binnedWidth = chipWidth_ / f_, binnedHeight = chipHeight_ / f_;
    width_ = static_cast<int32_t>(w * binnedWidth / 100000);
    height_ = static_cast<int32_t>(h * binnedHeight / 100000);
    x0_ = static_cast<int32_t>(x * binnedWidth / 100000);
    y0_ = static_cast<int32_t>(y * binnedHeight / 100000);
    return 1;
}

int32_t TSimulator::StartExposure(int32_t ms, int32_t light) {
    exposing_ = true;
    endTime_ = CameraTimeMs() + ms + params_.endExtraMs;
    // The horizontal step is a multiple of half a pixel from -1 to 1.
    sky_.AddSkyOffset(static_cast<float>(SimulatorRandom(5) - 2) / 2.0f, SimulatorDriftY());
    dark_ = light == 0;
    return 1;
}

int32_t TSimulator::Exposing() {
    if (!exposing_) return 0;
    if (!TimeReached(CameraTimeMs(), endTime_)) return 1;
    exposing_ = false;
    return 0;
}

int32_t TSimulator::Abort() {
    exposing_ = false;
    return 1;
}

int32_t TSimulator::StartDownload() const {
    // A full 448 x 320 frame with divisor 150 waits 955 + 100 = 1055 ms.
    CameraSleepMs(static_cast<int64_t>(width_) * height_ / params_.downloadDivisor + 100);
    return 1;
}

int32_t TSimulator::ReadImage(intptr_t buffer) {
    auto* out = reinterpret_cast<uint16_t*>(buffer);
    if (out == nullptr || width_ <= 0 || height_ <= 0) return 1;
    const TSimulationValues sky = sky_.Snapshot();
    // The highest row goes out first. The buffer needs room for width_ * height_ 16-bit words.
    for (int32_t n = height_ - 1; n >= 0; --n) {
        for (int32_t j = 0; j < width_; ++j) {
            const int32_t x = j + x0_, y = n + y0_;
            const double hot = !dark_ || params_.darkHotPixels ? HotPixel(x, y) : 0;
            const double value = (dark_ ? DarkValue() : LightValue(x, y, f_, sky.dx, sky.dy, sky.sharpness)) + hot;
            *out++ = static_cast<uint16_t>(std::clamp(value, 0.0, 65535.0));
        }
    }
    return 1;
}

int32_t TSimulator::ExposeAndRead(int32_t ms, intptr_t buffer) {
    sky_.AddSkyOffset(static_cast<float>(SimulatorRandom(5) - 2) / 7.0f, SimulatorDriftY());
    // Blocks the caller for the whole exposure and leaves exposing_ alone, so Exposing does not
    // report it.
    CameraSleepMs(ms);
    StartDownload();
    return ReadImage(buffer);
}

intptr_t TSimulator::Statistics() {
    std::lock_guard lock(statusMutex_);
    status_ = "T: " + FormatFixedWidth(temperature_ / 1000.0, 1, 3) + params_.degreeSign + "  80%";
    temperature_ += SimulatorRandom(50) - 25;
    // The address points into status_, so the caller must be done with the text before the next
    // call rewrites it.
    return reinterpret_cast<intptr_t>(status_.c_str());
}

int32_t TSimulator::Family() const { return sky_.Snapshot().family; }

// Moves the origin by one binned pixel without limits; the pixel formulas accept coordinates off
// the chip.
int32_t TSimulator::MoveFrame(int32_t direction) {
    switch (direction) {
        case 1: ++y0_; break;
        case 2: --y0_; break;
        case 3: --x0_; break;
        case 4: ++x0_; break;
        default: break;
    }
    return 1;
}
