#pragma once
// One camera of the camera window: its driver or built-in simulator, single exposures, and a
// worker thread that watches the exposure, downloads the frame into a new image and runs the
// queued temperature and status reads.
#include "app/camera/uCInstructionQueue.h"
#include "app/camera/uCameraInterface.h"
#include "core/ImaColor.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// In 1/100000 of the chip.
struct TChipArea {
    int32_t x = 0, y = 0, width = 100000, height = 100000;
    int32_t binning = 0;
};

enum : int { csIdle = 0, csExposing = 1, csEnded = 2, csReady = 3 };

// Set by the window's first Setup click: from then on every driver call of a camera is made
// under that camera's driver lock.
extern std::atomic<bool> CameraDriverSync;

class TQCamera {
public:
    TQCamera() = default;
    ~TQCamera();
    TQCamera(const TQCamera&) = delete;
    TQCamera& operator=(const TQCamera&) = delete;

    // "d_simulator.so" and "g_simulator.so" bind the simulators; any other name is loaded from the
    // program folder. True when it bound; the worker then runs.
    bool Connect(const std::string& driverFile, intptr_t hostWindow, uint8_t role, int32_t guiVersion);
    void Disconnect();
    bool CheckConnected();
    bool Connected() const { return connected_; }
    void ShowSetup(int32_t flag);
    bool IsBound() const { return interface_.IsBound(); }
    std::string GetName();
    void GetBinningData(TBinningData& data);
    bool HasCameraMode() const { return interface_.HasCameraMode(); }
    bool HasGuideChip();
    const std::string& DriverFileName() const { return driverFileName_; }
    void SetDriverFileName(const std::string& name) { driverFileName_ = name; }

    // Frame 0 is the imaging window, 1 the guide window; other indexes are clamped.
    void SetFrame(int32_t x, int32_t y, int index, int32_t width, int32_t height);
    void SetFullFrame(int index);
    void SetBinning(int32_t binning, int index);
    TChipArea Frame(int index) const;

    // The last temperature read (degrees Celsius); a new read is queued.
    float Temperature();
    std::string StatusText() const;
    // Until the worker has emptied the queue; at once without a worker.
    void WaitIdle() const;
    int QueuedCount() const { return queue_.Count(); }
    bool IsBusy() const { return state_ == csExposing || state_ == csEnded; }
    int State() const { return state_; }
    double StartTime() const { return startTime_; }
    double ExpectedEnd() const { return expectedEnd_; }

    bool StartExposure(bool light, float seconds);
    // The downloaded image, owned by the caller; none before it is ready.
    std::unique_ptr<TQImage> TakeImage();

    void StartWorker();
    void StopWorker();

private:
    std::unique_lock<std::mutex> DriverLock();
    void WorkerLoop();
    void Download();
    void Run(const TCInstruction& instruction);
    // Tells the waiting worker and WaitIdle that the queue, the state or the stop flag changed.
    void Wake() const;

    TCameraInterface interface_;
    TCInstructionQueue queue_;
    mutable std::mutex valueMutex_;  // temperature and status text
    std::mutex driverMutex_;
    std::mutex imageMutex_;
    mutable std::mutex wakeMutex_;
    mutable std::condition_variable wake_;
    std::unique_ptr<TQImage> image_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> connected_{false};
    float temperature_ = 0;
    std::string status_ = " ";
    std::string driverFileName_ = "<none>";
    std::array<TChipArea, 2> frames_{};
    std::atomic<int> state_{csIdle};
    std::atomic<double> startTime_{0};
    std::atomic<double> expectedEnd_{0};
    std::atomic<int32_t> exposureBinning_{0};  // frame 0's binning when the exposure started
};
