// The script's focuser functions on the camera panel's focus window with the simulated focuser:
// the checks, connecting, moving and reading it, and the automatic focus run on a star of a
// simulator frame, with the box's size halved and kept to 5..50.
#include "tests/plugin/picamdesk/ScriptTestBed.h"

#include "plugin/camera/uSimulState.h"
#include "plugin/picamdesk/focus/uFormFocus.h"

#include <QCheckBox>

#include <gtest/gtest.h>

namespace {

struct ScriptFocuser : TScriptPanelBed, ::testing::Test {
    // Runs while the panel of the base still exists, which Focus() needs. The sharpness belongs to
    // the shared simulation and outlives the panel, so it is put back to 1 for the tests that
    // follow.
    ~ScriptFocuser() override {
        if (TFormFocus* form = Focus()) form->DisconnectFocuser();
        PluginSimulation().SetSharpness(1);
    }
    TFormFocus* Focus() { return dynamic_cast<TFormFocus*>(panel.Windows().focus->Window()); }
    void ConnectCamera() {
        panel.Background->setChecked(false);
        ASSERT_EQ(Script("camera.connect(\"simulator\")").error, "");
    }
    // A simulator frame as the active image, its stars sharp.
    void TakeFrame() {
        ASSERT_EQ(Script("x = camera.start(0.01)").error, "");
        for (int i = 0; i < 1000 && panel.Control().Exposing(); ++i) {
            bed.services.ticks += 150;
            panel.TimerTick();
        }
        // Tells a finished exposure from a loop that ran into its limit.
        ASSERT_FALSE(panel.Control().Exposing());
    }
};

TEST_F(ScriptFocuser, TheChecksStopTheScriptOnTheLineOfTheCall) {
    struct Case {
        const char* script;
        const char* error;
    };
    // Wrong arguments are reported before a missing device, as gotoabsolute("5") shows. Autofocus
    // takes a box size alone or a size with both star coordinates, so two arguments are refused.
    // Disconnecting without a focuser is no error.
    const Case withoutCamera[] = {
        {"PRINT focuser.connected()\nfocuser.gotoabsolute(5)", "Focuser is not connected - Line: 2"},
        {"focuser.gotorelative(-5)", "Focuser is not connected - Line: 1"},
        {"x = focuser.position()", "Focuser is not connected - Line: 1"},
        {"x = camera.autofocus()", "CCD Camera is not connected - Line: 1"},
        {"focuser.disconnect()", ""},
        {"x = focuser.gotoabsolute(\"5\")", "Wrong parameters in function \"focuser.gotoabsolute\" - Line: 1"},
        {"x = focuser.autofocus(30, 1)", "Wrong parameters in function \"focuser.autofocus\" - Line: 1"},
    };
    // Once the camera is there, the next thing autofocus asks for is an image; the focuser is
    // still missing here but is not mentioned yet.
    const Case withCamera[] = {
        {"x = camera.autofocus(30)", "No images found - Line: 1"},
        {"camera.binning(1)\nx = focuser.autofocus()", "No images found - Line: 2"},
    };
    for (const Case& c : withoutCamera) EXPECT_EQ(Script(c.script).error, c.error) << c.script;
    ConnectCamera();
    for (const Case& c : withCamera) EXPECT_EQ(Script(c.script).error, c.error) << c.script;
    TakeFrame();
    // With a frame taken, the focuser is the last thing missing. The order of the checks is thus
    // arguments, camera, image, focuser.
    EXPECT_EQ(Script("x = camera.autofocus(30)").error, "Focuser is not connected - Line: 1");
    EXPECT_FALSE(panel.Windows().FocusOpen());
}

TEST_F(ScriptFocuser, AScriptConnectsMovesAndReadsTheFocuser) {
    // The focuser starts at 10000, the target 15000.7 is cut to 15000, and the relative move then
    // ends at 12500. The first move takes 5000 steps, which is just what pause(5) allows at one
    // step per millisecond; a longer move would need a longer pause.
    TScriptRun run = Script("PRINT focuser.connect()\n"
                            "PRINT focuser.connected()\n"
                            "PRINT focuser.position()\n"
                            "focuser.gotoabsolute(15000.7)\n"
                            "pause(5)\n"
                            "PRINT focuser.position()\n"
                            "focuser.gotorelative(-2500)\n"
                            "pause(5)\n"
                            "PRINT focuser.position()\n"
                            "focuser.disconnect()\n"
                            "PRINT focuser.connected()\n");
    std::vector<std::string> output = run.output;
    // The simulated focuser moves one step per millisecond of the desk clock.
    for (int i = 0; i < 3 && run.runState == rsPause; ++i) {
        // Nothing sleeps: the clock is moved by the length of the pause and the script is resumed.
        // Two pauses need two rounds, and the limit of three ends the loop if the script keeps
        // pausing.
        bed.services.ticks += static_cast<uint32_t>(panel.Basic().PauseMs);
        run = Resume(output);
    }
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.runState, rsStopped);
    EXPECT_EQ(output, (std::vector<std::string>{"1", "1", "10000", "15000", "12500", "0"}));
    EXPECT_FALSE(Focus()->IsFocuserConnected());
}

TEST_F(ScriptFocuser, TheBoxSizeIsHalvedAndKeptWithinFiveToFifty) {
    ConnectCamera();
    // A flat image: no star is found and no run starts, unless the star is given.
    TFakeImageHost::Add(200, 100, false, 50);
    ASSERT_EQ(Script("x = focuser.connect()").error, "");
    struct Case {
        const char* call;
        int half, x, y;
        bool runs;
    };
    // Half of 30 is 15, half of 200 is held at 50, half of 9 is raised to 5, and 41 gives 20 as
    // the half is cut. Without a size the half is 11. A star that is not given is stored as -1,
    // -1.
    for (const Case& c : {Case{"camera.autofocus(30)", 15, -1, -1, false},
                          Case{"camera.autofocus(200)", 50, -1, -1, false},
                          Case{"focuser.autofocus(9)", 5, -1, -1, false}, Case{"focuser.autofocus()", 11, -1, -1, false},
                          Case{"camera.autofocus(41, 120, 80)", 20, 120, 80, true}}) {
        const TScriptRun run = Script("PRINT " + std::string(c.call));
        EXPECT_EQ(run.error, "") << c.call;
        // Finding no star is not an error: the call returns 0 and the script runs to its end. With
        // the star given, the line with the call is finished, so its 1 is already printed when the
        // script starts to wait.
        EXPECT_EQ(run.runState, c.runs ? rsWaitAutofocus : rsStopped) << c.call;
        EXPECT_EQ(run.output, std::vector<std::string>{c.runs ? "1" : "0"}) << c.call;
        EXPECT_EQ(panel.Windows().FocusOpen(), c.runs) << c.call;
        EXPECT_EQ(panel.StarBoxHalf, c.half) << c.call;
        EXPECT_EQ(panel.StarBoxX, c.x) << c.call;
        EXPECT_EQ(panel.StarBoxY, c.y) << c.call;
    }
    Focus()->close();
}

TEST_F(ScriptFocuser, AutofocusOnAStarOfTheFrameWaitsForTheRun) {
    ConnectCamera();
    TakeFrame();
    ASSERT_EQ(Script("x = focuser.connect()").error, "");
    const TScriptRun run = Script("x = camera.autofocus(30)\nPRINT x");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.runState, rsWaitAutofocus);
    // The wait begins after the line of the call, so x is set but the PRINT on the next line has
    // not run.
    EXPECT_TRUE(run.output.empty());
    ASSERT_TRUE(panel.Windows().FocusOpen());
    std::vector<std::string> output;
    // The script is resumed by hand here, with the focus window still open.
    EXPECT_EQ(Resume(output).runState, rsStopped);
    EXPECT_EQ(output, (std::vector<std::string>{"1"}));

    // A start over the open window closes it and opens it anew on the star.
    EXPECT_EQ(Script("x = focuser.autofocus()").runState, rsWaitAutofocus);
    EXPECT_TRUE(panel.Windows().FocusOpen());
    Focus()->close();
}

} // namespace
