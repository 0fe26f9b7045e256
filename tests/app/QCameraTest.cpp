// The camera window's camera object: connection, the exposure states its worker moves through,
// the download into an image and the queued reads, over the simulator and a recording driver.
#include "app/camera/uQCamera.h"
#include "plugin/camera/uSimulState.h"
#include "tests/app/CameraDrivers.h"
#include "tests/app/CameraTestClock.h"
#include "tests/core/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

struct QCameraTest : ::testing::Test {
    void SetUp() override {
        CameraDriverSync = true;
        previousRandom = SetSimulatorRandom([](int32_t n) { return n / 2; });
    }
    void TearDown() override { SetSimulatorRandom(previousRandom); }

    // The recording driver as "d_newer.so" of the program folder, its calls forgotten.
    void* Recorder(int32_t startAnswer, int32_t exposing) {
        void* library = InstallWindowDriver("d_newer", home.program, "d_newer.so");
        ResetDriver(library, startAnswer, exposing);
        return library;
    }

    TTempHome home;
    TCameraTestClock clock;
    TSimulatorRandom previousRandom;
};

TEST_F(QCameraTest, ASimulatorExposureGoesThroughItsStatesIntoAnImage) {
    TQCamera camera;
    ASSERT_TRUE(camera.Connect("d_simulator.so", 0, 0, 600));
    EXPECT_EQ(camera.DriverFileName(), "d_simulator.so");
    camera.ShowSetup(1);
    ASSERT_TRUE(camera.CheckConnected());
    std::vector<int> states;
    int64_t downloadAt = 0;
    bool refusedWhileEnded = false;
    clock.OnSleep([&](int64_t ms, int64_t now) {
        if (states.empty() || states.back() != camera.State()) states.push_back(camera.State());
        if (ms == 1294) {
            downloadAt = now;
            refusedWhileEnded = !camera.StartExposure(true, 1);
        }
    });
    const int64_t before = clock.Now();
    ASSERT_TRUE(camera.StartExposure(true, 1));
    EXPECT_EQ(camera.State(), csExposing);
    EXPECT_FALSE(camera.StartExposure(true, 1));
    ASSERT_TRUE(TCameraTestClock::WaitFor([&] { return camera.State() == csReady; }));
    clock.OnSleep(nullptr);
    // The worker may turn ready after the last sleep that noted a state; the hook no longer runs.
    if (states.empty() || states.back() != camera.State()) states.push_back(camera.State());
    // The simulator ends 100 ms after the exposure; the worker asks every 100 ms.
    EXPECT_GE(downloadAt, before + 1100);
    EXPECT_LE(downloadAt, camera.StartTime() + 1100 + 110);
    EXPECT_TRUE(refusedWhileEnded);
    states.erase(std::remove(states.begin(), states.end(), csIdle), states.end());
    EXPECT_EQ(states, (std::vector<int>{csExposing, csEnded, csReady}));
    std::unique_ptr<TQImage> image = camera.TakeImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 448);
    EXPECT_EQ(image->GetHeight(), 320);
    EXPECT_EQ(camera.State(), csIdle);
    EXPECT_EQ(camera.TakeImage(), nullptr);
}

TEST_F(QCameraTest, TheExpectedEndCountsFromBeforeTheStartWhenTheDriverIsNotYetExposing) {
    struct TCase {
        float seconds;
        int32_t exposing;
        int64_t end;  // after the moment before the call
    };
    void* library = Recorder(1, 0);
    TQCamera camera;
    ASSERT_TRUE(camera.Connect("d_newer.so", 0, 0, 600));
    // Without the worker nothing moves the clock, and the start does not wait for an empty queue.
    camera.StopWorker();
    for (const TCase c : {TCase{2, 0, 250 + 2000}, TCase{2, 1, 2000}, TCase{3, 0, 3000}}) {
        ResetDriver(library, 1, c.exposing);
        camera.TakeImage();
        const int64_t before = clock.Now();
        ASSERT_TRUE(camera.StartExposure(true, c.seconds));
        EXPECT_EQ(camera.ExpectedEnd(), static_cast<double>(before + c.end)) << c.seconds << c.exposing;
        camera.StopWorker();
        ResetDriver(library, 1, 0);
        camera.StartWorker();
        ASSERT_TRUE(TCameraTestClock::WaitFor([&] { return camera.State() == csReady; }));
        camera.StopWorker();
    }
    ::dlclose(library);
}

TEST_F(QCameraTest, TheDownloadReadsTheFrameAtItsBinningAndARefusedStartStaysIdle) {
    void* library = Recorder(0, 0);
    TQCamera camera;
    ASSERT_TRUE(camera.Connect("d_newer.so", 0, 0, 600));
    camera.SetFrame(25000, 25000, 0, 50000, 50000);
    camera.SetBinning(1, 0);
    EXPECT_FALSE(camera.StartExposure(false, 0.5f));
    EXPECT_EQ(camera.State(), csIdle);
    ResetDriver(library, 1, 0);
    ASSERT_TRUE(camera.StartExposure(false, 0.5f));
    ASSERT_TRUE(TCameraTestClock::WaitFor([&] { return camera.State() == csReady; }));
    std::unique_ptr<TQImage> image = camera.TakeImage();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetWidth(), 4);
    ASSERT_EQ(image->GetHeight(), 3);
    EXPECT_EQ(image->Plane1().Data()[0], 1.0f);
    EXPECT_EQ(image->Plane1().Data()[11], 12.0f);
    const std::string log = DriverLog(library);
    EXPECT_EQ(log.substr(0, log.find(" d_IsExposing")), "d_Subframe:25000,25000,50000,50000,1 d_StartExposure:500,0");
    EXPECT_NE(log.find("d_StartDownload d_ReadImage d_EndDownload"), std::string::npos);
    camera.Disconnect();
    ::dlclose(library);
}

TEST_F(QCameraTest, TakeImageWhileExposingGivesNoneAndKeepsTheState) {
    void* library = Recorder(1, 1);
    TQCamera camera;
    ASSERT_TRUE(camera.Connect("d_newer.so", 0, 0, 600));
    ASSERT_TRUE(camera.StartExposure(true, 5));
    EXPECT_EQ(camera.TakeImage(), nullptr);
    EXPECT_EQ(camera.State(), csExposing);
    EXPECT_TRUE(camera.IsBusy());
    camera.Disconnect();
    ::dlclose(library);
}

TEST_F(QCameraTest, TemperatureReadsAreQueuedOnceWhileTheWorkerIsBusy) {
    void* library = Recorder(1, 0);
    TQCamera camera;
    ASSERT_TRUE(camera.Connect("d_newer.so", 0, 0, 600));
    HoldDriverTemperature(library, true);
    EXPECT_EQ(camera.Temperature(), 0.0f);
    ASSERT_TRUE(TCameraTestClock::WaitFor([&] { return DriverLog(library).find("d_GetTemperature") != std::string::npos; }));
    EXPECT_EQ(camera.Temperature(), 0.0f);
    EXPECT_EQ(camera.QueuedCount(), 1);
    HoldDriverTemperature(library, false);
    camera.WaitIdle();
    EXPECT_EQ(camera.Temperature(), -7.25f);
    camera.WaitIdle();
    camera.Disconnect();
    ::dlclose(library);
}

TEST_F(QCameraTest, AnIdleWorkerSleepsUntilThereIsWork) {
    TQCamera camera;
    ASSERT_TRUE(camera.Connect("d_simulator.so", 0, 0, 600));
    camera.Temperature();
    camera.WaitIdle();
    const int64_t idle = clock.Now();
    // Real time passes; a worker that looked every few milliseconds would move the camera clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(clock.Now(), idle);
    // Work queued now is still done.
    camera.Temperature();
    camera.WaitIdle();
    EXPECT_EQ(camera.QueuedCount(), 0);
    EXPECT_EQ(clock.Now(), idle);
    camera.Disconnect();
}

TEST_F(QCameraTest, AnUnknownDriverDoesNotConnect) {
    TQCamera camera;
    EXPECT_FALSE(camera.Connect("d_missing.so", 0, 0, 600));
    EXPECT_EQ(camera.DriverFileName(), "<none>");
    EXPECT_FALSE(camera.IsBound());
    EXPECT_FALSE(camera.CheckConnected());
    EXPECT_FALSE(camera.StartExposure(true, 1));
    camera.Temperature();
    camera.WaitIdle();  // no worker: it does not wait for the read
}

TEST(CInstructionQueueTest, HoldsNinetyNineAndDropsAnUnforcedRepeat) {
    TCInstructionQueue queue;
    EXPECT_TRUE(queue.Push(MakeInstruction(ciReadTemperature), false));
    EXPECT_FALSE(queue.Push(MakeInstruction(ciReadTemperature), false));
    EXPECT_TRUE(queue.Push(MakeInstruction(ciReadStatus), false));
    TCInstruction forced = MakeInstruction(ciReadTemperature);
    forced[1] = 7;
    while (queue.Count() < TCInstructionQueue::Capacity) ASSERT_TRUE(queue.Push(forced, true));
    EXPECT_FALSE(queue.Push(forced, true));
    TCInstruction first;
    ASSERT_TRUE(queue.Peek(first));
    EXPECT_EQ(first[0], ciReadTemperature);
    EXPECT_EQ(first[1], 0);
    queue.Pop();
    ASSERT_TRUE(queue.Peek(first));
    EXPECT_EQ(first[0], ciReadStatus);
    EXPECT_EQ(queue.Count(), 98);
    queue.Clear();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.Peek(first));
    EXPECT_EQ(first[0], 0);
}

}  // namespace
