/*
 * Runs one camera through its bound interface, with a worker thread beside the caller's thread.
 * StartExposure sets csExposing, the worker moves on to csEnded when the driver has finished,
 * downloads the frame and sets csReady, and TakeImage hands the image out and returns to csIdle.
 * Temperature reads go through the queue, so the caller gets the last value at once. Separate
 * mutexes guard the driver, the image, the values and the waiting. Connect binds the interface
 * before it starts the worker, and Disconnect stops the worker before it lets the interface go.
 */
#include "app/camera/uQCamera.h"

#include "core/LibFolders.h"
#include "core/LibNumeric.h"
#include "plugin/camera/uCameraClock.h"

#include "core/LibLog.h"
#include "core/LibSharedLibrary.h"

#include <algorithm>

std::atomic<bool> CameraDriverSync{false};

namespace {

int FrameIndex(int index) { return std::clamp(index, 0, 1); }

}  // namespace

TQCamera::~TQCamera() {
    StopWorker();
    Disconnect();
}

std::unique_lock<std::mutex> TQCamera::DriverLock() {
    // While the flag is off the returned lock owns no mutex, so callers hold it the same way in
    // both cases. The mutex is not recursive: a method holding it must not call another that takes
    // it.
    return CameraDriverSync ? std::unique_lock(driverMutex_) : std::unique_lock<std::mutex>();
}

bool TQCamera::Connect(const std::string& driverFile, intptr_t hostWindow, uint8_t role, int32_t guiVersion) {
    // A camera is connected once: whatever it held goes first.
    if (running_ || interface_.IsBound()) Disconnect();
    // Binding is not yet a connection: the flag turns true in CheckConnected, once the driver
    // itself says so.
    connected_ = false;
    bool bound = false;
    if (driverFile == "d_simulator.so") {
        bound = interface_.BindCameraSimulator();
    } else if (driverFile == "g_simulator.so") {
        bound = interface_.BindGuiderSimulator();
    } else {
        std::string error;
        void* library = OpenSharedLibrary(ProgramFolder() + driverFile, error);
        bound = library != nullptr && interface_.BindLibrary(library);
        if (library == nullptr) LogWarning(TLogCategory::Camera, error);
    }
    if (!bound) return false;
    interface_.Connect(hostWindow, guiVersion, role);
    driverFileName_ = driverFile;
    StartWorker();
    return true;
}

void TQCamera::Disconnect() {
    // The worker may be inside a driver call, so it is joined before the interface disconnects.
    StopWorker();
    interface_.Disconnect();
    connected_ = false;
}

bool TQCamera::CheckConnected() {
    const auto lock = DriverLock();
    connected_ = interface_.IsConnected();
    return connected_;
}

void TQCamera::ShowSetup(int32_t flag) {
    const auto lock = DriverLock();
    interface_.ShowSetup(flag);
}

std::string TQCamera::GetName() {
    const auto lock = DriverLock();
    return interface_.GetName();
}

void TQCamera::GetBinningData(TBinningData& data) {
    const auto lock = DriverLock();
    interface_.GetBinningData(data);
}

bool TQCamera::HasGuideChip() {
    const auto lock = DriverLock();
    return interface_.HasGuideChip();
}

// Replaces the area and leaves the binning of that frame as it was.
void TQCamera::SetFrame(int32_t x, int32_t y, int index, int32_t width, int32_t height) {
    TChipArea& f = frames_[FrameIndex(index)];
    f.x = x;
    f.y = y;
    f.width = width;
    f.height = height;
}

void TQCamera::SetFullFrame(int index) { SetFrame(0, 0, index, 100000, 100000); }

void TQCamera::SetBinning(int32_t binning, int index) { frames_[FrameIndex(index)].binning = binning; }

TChipArea TQCamera::Frame(int index) const { return frames_[FrameIndex(index)]; }

float TQCamera::Temperature() {
    float value = 0;
    {
        std::lock_guard lock(valueMutex_);
        value = temperature_;
    }
    // The value returned is from before this read, 0 until a first read is done; the new one shows
    // in a later call.
    queue_.Push(MakeInstruction(ciReadTemperature), false);
    Wake();
    return value;
}

std::string TQCamera::StatusText() const {
    std::lock_guard lock(valueMutex_);
    return status_;
}

void TQCamera::WaitIdle() const {
    // Without a worker nothing would empty the queue.
    std::unique_lock lock(wakeMutex_);
    wake_.wait(lock, [this] { return !running_ || queue_.IsEmpty(); });
}

void TQCamera::Wake() const {
    // Taken between the change and the notice, so a waiter that saw the old state hears of the new.
    { std::lock_guard lock(wakeMutex_); }
    wake_.notify_all();
}

bool TQCamera::StartExposure(bool light, float seconds) {
    if (IsBusy()) return false;
    // Waits before taking the driver lock: the worker needs that lock to empty the queue, so
    // holding it here would block both.
    WaitIdle();
    const auto lock = DriverLock();
    const TChipArea& f = frames_[0];
    interface_.SetSubframe(f.x, f.y, f.width, f.height, f.binning, false);
    exposureBinning_ = f.binning;
    // The start normally counts from the driver's return. For a short exposure not yet running it
    // is set to 250 ms after the call began: 2 s begun at 1000 ms gives a start of 1250 and an
    // expected end of 3250.
    const double t0 = CameraTimeMs();
    const bool ok = interface_.StartExposure(light, seconds);
    double start = CameraTimeMs();
    // A driver that is not yet exposing has lost a little time in its start.
    if (!interface_.IsExposing() && seconds < 3) start = t0 + 250;
    startTime_ = start;
    expectedEnd_ = start + seconds * 1000.0;
    // Set after the times, because the worker reads the expected end as soon as it sees this
    // state. A refused start leaves the state alone.
    if (ok) state_ = csExposing;
    Wake();
    return ok;
}

std::unique_ptr<TQImage> TQCamera::TakeImage() {
    std::lock_guard lock(imageMutex_);
    std::unique_ptr<TQImage> image = std::move(image_);
    int ready = csReady;
    // Leaves any state but csReady untouched, so a call during an exposure does not stop the
    // worker from watching it.
    state_.compare_exchange_strong(ready, csIdle);
    return image;
}

void TQCamera::StartWorker() {
    // Assigning to a std::thread that is still joinable would end the program, so an old worker is
    // joined first.
    StopWorker();
    queue_.Clear();
    stop_ = false;
    // Set before the thread exists, so a WaitIdle called right after the start does not take the
    // worker for absent.
    running_ = true;
    worker_ = std::thread([this] { WorkerLoop(); });
}

void TQCamera::StopWorker() {
    if (!worker_.joinable()) return;
    // The flag is tested once per pass, so a download already begun is completed before the join
    // returns.
    stop_ = true;
    Wake();
    worker_.join();
    stop_ = false;
    running_ = false;
}

void TQCamera::WorkerLoop() {
    double last = CameraTimeMs();
    for (;;) {
        {
            std::unique_lock lock(wakeMutex_);
            // While an exposure runs the condition holds at once, and the loop polls instead of
            // blocking.
            wake_.wait(lock, [this] { return stop_ || state_ == csExposing || state_ == csEnded || !queue_.IsEmpty(); });
        }
        if (stop_) break;
        if (state_ == csExposing) {
            // The driver tells nobody when the exposure ends: it is asked between short sleeps.
            CameraSleepMs(10);
            const double now = CameraTimeMs();
            // Without a camera-mode entry the driver is asked on every pass near the end.
            const bool due = TimeReached(now, last + 100) ||
                             (!interface_.HasCameraMode() && TimeReached(now, expectedEnd_ - 1000));
            if (due) {
                const auto lock = DriverLock();
                if (!interface_.IsExposing()) state_ = csEnded;
                last = now;
            }
        }
        if (state_ == csEnded) {
            Download();
            // Reached even when the download made no image; TakeImage then returns none.
            state_ = csReady;
        }
        TCInstruction instruction;
        // One instruction a pass keeps the exposure watched between reads. It stays in the queue
        // while it runs, so an empty queue tells WaitIdle that the last read is finished too.
        if (queue_.Peek(instruction)) {
            Run(instruction);
            queue_.Pop();
            Wake();
        }
    }
    running_ = false;
    Wake();
}

void TQCamera::Run(const TCInstruction& instruction) {
    const auto lock = DriverLock();
    if (instruction[0] == ciReadTemperature) {
        const float value = interface_.Temperature();
        // Taken after the driver has answered, so a caller of Temperature does not wait for a slow
        // read.
        std::lock_guard values(valueMutex_);
        temperature_ = value;
    } else if (instruction[0] == ciReadStatus) {
        std::string text = interface_.InfoText();
        std::lock_guard values(valueMutex_);
        status_ = std::move(text);
    }
}

void TQCamera::Download() {
    const auto lock = DriverLock();
    interface_.EndExposure();
    interface_.StartDownload();
    // The size of the binning the frame was taken with: a driver may answer per binning.
    const int32_t binning = exposureBinning_;
    const int32_t width = interface_.GetWidth(binning), height = interface_.GetHeight(binning);
    {
        std::lock_guard images(imageMutex_);
        // The old frame goes before the new one is allocated, which saves memory and leaves no
        // stale image if this download fails.
        image_.reset();
    }
    if (width <= 0 || height <= 0) return;
    auto image = std::make_unique<TQImage>();
    image->SetImageSize(width, height, false);
    if (image->OutOfMemory) return;
    // The plane's own memory serves as the 16-bit buffer. EndDownload gets the raw samples, so the
    // conversion in place must come after it.
    auto* samples = reinterpret_cast<uint16_t*>(image->Plane1().Data());
    interface_.ReadImage(width, height, samples);
    interface_.EndDownload(samples);
    image->Plane1().ConvertUInt16(false);
    std::lock_guard images(imageMutex_);
    image_ = std::move(image);
}
