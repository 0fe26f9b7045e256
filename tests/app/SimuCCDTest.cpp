// The camera window's two simulators: the program's texts, timings and dark frames, each over
// its own sky.
#include "app/camera/uSimuCCD.h"
#include "core/LibUiHooks.h"
#include "plugin/camera/uSimul.h"
#include "plugin/camera/uSimulG.h"
#include "plugin/camera/uSimulState.h"
#include "tests/app/CameraTestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Copies the characters at once, so the result no longer depends on the simulator's buffer. The
// pointer must not be null and the text must end in a zero byte.
std::string Text(intptr_t p) { return reinterpret_cast<const char*>(p); }

struct SimuCCDTest : ::testing::Test {
    void SetUp() override {
        // Half the range on every call makes the frames repeatable, so tests can compare exact
        // pixel values.
        previous = SetSimulatorRandom([](int32_t n) { return n / 2; });
        // The entries reach simulators that outlive a test, so an exposure or window left by an
        // earlier one is cleared here. The oversized window ends up as the whole chip: 448 x 320
        // for the camera, 256 x 192 for the guider.
        for (const TCameraEntries* e : {&camera, &guider}) {
            e->Initialize(0);
            e->StopExposure();
            e->WindowMode(0, 0, 100000, 100000, 0);
        }
    }
    void TearDown() override { SetSimulatorRandom(previous); }

    // A zero-length exposure with 0 as second argument gives the dark. The buffer is sized from
    // the current window before ReadImage fills it. The checks are EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    static std::vector<uint16_t> Dark(const TCameraEntries& e) {
        EXPECT_EQ(e.StartExposure(0, 0), 1);
        std::vector<uint16_t> frame(static_cast<size_t>(e.GetWidth(0)) * e.GetHeight(0));
        EXPECT_EQ(e.ReadImage(reinterpret_cast<intptr_t>(frame.data())), 1);
        return frame;
    }

    TCameraTestClock clock;
    // Tests that set their own random ignore what it replaced, so TearDown still puts back the one
    // from before SetUp.
    TSimulatorRandom previous;
    const TCameraEntries camera = SimuCameraEntries();
    const TCameraEntries guider = SimuGuiderEntries();
};

TEST_F(SimuCCDTest, BothStartAtMinusFivePointFiveAndDriftWithEveryStatusRead) {
    SetSimulatorRandom([](int32_t) { return 0; });
    // Start values need fresh objects; the shared simulators may have drifted already, so they are
    // compared with their own first reading below.
    TSimuCCD freshCamera(NewCameraSimulator, SimuCameraParams());
    TSimuCCD freshGuider(NewGuiderSimulator, SimuGuiderParams());
    for (TSimuCCD* fresh : {&freshCamera, &freshGuider}) {
        // Temperatures are in thousandths of a degree: -5500 is shown as -5.5. With the random at
        // 0, each further round of readings is 25 lower.
        EXPECT_EQ(fresh->Simulator->Temperature(), -5500);
        EXPECT_EQ(Text(fresh->Simulator->Statistics()), "T: -5.5  80%");
        EXPECT_EQ(fresh->Simulator->Temperature(), -5525);
        fresh->Simulator->Statistics();
        EXPECT_EQ(fresh->Simulator->Temperature(), -5550);
    }
    // Through the entries: two reads in a row, two temperatures.
    const int32_t first = camera.GetTemperature();
    camera.GetStatistics();
    EXPECT_EQ(camera.GetTemperature(), first - 25);
    const int32_t guide = guider.GetTemperature();
    guider.GetStatistics();
    EXPECT_EQ(guider.GetTemperature(), guide - 25);
}

TEST_F(SimuCCDTest, NamesSetupTextsAndSlots) {
    std::vector<std::string> shown;
    const TMessageBoxHandler previousBoxes = SetMessageBoxHandler([&](const std::string& caption, const std::string& text, int) {
        shown.push_back(caption + "|" + text);
        return IDOK;
    });
    EXPECT_EQ(camera.ShowDialog(0), 1);
    EXPECT_EQ(guider.ShowDialog(0), 1);
    EXPECT_EQ(guider.ShowDialog(1), 1);
    // The handler refers to the local list, so it must be replaced before this test returns.
    SetMessageBoxHandler(previousBoxes);
    // Three calls leave two boxes: ShowDialog(1) succeeds without showing one.
    EXPECT_EQ(shown, (std::vector<std::string>{"Camera simulator|Camera Simulator connected",
                                               "Guider Simulator|Guider Simulator connected"}));
    EXPECT_EQ(camera.GetOk(), 1);
    EXPECT_EQ(Text(camera.GetTitle()), "Camera Simulator - Control panel");
    EXPECT_EQ(Text(guider.GetTitle()), "Guider Simulator - Control panel");
    EXPECT_EQ(camera.SetOption, nullptr);
    EXPECT_EQ(guider.SetOption, nullptr);
    EXPECT_NE(camera.SetTemperature, nullptr);
    // An empty slot is a null pointer, so a caller has to test it before calling.
    EXPECT_EQ(guider.SetTemperature, nullptr);
}

TEST_F(SimuCCDTest, TheCameraDarkKeepsItsHotPixelsTheGuiderDarkHasNone) {
    const std::vector<uint16_t> dark = Dark(camera);
    // Buffer rows run from the chip's top row down.
    EXPECT_EQ(dark[(319 - 94) * 448 + 73], 775 + 14000);
    EXPECT_EQ(dark[(319 - 191) * 448 + 417], 775 + 26000);
    EXPECT_EQ(std::count(dark.begin(), dark.end(), 775), 448 * 320 - 2);
    const std::vector<uint16_t> guide = Dark(guider);
    EXPECT_EQ(std::count(guide.begin(), guide.end(), 375), 256 * 192);
}

TEST_F(SimuCCDTest, ExposuresEndLaterOnTheCameraAndDownloadsWaitLonger) {
    struct TCase {
        const TCameraEntries* e;
        int32_t extraMs;
        int64_t downloadMs;
    };
    for (const TCase c : {TCase{&camera, 100, 1294}, TCase{&guider, 0, 509}}) {
        const int64_t start = clock.Now();
        ASSERT_EQ(c.e->StartExposure(1000, 1), 1);
        EXPECT_EQ(c.e->Exposing(), 1);
        // Sleeping moves the clock: just before the end, then onto it.
        CameraSleepMs(start + 1000 + c.extraMs - 1 - clock.Now());
        // For a 1000 ms exposure the camera is still busy at 1099 ms and done at 1100; the guider
        // is busy at 999 and done at 1000.
        EXPECT_EQ(c.e->Exposing(), 1) << c.extraMs;
        CameraSleepMs(1);
        EXPECT_EQ(c.e->Exposing(), 0) << c.extraMs;
        const size_t before = clock.LongSleeps().size();
        c.e->StartDownload();
        // Exactly one new long sleep must come from the download; this also keeps back() from
        // reading an empty list or an older sleep.
        ASSERT_EQ(clock.LongSleeps().size(), before + 1);
        EXPECT_EQ(clock.LongSleeps().back(), c.downloadMs);
    }
}

TEST_F(SimuCCDTest, EachSimulatorMovesOnlyItsOwnSky) {
    // Exposures in other tests may have moved these skies, so all three start from zero.
    SimuCamera().Sky.ResetSkyOffset();
    SimuGuider().Sky.ResetSkyOffset();
    PluginSimulation().ResetSkyOffset();
    SetSimulatorRandom([](int32_t) { return 0; });
    camera.StartExposure(10, 1);
    EXPECT_FLOAT_EQ(SimuCamera().Sky.Snapshot().dx, -1.0f);
    EXPECT_FLOAT_EQ(SimuGuider().Sky.Snapshot().dx, 0.0f);
    guider.StartExposure(10, 1);
    EXPECT_FLOAT_EQ(SimuGuider().Sky.Snapshot().dx, -1.0f);
    // Still -1, not -2: the guider's exposure left the camera's sky alone.
    EXPECT_FLOAT_EQ(SimuCamera().Sky.Snapshot().dx, -1.0f);
    EXPECT_FLOAT_EQ(PluginSimulation().Snapshot().dx, 0.0f);
}

}  // namespace
