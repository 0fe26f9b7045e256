#pragma once
// What the camera and guider simulators share: the chip and its frame, binning, exposure timing
// and the frame read. Each simulator supplies its chip size and its pixel values.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "plugin/camera/uCameraEntries.h"
#include "plugin/camera/uSimulState.h"

// What tells one program's simulator from the other's.
struct TSimulatorParams {
    std::string name;          // "<name> - Control panel", "<name> connected"
    std::string setupCaption;  // of the "connected" box
    std::string degreeSign;    // after the temperature of the status text
    int32_t endExtraMs = 0;    // added to the exposure's end
    int32_t downloadDivisor = 150;  // the download waits width * height / divisor + 100 ms
    bool darkHotPixels = true;      // the hot pixels show in dark frames too
};

class TSimulator {
public:
    TSimulator(TSimulationState& sky, const TSimulatorParams& params, int32_t chipWidth, int32_t chipHeight,
               int32_t binningCount);
    virtual ~TSimulator() = default;

    int32_t Initialize();
    int32_t Setup(int32_t silent);
    // "<name> - Control panel"
    intptr_t Title() const { return reinterpret_cast<intptr_t>(title_.c_str()); }
    intptr_t BinningName(int32_t index) const;
    int32_t Connected() const { return connected_ ? 1 : 0; }
    int32_t Subframe(int32_t x, int32_t y, int32_t w, int32_t h, int32_t bin);
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t BinningCount() const { return binningCount_; }
    int32_t StartExposure(int32_t ms, int32_t light);
    int32_t Exposing();
    int32_t Abort();
    int32_t StartDownload() const;
    int32_t ReadImage(intptr_t buffer);
    // The fast and guide exposures: a small drift, the wait, then download and read.
    int32_t ExposeAndRead(int32_t ms, intptr_t buffer);
    int32_t MoveFrame(int32_t direction);
    int32_t Family() const;
    // "T: -5.5  80%" with the degree sign of the parameters; the temperature wanders a little
    // after each read.
    intptr_t Statistics();
    int32_t Temperature() const { return temperature_; }
    void SetTemperature(int32_t value) { temperature_ = value; }

protected:
    // The value of binned chip pixel (x, y) at binning f, before the hot pixels.
    virtual double LightValue(int32_t x, int32_t y, int32_t f, float dx, float dy, float sharpness) const = 0;
    virtual double DarkValue() const = 0;
    virtual double HotPixel(int32_t x, int32_t y) const = 0;

private:
    TSimulationState& sky_;
    const TSimulatorParams params_;
    const int32_t chipWidth_, chipHeight_, binningCount_;
    const std::string title_;
    std::mutex statusMutex_;
    std::atomic<int32_t> temperature_{-5500};
    std::string status_;
    std::atomic<bool> connected_{false}, exposing_{false};
    double endTime_ = 0;
    bool dark_ = false;
    int32_t x0_ = 0, y0_ = 0, width_, height_, f_ = 1;
};

// The entries both simulators fill the same way, each bound to its one simulator object.
template <TSimulator& (*Sim)()>
struct TSimulatorEntries {
    static int32_t Initialize(intptr_t) { return Sim().Initialize(); }
    static int32_t Finalize() { return 1; }
    static int32_t Setup(int32_t silent) { return Sim().Setup(silent); }
    static int32_t Connected() { return Sim().Connected(); }
    static int32_t Subframe(int32_t x, int32_t y, int32_t w, int32_t h, int32_t bin) { return Sim().Subframe(x, y, w, h, bin); }
    static int32_t Width(int32_t) { return Sim().Width(); }
    static int32_t Height(int32_t) { return Sim().Height(); }
    static int32_t BinningCount() { return Sim().BinningCount(); }
    static intptr_t BinningName(int32_t index) { return Sim().BinningName(index); }
    static intptr_t Title() { return Sim().Title(); }
    static int32_t Start(int32_t ms, int32_t light) { return Sim().StartExposure(ms, light); }
    static int32_t Exposing() { return Sim().Exposing(); }
    static int32_t Abort() { return Sim().Abort(); }
    static int32_t StartDownload() { return Sim().StartDownload(); }
    static int32_t EndDownload(intptr_t) { return 1; }
    static int32_t ReadImage(intptr_t buffer) { return Sim().ReadImage(buffer); }
    static int32_t ExposeRead(int32_t ms, int32_t, intptr_t buffer) { return Sim().ExposeAndRead(ms, buffer); }
    static int32_t MoveFrame(int32_t direction) { return Sim().MoveFrame(direction); }
    static int32_t Color() { return 0; }
    static int32_t Family() { return Sim().Family(); }
    static int32_t CameraMode(int32_t) { return 1; }
    static intptr_t Statistics() { return Sim().Statistics(); }
    static int32_t Temperature() { return Sim().Temperature(); }
    static int32_t SetTemperature(int32_t value, int32_t) {
        Sim().SetTemperature(value);
        return 1;
    }

    static void Fill(TCameraEntries& e) {
        e.GetOk = Connected;
        e.StartDownload = StartDownload;
        e.StopExposure = Abort;
        e.Exposing = Exposing;
        e.BinningCount = BinningCount;
        e.GetFamily = Family;
        e.IsColor = Color;
        e.Finalize = Finalize;
        e.Initialize = Initialize;
        e.ShowDialog = Setup;
        e.GetWidth = Width;
        e.GetHeight = Height;
        e.MoveFrame = MoveFrame;
        e.CameraMode = CameraMode;
        e.GetTitle = Title;
        e.ReadImage = ReadImage;
        e.EndDownload = EndDownload;
        e.WindowMode = Subframe;
        e.GuideWindowMode = Subframe;
        e.BinningName = BinningName;
        e.StartExposure = Start;
        e.FastExposure = ExposeRead;
        e.GuideExposure = ExposeRead;
        e.GetTemperature = Temperature;
        e.GetStatistics = Statistics;
    }
};

// The vertical drift of one exposure, shared by both simulators.
float SimulatorDriftY();
