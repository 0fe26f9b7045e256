// The script's camera functions on the camera panel with the simulator camera: the device check
// and the busy camera on the line of the call, drivers by name, binning (also on a camera of four
// modes), fields, and a script that exposes, waits for the frame and saves it.
#include "tests/plugin/picamdesk/ScriptTestBed.h"

#include "plugin/camera/uCamera.h"
#include "views/controls/BiSpin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

struct ScriptCamera : TScriptPanelBed, ::testing::Test {
    // The simulator, its exposures timed by the panel's timer.
    void ConnectSimulator() {
        // A failed ASSERT in a helper leaves the helper and not the test that called it, so the
        // test goes on and reports its own failures as well.
        ASSERT_EQ(Script("camera.connect(\"simulator\")").error, "");
        ASSERT_TRUE(panel.Control().ImagingConnected());
        panel.Background->setChecked(false);
    }
    // Advances the clock by 150 ticks before each timer call, since the exposure's end is judged
    // by that clock. The limit of 1000 rounds keeps a stuck exposure from hanging the test; it
    // reports nothing itself, so callers notice a missing frame by their later checks.
    void TickUntilTheFrameIsIn() {
        for (int i = 0; i < 1000 && panel.Control().Exposing(); ++i) {
            bed.services.ticks += 150;
            panel.TimerTick();
        }
    }
};

TEST_F(ScriptCamera, TheDeviceChecksStopTheScriptOnTheLineOfTheCall) {
    struct Case {
        const char* script;
        const char* error;
    };
    // Arguments are checked before the device: camera.start("5") complains of its parameters
    // although no camera is connected. An unknown driver name counts as a wrong parameter too, the
    // guider needs the main camera first, and camera.connected() may be asked without one.
    for (const Case& c : {Case{"PRINT 1\nx = camera.start(5)", "CCD Camera is not connected - Line: 2"},
                          Case{"x = camera.exposing()", "CCD Camera is not connected - Line: 1"},
                          Case{"camera.binning(2)", "CCD Camera is not connected - Line: 1"},
                          Case{"x = guider.connect()", "CCD Camera is not connected - Line: 1"},
                          Case{"camera.connect(\"NOSUCH\")", "Wrong parameters in function \"camera.connect\" - Line: 1"},
                          Case{"x = camera.start(\"5\")", "Wrong parameters in function \"camera.start\" - Line: 1"},
                          Case{"PRINT camera.connected()", ""}})
        EXPECT_EQ(Script(c.script).error, c.error) << c.script;
}

TEST_F(ScriptCamera, AStartDuringAnExposureFindsTheCameraBusy) {
    ConnectSimulator();
    const TScriptRun run = Script("x = camera.start(5)\nPRINT camera.exposing()\ny = camera.start(5)");
    // The first start returns at once and the exposure runs on while the script continues, so the
    // second start meets it. The refused call ends the script but not the exposure.
    EXPECT_EQ(run.error, "CCD Camera busy - Line: 3");
    EXPECT_EQ(run.output, (std::vector<std::string>{"1"}));
    EXPECT_EQ(panel.ExposureBox->currentText(), "5");
    // STOP ends it.
    EXPECT_EQ(Script("camera.stop()").error, "");
    // The abort is just requested at this point: no timer tick has run since the stop.
    EXPECT_TRUE(panel.Control().AbortRequested());
}

// A panel of its own for each camera: the simulator, and a driver of four modes in a folder of its own.
TEST(ScriptCameraBinning, IsClampedToTheLists) {
    struct Case {
        const char* folder;
        const char* driver;
        int modes; // 0: as many as the simulator has
        int n, index; // index -1: the last
    };
    // Kept in a named string because the cases hold a pointer into it, which has to stay valid
    // through the loop.
    const std::string modesFolder = VELMORIX_PANEL_DRIVERS "modes/";
    // The script counts binnings from 1 and the list from 0, so 2 selects index 1 and 3 selects
    // index 2. Numbers below 1 select the first entry and numbers past the end the last: with four
    // modes, 9 gives index 3 and -5 gives index 0.
    for (const Case& c : {Case{VELMORIX_PANEL_DRIVERS, "simulator", 0, 9, -1}, Case{VELMORIX_PANEL_DRIVERS, "simulator", 0, 0, 0},
                          Case{VELMORIX_PANEL_DRIVERS, "simulator", 0, 2, 1}, Case{modesFolder.c_str(), "modes", 4, 9, 3},
                          Case{modesFolder.c_str(), "modes", 4, 3, 2}, Case{modesFolder.c_str(), "modes", 4, -5, 0}}) {
        const std::string label = std::string(c.driver) + " " + std::to_string(c.n);
        TScriptPanelBed desk(c.folder);
        desk.panel.Background->setChecked(false);
        ASSERT_EQ(desk.Script("camera.connect(\"" + std::string(c.driver) + "\")").error, "") << label;
        QComboBox& box = *desk.panel.BinningBox;
        if (c.modes > 0) {
            EXPECT_EQ(box.count(), c.modes) << label;
        }
        // With at least three entries, index 1 for binning 2 cannot be mistaken for the clamp to
        // the last entry.
        ASSERT_GE(box.count(), 3) << label;
        EXPECT_EQ(desk.Script("camera.binning(" + std::to_string(c.n) + ")").error, "") << label;
        const int index = c.index < 0 ? box.count() - 1 : c.index;
        EXPECT_EQ(box.currentIndex(), index) << label;
        // The focus list follows the main one but may be shorter, and then stops at its own last
        // entry.
        EXPECT_EQ(desk.panel.FocusBinning->currentIndex(), std::min(index, desk.panel.FocusBinning->count() - 1)) << label;
        desk.panel.DisconnectCameras();
    }
}

TEST_F(ScriptCamera, TheFieldsTakeTheNumbers) {
    ConnectSimulator();
    // The order is width, height, x, y. Four different numbers make a swapped pair show up.
    EXPECT_EQ(Script("camera.subframe(50, 40, 10, 20)\ncamera.enabledark(1)").error, "");
    EXPECT_EQ(panel.SubWidth->GetValue(), 50);
    EXPECT_EQ(panel.SubHeight->GetValue(), 40);
    EXPECT_EQ(panel.SubX->GetValue(), 10);
    EXPECT_EQ(panel.SubY->GetValue(), 20);
    EXPECT_TRUE(panel.DarkEnabled->isChecked());
    // A fraction below one does not count as on, so the dark frame goes back to disabled.
    Script("camera.enabledark(0.5)");
    EXPECT_TRUE(panel.DarkDisabled->isChecked());
}

TEST_F(ScriptCamera, AScriptExposesWaitsForTheFrameAndSavesIt) {
    ConnectSimulator();
    std::vector<std::string> output;
    TBasicManager& basic = panel.Basic();
    // The interpreter keeps a pointer to this local vector, so it is taken away again after the
    // loop, before the vector goes out of scope.
    basic.Output = &output;
    basic.Load("camera.binning(1)\n"
               "FOR i = 1 TO 2\n"
               "  x = camera.start(0.001)\n"
               "  CAMERA.WAIT\n"
               "  PRINT image.save(\"frame\" + str$(i) + \".fit\")\n"
               "NEXT i\n"
               "PRINT camera.connected()\n");
    int frames = 0;
    // Ends on an error, a finished script, 1000 steps or four frames. Two frames are expected, so
    // the higher limit lets the check below catch a script that waits too often.
    for (int steps = 0; steps < 1000 && !basic.HasError() && basic.RunState != rsStopped && frames < 4; ++steps) {
        basic.Step();
        // CAMERA.WAIT leaves the interpreter in this state, and the test then plays the part of
        // the panel's timer until the exposure is over. The next Step takes the script on to
        // image.save.
        if (basic.RunState == rsWaitCamera) {
            TickUntilTheFrameIsIn();
            ++frames;
        }
    }
    basic.Output = nullptr;
    EXPECT_FALSE(basic.HasError()) << basic.ErrorText;
    EXPECT_EQ(frames, 2);
    // One line for each of the two saves and one for camera.connected(); the value of camera.start
    // is assigned and not printed.
    EXPECT_EQ(output, (std::vector<std::string>{"1", "1", "1"}));
    std::vector<std::string> saved;
    // The journal holds other calls to the image host as well, so the saves are picked out by
    // their prefix.
    for (const std::string& line : TFakeImageHost::journal)
        if (line.rfind("save ", 0) == 0) saved.push_back(line);
    EXPECT_EQ(saved, (std::vector<std::string>{"save frame1.fit", "save frame2.fit"}));
    EXPECT_EQ(TFakeImageHost::Active().width, 448);
}

} // namespace
