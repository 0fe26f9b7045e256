/*
 * Drives TCcdControl through whole exposures with driver libraries from the test folder and a fake
 * image host. A test connects a camera with SetupImaging, changes the settings, calls
 * StartExposure and, for a driver that does not finish inside that call, lets RunExposure move the
 * clocks and tick the control. The outcome is read from the status text, the frame's pixels and
 * header in TFakeImageHost, and the two journals, one of the services and one of the host. The
 * camera itself is the global ImagingCamera, so a test that changes drivers disconnects in
 * between.
 */
#include "plugin/picamdesk/panel/uCcdControl.h"

#include "SyncProbe.h"
#include "core/LibUiHooks.h"
#include "plugin/camera/uCamera.h"
#include "plugin/picamdesk/host/uCcdImage.h"
#include "tests/core/TempHome.h"
#include "tests/plugin/picamdesk/PanelTestBed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <vector>

namespace {

// The order of the members matters: the bed is built first, the two references bind to its clocks
// and journal, and the control is built last and destroyed first. TearDown also runs after a
// failed ASSERT, so the cameras are disconnected while the bed still exists.
struct CcdControl : ::testing::Test {
    TPanelTestBed bed;
    TRecordingServices& services = bed.services;
    std::atomic<int64_t>& cameraMs = bed.cameraMs;
    TCcdControl control{VELMORIX_PANEL_DRIVERS};

    // Exposures on this thread unless a test asks for the worker.
    void SetUp() override { control.settings.background = false; }
    void TearDown() override { control.DisconnectCameras(); }
    bool Journal(const std::string& line) const {
        return std::find(services.journal.begin(), services.journal.end(), line) != services.journal.end();
    }
    bool Host(const std::string& line) const {
        return std::find(TFakeImageHost::journal.begin(), TFakeImageHost::journal.end(), line) !=
               TFakeImageHost::journal.end();
    }
    static int32_t Probe(const char* file, int32_t what) { return SyncProbe(std::string(VELMORIX_PANEL_DRIVERS) + file, what); }
    // The panel's timer until the simulated exposure ends.
    void RunExposure() {
        // The camera's clock and the services' tick count advance together, otherwise the driver
        // and the control would disagree about the elapsed time. The limit of 1000 rounds, 150
        // simulated seconds, keeps a stuck exposure from hanging the test; callers therefore check
        // Exposing() afterwards.
        for (int i = 0; i < 1000 && control.Exposing(); ++i) {
            cameraMs += 150;
            services.ticks += 150;
            control.Tick();
            // A worker's poll takes real time.
            ImagingCamera->WaitIdle();
        }
    }
    std::string Card(const std::string& key) const {
        const std::string& header = TFakeImageHost::images.at(control.FrameImage()).header;
        // The key has to start a line, so the same letters inside a value do not match. It is
        // compared as a prefix: "JD" finds the first card beginning with these letters. The result
        // ends before the carriage return and keeps trailing blanks.
        const size_t at = header.find("\n" + key);
        return at == std::string::npos ? std::string() : header.substr(at + 1, header.find('\r', at) - at - 1);
    }
};

TEST_F(CcdControl, SimulatorExposureBecomesAnImageWindowWithItsHeader) {
    control.SetupImaging("SIMULATOR", true);
    ASSERT_TRUE(control.ImagingConnected());
    EXPECT_EQ(control.Status(), "OK");
    control.settings.exposure = 0.01;
    control.settings.object = "M 57";
    ASSERT_TRUE(control.StartExposure(false));
    RunExposure();
    ASSERT_FALSE(control.Exposing());
    ASSERT_NE(control.FrameImage(), 0);
    const TFakeImage& image = TFakeImageHost::images.at(control.FrameImage());
    EXPECT_EQ(image.width, 448);
    EXPECT_EQ(image.height, 320);
    EXPECT_TRUE(Host("new 448 320"));
    for (const char* key : {"EXPTIME", "EXPOSURE", "TEMPERAT", "DATE-OBS", "JD", "DATE-LOC"})
        EXPECT_FALSE(Card(key).empty()) << key;
    EXPECT_EQ(Card("OBJECT"), "OBJECT  = 'M 57' ");
    // The frame reached the host's plane.
    EXPECT_GT(*std::max_element(image.planes[0].begin(), image.planes[0].end()), 0.0f);

    // Binned 3 x 3, on the cameras' worker.
    control.settings.background = true;
    // The background flag changes after the camera was set up, so the options are applied again
    // before the next exposure.
    control.ApplyThreadOptions(false, "SIMULATOR");
    control.settings.binningIndex = 2;
    ASSERT_TRUE(control.StartExposure(false));
    RunExposure();
    ASSERT_FALSE(control.Exposing());
    // Incomplete bins at the edge are dropped: 448 / 3 gives 149 and 320 / 3 gives 106.
    EXPECT_EQ(TFakeImageHost::images.at(control.FrameImage()).width, 149);
    EXPECT_EQ(TFakeImageHost::images.at(control.FrameImage()).height, 106);
}

TEST_F(CcdControl, EveryChipStartsUnbinnedAndTheSameDriverIsNotLoadedAgain) {
    struct Case {
        const char* box;
        const char* file;
        int index, width;
    };
    // The box text is matched to its library without regard to case: both LARGE and Small lead to
    // a lower-case file name with the prefix d_.
    for (const Case& c : {Case{"LARGE", "d_large.so", 0, 1600}, Case{"Small", "d_small.so", 0, 765}}) {
        control.SetupImaging(c.box, true);
        ASSERT_TRUE(control.ImagingConnected()) << c.box;
        EXPECT_EQ(control.settings.binningIndex, c.index) << c.box;
        EXPECT_EQ(ImagingCamera->GetWidth(0), c.width) << c.box;
        EXPECT_EQ(control.Caption(), "Sync camera");
        // A second setup with the same name while connected; the probe values that follow are read
        // after it and would differ if the driver had been loaded afresh.
        control.SetupImaging(c.box, true);
        EXPECT_TRUE(control.ImagingConnected());
        EXPECT_EQ(Probe(c.file, 0), 1) << c.box;
        EXPECT_EQ(Probe(c.file, 1), 2) << c.box;
        control.DisconnectCameras();
    }
}

TEST_F(CcdControl, DriverErrorsNameTheFileAndLeaveTheCameraDisconnected) {
    control.SetupImaging("NOTHERE", true);
    EXPECT_FALSE(control.ImagingConnected());
    EXPECT_NE(services.journal.back().find(": Cannot load driver: d_nothere.so "), std::string::npos);
    control.SetupImaging("PARTIAL", true);
    EXPECT_FALSE(control.ImagingConnected());
    EXPECT_NE(services.journal.back().find(": Missing functions in driver: d_partial.so "), std::string::npos);
}

TEST_F(CcdControl, TheSameEntryTwiceWithACameraDriverAndNoGuideChipConnectsNothing) {
    control.SetupImaging("SMALL", true);
    // Emptied so that the count below covers the messages of SetupGuide alone.
    services.journal.clear();
    control.SetupGuide("SMALL", true, true);
    ASSERT_EQ(services.journal.size(), 1u);
    EXPECT_NE(services.journal[0].find("To command two cameras of the same family consult the Guide."), std::string::npos);
    EXPECT_FALSE(control.GuideConnected());
    control.SetupGuide("SIMULATOR", false, true);
    EXPECT_TRUE(control.GuideConnected());
    EXPECT_TRUE(control.FirstGuideFrame());
}

TEST_F(CcdControl, BackgroundModeFollowsEnable) {
    for (bool enable : {false, true}) {
        control.settings.background = enable;
        control.SetupImaging("SMALL", true);
        EXPECT_EQ(ImagingCamera->BackgroundMode(), enable);
        // Disconnected so that the next pass sets the camera up anew with the other flag.
        control.DisconnectCameras();
    }
}

TEST_F(CcdControl, TheSynchronisationBoxThatAppliesReachesTheCameras) {
    struct Case {
        bool sameEntry;
        const char* box;
        bool sameFamily, always, sync;
    };
    // For the same entry in both boxes with a real driver, syncSameFamily decides; for the
    // simulator or for different entries, syncAlways does. Each row gives the two flags opposite
    // values, so reading the wrong one fails.
    for (const Case& c : {Case{true, "SMALL", false, true, false}, Case{true, "SMALL", true, false, true},
                          Case{true, "SIMULATOR", false, true, true}, Case{false, "SMALL", true, false, false},
                          Case{false, "SMALL", false, true, true}}) {
        control.settings.syncSameFamily = c.sameFamily;
        control.settings.syncAlways = c.always;
        // Starts from the opposite value, so a call that leaves the flag alone cannot pass.
        CameraSyncOn = !c.sync;
        control.ApplyThreadOptions(c.sameEntry, c.box);
        EXPECT_EQ(CameraSyncOn.load(), c.sync) << c.box << c.sameEntry << c.sameFamily;
    }
}

TEST_F(CcdControl, TheEndOfAnExposureRunsUnderTheBusyCursorAndShowsTheDownload) {
    // A driver with a camera mode (the simulator) ends at the tick it reports; the others are
    // polled under the busy cursor from one second before the end, or at once when they are done.
    struct Case {
        const char* box;
        std::vector<bool> cursor;
        int minRounds, maxRounds;
        uint32_t busyFrom, busyTo; // ms after the start
    };
    // With 2 s of exposure the polling of ASYNC starts 1000 ms after the start. The clock moves in
    // steps of 150 ms, so the first step at or past 1000 comes at 1149 at the latest. SMALL is
    // done when StartExposure returns and gets one round at 0 ms. SIMULATOR never turns the cursor
    // on, so busyAt keeps its 0, but the cursor is still switched off once.
    for (const Case& c : {Case{"ASYNC", {true, false}, 2, 1000, 1000, 1149}, Case{"SMALL", {true, false}, 1, 1, 0, 0},
                          Case{"SIMULATOR", {false}, 0, 0, 0, 0}}) {
        std::vector<bool> cursor;
        uint32_t busyAt = 0;
        // The handler captures variables of this pass by reference, so the previous one has to
        // return before they go out of scope.
        const TCursorHandler previous = SetCursorHandler([&](bool busy) {
            if (busy) busyAt = services.ticks - control.StartTick();
            cursor.push_back(busy);
        });
        int ending = 0, downloads = 0;
        control.showEnding = [&] { ++ending; };
        control.showDownload = [&] {
            ++downloads;
            // The status has to be set before the callback, which is the moment the panel can show
            // it.
            EXPECT_EQ(control.Status(), "Downloading image ...");
        };
        control.SetupImaging(c.box, true);
        control.settings.exposure = 2;
        ASSERT_TRUE(control.StartExposure(false)) << c.box;
        RunExposure();
        SetCursorHandler(previous);
        ASSERT_FALSE(control.Exposing()) << c.box;
        EXPECT_EQ(cursor, c.cursor) << c.box;
        EXPECT_GE(ending, c.minRounds) << c.box;
        EXPECT_LE(ending, c.maxRounds) << c.box;
        EXPECT_GE(busyAt, c.busyFrom) << c.box;
        EXPECT_LE(busyAt, c.busyTo) << c.box;
        EXPECT_EQ(downloads, 1) << c.box;
        control.DisconnectCameras();
    }
}

TEST_F(CcdControl, ASynchronousDriverMovesTheStartTimesBackAndDownloadsAtOnce) {
    control.SetupImaging("SMALL", true);
    control.settings.exposure = 2;
    const double before = services.NowUTC();
    ASSERT_TRUE(control.StartExposure(false));
    EXPECT_FALSE(control.Exposing());
    // The driver returns when the exposure is over, so the control sets the start back by the
    // exposure time. Times are in days; the factor 86400 turns the difference into seconds, here
    // 2.
    EXPECT_NEAR((before - control.UtStart()) * 86400, 2, 1e-3);
    EXPECT_EQ(TFakeImageHost::images.at(control.FrameImage()).width, 765);
}

TEST_F(CcdControl, AutoHardOnAUniformFrameShowsOneLevelBelowIt) {
    control.SetupImaging("SMALL", true);
    control.settings.displayMode = TCcdSettings::kAutoHard;
    ASSERT_TRUE(control.StartExposure(false));
    // Every pixel of this driver is 1000, so the automatic levels coincide; the lower one moves
    // down to 999 to leave a range that is not empty.
    EXPECT_TRUE(Host("range 999 1000"));
    EXPECT_TRUE(Host("transfer 0"));
    EXPECT_TRUE(Host("refresh 1 0"));
    EXPECT_FLOAT_EQ(TFakeImageHost::images.at(control.FrameImage()).planes[0][77], 1000.0f);
}

TEST_F(CcdControl, NewWindowOffReusesAGreyImageOfTheFrameSizeOnly) {
    control.SetupImaging("SMALL", true);
    control.settings.newWindow = false;
    const intptr_t grey = TFakeImageHost::Add(765, 510, false);
    ASSERT_TRUE(control.StartExposure(false));
    EXPECT_EQ(control.FrameImage(), grey);
    // The colour image is now the active one. The grey window would still fit, but it is not
    // searched for: when the active image is unsuitable a new window is made.
    const intptr_t colour = TFakeImageHost::Add(765, 510, true);
    ASSERT_TRUE(control.StartExposure(false));
    EXPECT_NE(control.FrameImage(), colour);
    EXPECT_NE(control.FrameImage(), grey);
}

TEST_F(CcdControl, ANewFrameNeverTakesTheWindowOfAFileOnDisk) {
    TTempHome home;
    const std::string file = home.root + "PY_002.fit";
    // The file must really exist. The temporary stream closes at the end of this statement, before
    // the exposure looks at the window.
    std::ofstream(file) << "SIMPLE";
    control.SetupImaging("SMALL", true);
    control.settings.newWindow = false;
    const intptr_t saved = TFakeImageHost::Add(765, 510, false);
    TFakeImageHost::images.at(saved).fileName = file;
    ASSERT_TRUE(control.StartExposure(false));
    EXPECT_NE(control.FrameImage(), saved);
    EXPECT_EQ(TFakeImageHost::images.at(saved).planes[0][0], 0.0f) << "the file's window is left as it was";
    // The frame's own window, which holds no file, takes the next frame.
    const intptr_t own = control.FrameImage();
    // Made active explicitly, because reuse considers the active image.
    TFakeImageHost::active = own;
    ASSERT_TRUE(control.StartExposure(false));
    EXPECT_EQ(control.FrameImage(), own);
}

TEST_F(CcdControl, AStoredDarkIsSubtractedAndAFlatFromTheDesktopDivides) {
    control.SetupImaging("SMALL", true);
    control.settings.displayMode = TCcdSettings::kUserDefined;
    ASSERT_TRUE(control.StartExposure(true));
    EXPECT_EQ(control.Status(), "OK (Dark frame stored)");
    control.settings.darkCorrection = true;
    ASSERT_TRUE(control.StartExposure(false));
    EXPECT_EQ(control.Status(), "OK (Dark frame subtracted)");
    // The stored dark and the frame are both 1000 throughout, which leaves 0.
    EXPECT_FLOAT_EQ(TFakeImageHost::images.at(control.FrameImage()).planes[0][5], 0.0f);

    // A dark of 900 from the desktop, and a flat twice as bright on the left half.
    TFakeImageHost::Add(765, 510, false, 900);
    // Index 0 picks the image just added, as it does for SelectFlat below; the corrected values at
    // the end depend on both.
    ASSERT_TRUE(control.SelectDark(0));
    EXPECT_EQ(control.Status(), "OK. Dark frame copied");
    std::vector<float>& flat = TFakeImageHost::images.at(TFakeImageHost::Add(765, 510, false, 100)).planes[0];
    for (size_t i = 0; i < flat.size(); ++i)
        if (i % 765 < 382) flat[i] = 200;
    ASSERT_TRUE(control.SelectFlat(0));
    EXPECT_EQ(control.Status(), "OK. Flat field copied");
    // The frame of 1000 less the dark of 900 leaves 100, which the flat then divides. The test
    // sets no flag for the flat, so selecting it is enough to turn the correction on.
    ASSERT_TRUE(control.StartExposure(false));
    EXPECT_EQ(control.Status(), "OK (Dark frame and flat field corrected)");
    const std::vector<float>& out = TFakeImageHost::images.at(control.FrameImage()).planes[0];
    const double mean = control.FlatMean();
    // The formula is mean * pixel / (flat + 0.001), rounded. Column 0 lies in the half of 200 and
    // gets about half the mean, column 764 in the half of 100 and gets about the mean itself.
    EXPECT_NEAR(out[0], std::lround(mean * 100 / 200.001), 0.5);
    EXPECT_NEAR(out[764], std::lround(mean * 100 / 100.001), 0.5);
}

TEST_F(CcdControl, AFrameOfAnotherSizeIsShownUncorrectedAndDisablesTheDark) {
    control.SetupImaging("SMALL", true);
    ASSERT_TRUE(control.StartExposure(true));
    control.settings.darkCorrection = true;
    // Another binning gives a frame smaller than the stored dark. The exposure still succeeds with
    // its raw 1000, and the setting is switched off rather than the frame refused.
    control.settings.binningIndex = 1;
    ASSERT_TRUE(control.StartExposure(false));
    EXPECT_EQ(control.Status(), "OK");
    EXPECT_FALSE(control.settings.darkCorrection);
    EXPECT_FLOAT_EQ(TFakeImageHost::images.at(control.FrameImage()).planes[0][3], 1000.0f);
}

TEST_F(CcdControl, AFailedAutosaveStopsWithADiskError) {
    control.SetupImaging("SMALL", true);
    ASSERT_TRUE(control.StartExposure(false));
    EXPECT_TRUE(control.AutosaveFrame("/tmp/none/0000001.fit"));
    EXPECT_FALSE(control.AbortRequested());
    // Makes the fake host report a failed save. The control then requests an abort, so a running
    // series would not go on without its files.
    TFakeImageHost::saveAnswer = 0;
    EXPECT_FALSE(control.AutosaveFrame("/tmp/none/0000002.fit"));
    EXPECT_TRUE(control.AbortRequested());
    EXPECT_EQ(control.Status(), "Disk ERROR !");
}

TEST_F(CcdControl, DesktopFramesNeedAnImageOfTheChipSize) {
    control.SetupImaging("SMALL", true);
    EXPECT_FALSE(control.SelectDark(0));
    EXPECT_EQ(control.Status(), "ERROR: No images");
    // 10 x 10 against the chip's 765 x 510: an image exists now, so the error changes from a
    // missing image to a wrong size.
    TFakeImageHost::Add(10, 10, false);
    EXPECT_FALSE(control.SelectFlat(0));
    EXPECT_EQ(control.Status(), "ERROR: Wrong size");
    EXPECT_TRUE(Journal("beep"));
}

TEST_F(CcdControl, AColourCameraFillsTheThreePlanesOfAColourWindow) {
    control.SetupImaging("COLOUR", true);
    ASSERT_TRUE(control.ImagingConnected());
    // Correction is on although no dark was stored; the planes keep their values and the status
    // stays a plain OK.
    control.settings.darkCorrection = true;
    ASSERT_TRUE(control.StartExposure(false));
    const TFakeImage& image = TFakeImageHost::images.at(control.FrameImage());
    ASSERT_TRUE(image.colour);
    // The driver's first plane is the host's second.
    EXPECT_EQ(image.planes[0][9], 200.0f);
    EXPECT_EQ(image.planes[1][9], 100.0f);
    EXPECT_EQ(image.planes[2][9], 300.0f);
    // The number is right-aligned to end in column 30, as for other numeric cards.
    EXPECT_EQ(Card("NAXIS3"), "NAXIS3  =                    3");
    EXPECT_TRUE(Host("refresh 1 1"));
    EXPECT_EQ(control.Status(), "OK");
    // Reused when it is a colour image of the frame's size.
    control.settings.newWindow = false;
    const intptr_t first = control.FrameImage();
    ASSERT_TRUE(control.StartExposure(false));
    EXPECT_EQ(control.FrameImage(), first);
}

TEST(CcdTexts, ClockAndBinningTexts) {
    // 2024-03-05 21:07:30 UT is 45356.88020833 days from 1899-12-30.
    const double ut = 45356 + (21 * 3600 + 7 * 60 + 30) / 86400.0;
    // The status shows hours and minutes with the 30 seconds cut off, not rounded up to 21:08; the
    // label below shows them.
    EXPECT_EQ(ClockStatusText(ut + 1.0 / 24, ut), "LT 22:07,  UT 21:07,  click \"SETUP\" to start.");
    EXPECT_EQ(ClockLabelText("UT = ", ut), "UT = 2024-03-05 21:07:30");
    struct Case {
        const char* name;
        const char* shown;
    };
    // An empty name means unbinned. An X between digits becomes lower case, with or without blanks
    // around it, while XX stays. Longer names are cut to seven characters, which leaves "3 x 3 b"
    // and "HIRES F".
    for (const Case& c : {Case{"", "1 x 1"}, Case{"2X2", "2x2"}, Case{"3 X 3 binned", "3 x 3 b"}, Case{"XX", "XX"},
                          Case{"HIRES FAST", "HIRES F"}})
        EXPECT_EQ(ShortBinningName(c.name), c.shown) << c.name;
}

TEST_F(CcdControl, ScriptsReadTemperaturesOfConnectedCamerasOnly) {
    // The argument is false for the imaging camera and true for the guide camera; one that is not
    // connected reads as 0.
    EXPECT_EQ(control.CameraTemperature(false), 0);
    EXPECT_EQ(control.SetDriverOption("gain", "2"), 0);
    control.SetupImaging("SMALL", true);
    EXPECT_DOUBLE_EQ(control.CameraTemperature(false), -10);
    EXPECT_EQ(control.CameraTemperature(true), 0);
    control.SetCameraTemperature(false, -20, 100);
    // Lets the temperature command finish before the connection is checked, since it may be
    // running on the worker.
    ImagingCamera->WaitIdle();
    EXPECT_TRUE(control.ImagingConnected());
}

} // namespace
