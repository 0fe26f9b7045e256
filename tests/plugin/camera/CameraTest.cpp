#include "plugin/camera/uCamera.h"
#include "plugin/camera/uCameraClock.h"
#include "plugin/camera/uSimulState.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// One driver library opened by absolute path; the test keeps its own reference for the probes,
// the camera's reference is the one Disconnect frees.
class TDriverLibrary {
public:
    explicit TDriverLibrary(const std::string& name)
        : path_(std::string(VELMORIX_CAMERA_DRIVERS) + "/" + name + ".so"), probe_(::dlopen(path_.c_str(), RTLD_NOW)) {}
    ~TDriverLibrary() {
        if (probe_ != nullptr) ::dlclose(probe_);
    }
    TDriverLibrary(const TDriverLibrary&) = delete;
    TDriverLibrary& operator=(const TDriverLibrary&) = delete;

    // A new reference for a camera to bind.
    void* Open() const { return ::dlopen(path_.c_str(), RTLD_NOW); }
    template <typename T>
    T Probe(const char* name) const {
        return reinterpret_cast<T>(::dlsym(probe_, name));
    }

private:
    std::string path_;
    void* probe_;
};

// The recording driver's log and controls.
class TRecorder : public TDriverLibrary {
public:
    TRecorder() : TDriverLibrary("d_record") { Reset(1, 0); }
    void Reset(int32_t startAnswer, int32_t colour) const { Probe<void (*)(int32_t, int32_t)>("record_reset")(startAnswer, colour); }
    std::string Log() const { return reinterpret_cast<const char*>(Probe<intptr_t (*)()>("record_log")()); }
    int32_t MaxActive() const { return Probe<int32_t (*)()>("record_max_active")(); }
    int32_t Marker(int i) const { return Probe<int32_t (*)(int32_t)>("record_marker")(i); }
};

struct TSyncScope {
    TSyncScope() { CameraSyncOn = true; }
    ~TSyncScope() { CameraSyncOn = false; }
};

// A camera bound to the recording driver and connected.
class RecordedCamera : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(camera.BindDriver(recorder.Open()));
        camera.Connect(0, 600);
    }
    TRecorder recorder;
    TCamera camera{0};
};

TEST(CameraBinding, OlderFamilyNeedsEveryRequiredEntryAndOneFamilyEntry) {
    struct TCase {
        const char* driver;
        bool binds;
        int32_t family;
        bool readImageBound, selfGuideRowsBound;
    };
    const TCase cases[] = {
        {"d_rows", true, 5, true, true},           // ccd_getinfo wins over ccd_getfamily
        {"d_rowsfamily", true, 3, true, true},     // ccd_getfamily alone will do
        {"d_rowsnofamily", false, 0, true, true},  // neither: refused, the earlier slots filled
        {"d_rowsnoread", false, 0, false, false},  // refused at ccd_readimage
    };
    for (const TCase& c : cases) {
        TDriverLibrary library(c.driver);
        TCamera camera(0);
        void* handle = library.Open();
        ASSERT_NE(handle, nullptr) << c.driver;
        EXPECT_EQ(camera.BindDriver(handle), c.binds) << c.driver;
        const TCameraEntries& e = camera.Entries();
        EXPECT_FALSE(camera.IsNewFamily()) << c.driver;
        EXPECT_NE(e.EndDownload, nullptr) << c.driver;
        EXPECT_EQ(e.ReadImage != nullptr, c.readImageBound) << c.driver;
        EXPECT_EQ(e.SetSelfGuideRows != nullptr, c.selfGuideRowsBound) << c.driver;
        EXPECT_EQ(camera.Library(), c.binds ? handle : nullptr) << c.driver;
        if (c.binds) {
            EXPECT_EQ(camera.Family(), c.family) << c.driver;
            EXPECT_NE(e.GuiVersion, nullptr);
            EXPECT_EQ(e.SetOption, nullptr);
        } else {
            EXPECT_EQ(e.GetFamily, nullptr) << c.driver;
            EXPECT_EQ(e.GuiVersion, nullptr) << c.driver;
        }
        ::dlclose(handle);
    }
}

TEST(CameraBinding, ConnectTellsTheRoleAndVersionAndOlderOperationsReachTheirEntries) {
    TDriverLibrary library("d_rows");
    auto probe = library.Probe<int32_t (*)(int32_t)>("rows_probe");
    TCamera camera(1);
    ASSERT_TRUE(camera.BindDriver(library.Open()));
    EXPECT_EQ(camera.Connect(0, 600), 1);
    EXPECT_EQ(probe(0), 600);
    EXPECT_EQ(probe(1), 1);
    EXPECT_TRUE(camera.IsConnected());
    EXPECT_EQ(camera.GetName(), "Rows camera");

    camera.SetSubframe(10, 20, 30, 40, 1, 1);
    EXPECT_EQ(probe(2), -10);  // the guide window entry
    camera.SetFullFrame(2, 0);
    EXPECT_EQ(probe(2), 0);
    EXPECT_EQ(probe(4), 100000);
    EXPECT_EQ(probe(6), 2);
    EXPECT_TRUE(camera.MoveFrame(1, 0, 0, 0));
    EXPECT_FALSE(camera.MoveFrame(0, 0, 0, 0));
    EXPECT_EQ(camera.TelescopeCommand(3, 4), 34);
    EXPECT_EQ(camera.FilterWheelCommand(2, 5), 205);
    EXPECT_EQ(camera.ExtCommand(5, "x"), 0);
    EXPECT_EQ(camera.Expose(1, nullptr, 1.0f, 8, 6), 7);
    EXPECT_EQ(camera.ExposeGuide(1, nullptr, 1.0f, 8, 6), 9);

    // Family 5: the modes from ccd_getmodes, a guide chip without 3 x 3.
    TBinningData data;
    camera.GetBinningData(data);
    EXPECT_EQ(data.modeCount, 2);
    EXPECT_EQ(data.modeNames[1], "Fast");
    EXPECT_EQ(data.focusModeCount, 2);
    EXPECT_EQ(data.guideCount, 2);
    EXPECT_EQ(data.guideNames[1], "2 x 2");
    EXPECT_EQ(camera.BinningHint(9), "hint 1");
    EXPECT_TRUE(camera.HasGuideChip());
    EXPECT_TRUE(camera.HasNo3x3GuideBinning());
    EXPECT_FALSE(camera.IsColor());
    EXPECT_TRUE(camera.HasCameraMode());
    camera.Disconnect();
    EXPECT_EQ(camera.Library(), nullptr);
}

TEST(CameraBinding, RowReadingFillsTheBufferFromItsLastRowUp) {
    TDriverLibrary library("d_rows");
    TCamera camera(0);
    ASSERT_TRUE(camera.BindDriver(library.Open()));
    camera.Connect(0, 600);
    std::vector<uint16_t> buffer(8 * 6, 0);
    ASSERT_TRUE(camera.ReadImageRows(8, 6, buffer.data()));
    for (int row = 0; row < 6; ++row)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(buffer[row * 8 + x], 6 - row) << row;
    camera.Disconnect();
}

TEST(CameraBinding, NewerFamilyUsesOneSubframeEntryAndColourForItsFamily) {
    TRecorder recorder;
    for (const int32_t colour : {0, 1}) {
        recorder.Reset(1, colour);
        TCamera camera(0);
        void* handle = recorder.Open();
        ASSERT_TRUE(camera.BindDriver(handle));
        EXPECT_TRUE(camera.IsNewFamily());
        EXPECT_EQ(camera.Library(), handle);
        EXPECT_EQ(camera.Connect(0, 600), 3);
        camera.SetSubframe(1, 2, 3, 4, 1, 1);
        EXPECT_TRUE(camera.MoveFrame(-1, 1, 0, 0));
        EXPECT_EQ(recorder.Log(), "init sub:1,2,3,4,1 move:3 move:1 ");
        TBinningData data;
        camera.GetBinningData(data);
        EXPECT_EQ(camera.Family(), colour ? 4 : 0);
        EXPECT_EQ(camera.IsColor(), colour == 1);
        EXPECT_EQ(data.guideCount, 0);
        EXPECT_EQ(data.modeCount, 1);
        EXPECT_EQ(camera.BinningHint(0), "1x1");
        camera.Disconnect();
    }
}

TEST_F(RecordedCamera, ExposureWithBackgroundOffReturnsAfterTheFrameIsRead) {
    recorder.Reset(1, 0);
    std::vector<uint16_t> buffer(8, 0);
    camera.RequestExposure(1, buffer.data(), 0.01f, 4, 2);
    EXPECT_EQ(recorder.Log(), "start:10,1 poll poll poll download read enddownload ");
    EXPECT_EQ(buffer[7], 107);
    EXPECT_EQ(camera.State(), 3);
    const int32_t marker[] = {4, 2, 0xDEAD, 0xBEEF};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(recorder.Marker(i), marker[i]);
    // A whole-frame read on its own gets the marker too.
    std::vector<uint16_t> again(8, 0);
    ASSERT_TRUE(camera.ReadImageRows(4, 2, again.data()));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(recorder.Marker(i), marker[i]);
    EXPECT_EQ(again[0], 100);

    // A refused start leaves the buffer alone.
    recorder.Reset(0, 0);
    std::vector<uint16_t> untouched(8, 1);
    EXPECT_EQ(camera.Expose(0, untouched.data(), 2.0f, 4, 2), 0);
    EXPECT_EQ(untouched, std::vector<uint16_t>(8, 1));
    EXPECT_EQ(recorder.Log(), "start:2000,0 ");
    camera.Disconnect();
}

TEST_F(RecordedCamera, BackgroundInstructionsRunInOrderOnTheWorkerAndRepeatsAreDropped) {
    camera.SetBackgroundMode(true);
    recorder.Reset(1, 0);
    {
        // Holding the instruction lock keeps the worker at its first instruction.
        TSyncScope sync;
        std::unique_lock hold(CameraLock);
        camera.RequestSetTemperature(-10.0f, 1.4f);
        camera.RequestTemperature();
        camera.RequestTemperature();
        camera.RequestInfo();
        camera.RequestSetTemperature(-12.5f, 0);
        EXPECT_EQ(camera.QueuedCount(), 4);
        EXPECT_EQ(recorder.Log(), "");
    }
    camera.WaitIdle();
    EXPECT_EQ(recorder.Log(), "set:-10000,1 temp info set:-12500,0 ");
    EXPECT_FLOAT_EQ(camera.Temperature(), -7.25f);
    EXPECT_EQ(camera.InfoText(), "recording");

    // With background off the caller runs them before the request returns.
    camera.SetBackgroundMode(false);
    recorder.Reset(1, 0);
    camera.RequestExposingPoll();
    EXPECT_EQ(recorder.Log(), "poll ");
    camera.Disconnect();
}

TEST(CameraQueue, HoldsAtMost99Instructions) {
    std::atomic<int> beeps{0};
    SetCameraBeepHook([&] { ++beeps; });
    TCamera camera(0);
    ASSERT_TRUE(camera.BindCameraSimulator());
    camera.Connect(0, 600);
    camera.SetBackgroundMode(true);
    {
        TSyncScope sync;
        std::unique_lock hold(CameraLock);
        for (int i = 0; i < 100; ++i) camera.Enqueue(TCameraInstruction{}, true);
        EXPECT_EQ(camera.QueuedCount(), 99);
    }
    camera.WaitIdle();
    EXPECT_EQ(beeps, 99);
    SetCameraBeepHook(nullptr);
}

// The cameras' clock, whose sleeps pass at once.
class TInstantClock {
public:
    TInstantClock() : previous_(SetCameraClock({[this] { return now_; }, [this](int64_t ms) { now_ += ms; }})) {}
    ~TInstantClock() { SetCameraClock(previous_); }
    double Now() const { return now_; }

private:
    double now_ = 0;
    TCameraClock previous_;
};

TEST(CameraQueue, WaitIdleReturnsWhenNoWorkerWillEmptyTheQueue) {
    TCamera camera(0);
    ASSERT_TRUE(camera.BindCameraSimulator());
    // Switched on before the first Connect: no worker runs yet.
    camera.SetBackgroundMode(true);
    camera.RequestTemperature();
    camera.WaitIdle();
    EXPECT_EQ(camera.QueuedCount(), 1);
}

TEST(CameraQueue, WaitIdleGivesUpOnAnInstructionThatDoesNotEnd) {
    TCamera camera(0);
    ASSERT_TRUE(camera.BindCameraSimulator());
    camera.Connect(0, 600);
    camera.SetBackgroundMode(true);
    {
        TInstantClock clock;
        TSyncScope sync;
        std::unique_lock hold(CameraLock);
        camera.RequestTemperature();
        camera.WaitIdle();
        EXPECT_EQ(camera.QueuedCount(), 1);
        EXPECT_GE(clock.Now(), 30000);
        EXPECT_LT(clock.Now(), 31000);
    }
    camera.SetBackgroundMode(false);
    EXPECT_EQ(camera.QueuedCount(), 0);
}

TEST(CameraQueue, SyncKeepsInstructionsOfTwoCamerasApart) {
    TRecorder recorder;
    TCamera first(0), second(1);
    ASSERT_TRUE(first.BindDriver(recorder.Open()));
    ASSERT_TRUE(second.BindDriver(recorder.Open()));
    for (TCamera* camera : {&first, &second}) {
        camera->Connect(0, 600);
        camera->SetBackgroundMode(true);
    }
    TSyncScope sync;
    recorder.Reset(1, 0);
    for (int i = 0; i < 4; ++i) {
        first.RequestSetTemperature(static_cast<float>(i), 0);
        second.RequestSetTemperature(static_cast<float>(i), 0);
    }
    first.WaitIdle();
    second.WaitIdle();
    EXPECT_EQ(recorder.MaxActive(), 1);
    first.Disconnect();
    second.Disconnect();
}

TEST_F(RecordedCamera, DisconnectWaitsForTheQueueThenFinalises) {
    camera.SetDriverFileName("d_record.so");
    camera.SetBackgroundMode(true);
    recorder.Reset(1, 0);
    camera.RequestSetTemperature(1, 0);
    camera.RequestSetTemperature(2, 0);
    camera.Disconnect();
    EXPECT_EQ(recorder.Log(), "set:1000,0 set:2000,0 finalize ");
    EXPECT_EQ(camera.Entries().Finalize, nullptr);
    EXPECT_EQ(camera.Library(), nullptr);
    EXPECT_EQ(camera.DriverFileName(), "");
    EXPECT_FALSE(camera.BackgroundMode());
    // The unloaded library's entries are gone: a later call answers nothing instead of jumping.
    EXPECT_FALSE(camera.IsBound());
    EXPECT_EQ(camera.FilterWheelCommand(0, 0), 0);
}

TEST(CameraBinding, DriversThatAnswerNothingNeverCrash) {
    TCamera none(0);
    EXPECT_FALSE(none.BindDriver(nullptr));
    EXPECT_EQ(none.Connect(0, 600), 0);
    EXPECT_FALSE(none.IsConnected());

    TDriverLibrary library("g_zero");
    TCamera camera(1);
    ASSERT_TRUE(camera.BindDriver(library.Open()));
    EXPECT_EQ(camera.Connect(0, 600), 0);
    EXPECT_FALSE(camera.IsConnected());
    EXPECT_EQ(camera.GetName(), "");
    TBinningData data;
    camera.GetBinningData(data);
    EXPECT_EQ(data.modeCount, 0);
    EXPECT_EQ(data.focusModeCount, 3);
    camera.RequestInfo();
    camera.RequestTemperature();
    EXPECT_EQ(camera.InfoText(), "");
    std::vector<uint16_t> buffer(4, 9);
    camera.RequestExposure(1, buffer.data(), 0, 0, 0);
    EXPECT_EQ(buffer, std::vector<uint16_t>(4, 9));
    EXPECT_EQ(camera.SetOption("a", "b"), 0);
    EXPECT_EQ(camera.Family(), 0);
    camera.Disconnect();
}

TEST(CameraModule, TheTwoCamerasExposeTheSimulatedSky) {
    ASSERT_NE(ImagingCamera, nullptr);
    ASSERT_NE(GuideCamera, nullptr);
    EXPECT_EQ(ImagingCamera->Role(), 0);
    EXPECT_EQ(GuideCamera->Role(), 1);
    ASSERT_TRUE(ImagingCamera->BindCameraSimulator());
    EXPECT_EQ(ImagingCamera->Connect(0, 600), 1);
    ImagingCamera->ShowSetup(1);
    EXPECT_TRUE(ImagingCamera->IsConnected());
    EXPECT_EQ(ImagingCamera->Library(), nullptr);
    // x0 67, y0 80, 22 x 16: the hot pixel (73, 94) is at column 6 of the second buffer row.
    ImagingCamera->SetSubframe(15000, 25000, 5000, 5000, 0, 0);
    const int32_t w = ImagingCamera->GetWidth(0), h = ImagingCamera->GetHeight(0);
    ASSERT_EQ(w, 22);
    ASSERT_EQ(h, 16);
    std::vector<uint16_t> buffer(static_cast<size_t>(w) * h, 0);
    const TSimulatorRandom previous = SetSimulatorRandom([](int32_t n) { return n / 2; });
    ImagingCamera->RequestExposure(1, buffer.data(), 0, w, h);
    EXPECT_NEAR(buffer[1 * w + 6] - buffer[1 * w + 5], 14000, 3);
    SetSimulatorRandom(previous);
    EXPECT_EQ(ImagingCamera->State(), 3);
    ImagingCamera->Disconnect();
}

}  // namespace
