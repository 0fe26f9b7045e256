// The script's autoguider functions on the camera panel with the camera and guider simulators:
// the checks and the calls without a guide window, the guide window started on a star, the wait
// for it to settle, its enable boxes, reference, drift log and inversions.
#include "core/LibRandom.h"
#include "tests/plugin/picamdesk/ScriptTestBed.h"

#include "plugin/camera/uCamera.h"
#include "plugin/camera/uSimulState.h"
#include "plugin/picamdesk/guide/uFormGuide.h"
#include "plugin/picamdesk/telescope/uFormTele.h"
#include "plugin/picamdesk/guide/uGuideCorrect.h"
#include "plugin/picamdesk/panel/uSequence.h"
#include "views/controls/BiSpin.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct ScriptGuider : TScriptPanelBed, ::testing::Test {
    // Noise and drift of the simulators at their middle values: the sky stands still.
    TSimulatorRandom previousRandom = SetSimulatorRandom([](int32_t n) { return n / 2; });

    // The body runs before the base and its panel are destroyed, so the window can still be
    // closed. The simulators' random source is shared by the whole program and gets back the
    // function it had before this test.
    ~ScriptGuider() override {
        if (TFormGuide* form = Form()) form->close();
        SetSimulatorRandom(previousRandom);
    }
    void ConnectCamera() {
        panel.Background->setChecked(false);
        ASSERT_EQ(Script("camera.connect(\"simulator\")").error, "");
    }
    void ConnectGuider() {
        ConnectCamera();
        ASSERT_EQ(Script("x = guider.connect(\"simulator\")").error, "");
        // The guide camera has its own mode, apart from the panel's Background box. If connecting
        // failed, the assertion above has already left before GuideCamera is used.
        GuideCamera->SetBackgroundMode(false);
    }
    // Null while the guide window is closed, so the tests also use it to ask whether the window is
    // open.
    TFormGuide* Form() {
        return panel.Windows().GuideOpen() ? dynamic_cast<TFormGuide*>(panel.Windows().guide->Window()) : nullptr;
    }
    // guider.startautoguide on the guider's brightest star, with a mount to correct.
    TFormGuide& StartGuiding() {
        // Needed before the start, which otherwise returns 0 and opens no guiding, as the test
        // without a mount shows.
        EXPECT_EQ(Script("telescope.connect()").error, "");
        const TScriptRun run = Script("PRINT guider.startautoguide()");
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.output, (std::vector<std::string>{"1"}));
        TFormGuide* form = Form();
        EXPECT_NE(form, nullptr);
        return *form;
    }
};

TEST_F(ScriptGuider, WithoutAGuideWindowTheCallsGoOnAtOnce) {
    struct Case {
        const char* script;
        const char* error;
        const char* output;
    };
    // Calls that act on guiding ask for the camera, even when there is nothing to stop or close,
    // while the log and the lost star flag can be read without one. The bar after guidelog.text()
    // makes an empty text visible. As elsewhere, wrong arguments are reported before the missing
    // camera.
    const Case withoutCamera[] = {
        {"camera.waitstar()", "CCD Camera is not connected - Line: 1", ""},
        {"PRINT 1\nguider.stop()", "CCD Camera is not connected - Line: 2", "1"},
        {"guider.close()", "CCD Camera is not connected - Line: 1", ""},
        {"guider.movereference(7, 2)", "CCD Camera is not connected - Line: 1", ""},
        {"x = guider.startautoguide(30)", "CCD Camera is not connected - Line: 1", ""},
        {"PRINT guidelog.text() + \"|\"", "", "|"},
        {"PRINT autoguideloststar()", "", "0"},
        {"setoption(\"guideinv\", \"1\")", "Unknown option - Line: 1", ""},
        {"camera.waitstar(\"5\")", "Wrong parameters in function \"camera.waitstar\" - Line: 1", ""},
    };
    // With a camera but no guide window, waiting, stopping, closing and moving the reference do
    // nothing and the script runs on. The reference takes no argument or two, so one is refused.
    const Case withCamera[] = {
        {"camera.waitstar(5)\nguider.waitstar()\nPRINT 1", "", "1"},
        {"guider.stop()\nguider.close()\nguider.movereference(7, 2)\nPRINT 2", "", "2"},
        // No guide camera, no guide chip: the guide star comes from the active image.
        {"x = camera.startautoguide()", "No images found - Line: 1", ""},
        {"guider.movereference(7)", "Wrong parameters in function \"guider.movereference\" - Line: 1", ""},
    };
    const auto check = [this](const Case& c) {
        const TScriptRun run = Script(c.script);
        EXPECT_EQ(run.error, c.error) << c.script;
        // The run state is compared just for scripts expected to succeed: reaching the stopped
        // state shows that waitstar did not wait.
        if (c.error[0] == 0) {
            EXPECT_EQ(run.runState, rsStopped) << c.script;
        }
        std::string output;
        for (const std::string& line : run.output) output += line;
        EXPECT_EQ(output, c.output) << c.script;
    };
    for (const Case& c : withoutCamera) check(c);
    ConnectCamera();
    for (const Case& c : withCamera) check(c);
    EXPECT_EQ(Form(), nullptr);
}

TEST_F(ScriptGuider, WithoutAMountNoGuidingStarts) {
    ConnectGuider();
    const TScriptRun run = Script("PRINT guider.startautoguide(30)");
    EXPECT_EQ(run.error, "");
    // A missing mount is reported by the value 0 and not as an error, so the script can react to
    // it.
    EXPECT_EQ(run.output, (std::vector<std::string>{"0"}));
}

TEST_F(ScriptGuider, TheGuideWindowStartsOnTheGuidersBrightestStar) {
    ConnectGuider();
    TFormGuide& form = StartGuiding();
    EXPECT_EQ(form.Role(), 2);
    EXPECT_TRUE(form.MarkStarPending) << "guiding starts on that star";
    // The default box when no size is given; -1 below means that the star is to be searched for.
    EXPECT_EQ(panel.StarBoxHalf, 11);
    EXPECT_EQ(panel.StarBoxX, -1);

    // The box's size is halved and kept to 5..50.
    struct Case {
        const char* call;
        int half, x, y;
    };
    // 30 gives 15, 200 gives 100 and is held at 50, 4 gives 2 and is raised to 5. The star is kept
    // as given. The window is already open, so these calls also show that a repeated start takes
    // over the new values.
    for (const Case& c : {Case{"camera.startautoguide(30)", 15, -1, -1}, Case{"camera.startautoguide(200)", 50, -1, -1},
                          Case{"guider.startautoguide(4, 120, 80)", 5, 120, 80}}) {
        EXPECT_EQ(Script("x = " + std::string(c.call)).error, "") << c.call;
        EXPECT_EQ(panel.StarBoxHalf, c.half) << c.call;
        EXPECT_EQ(panel.StarBoxX, c.x) << c.call;
        EXPECT_EQ(panel.StarBoxY, c.y) << c.call;
    }
}

TEST_F(ScriptGuider, WaitStarWaitsForTheSettledGuideWindowUntilItsDeadline) {
    ConnectGuider();
    TFormGuide& form = StartGuiding();
    struct Case {
        const char* script;
        uint32_t ms;
    };
    for (const Case& c : {Case{"camera.waitstar(2.5)", 2500}, Case{"guider.waitstar()", 300000}}) {
        // The window counts as settled from before. The wait has to reset this to 0, or the old
        // settling would end it at once.
        form.SettleState = 2;
        bed.services.ticks += 1000;
        const TScriptRun run = Script(std::string(c.script) + "\nPRINT 1");
        EXPECT_EQ(run.error, "") << c.script;
        EXPECT_EQ(run.runState, rsWaitAutoguide) << c.script;
        EXPECT_TRUE(run.output.empty()) << c.script;
        // The argument is in seconds and the deadline in ticks of the clock at the call: 2.5
        // becomes 2500, and the default is 300 seconds. The clock moves on between the cases, so a
        // deadline left from the earlier one would not match.
        EXPECT_EQ(panel.AutoguideWaitUntil, bed.services.ticks + c.ms) << c.script;
        EXPECT_EQ(form.SettleState, 0) << c.script;
    }
    std::vector<std::string> output;
    // The second script is the one resumed; the first was replaced while it waited, so its PRINT
    // does not appear.
    EXPECT_EQ(Resume(output).runState, rsStopped);
    EXPECT_EQ(output, (std::vector<std::string>{"1"}));
}

TEST_F(ScriptGuider, ThePanelGoesOnWhenTheWindowSettlesOrTheWaitsDeadlinePasses) {
    ConnectGuider();
    TFormGuide& form = StartGuiding();
    ASSERT_TRUE(panel.Windows().scripts);
    TPanelScripts& scripts = *panel.Windows().scripts;
    // The first round ends the wait by the settled window, the second by the deadline while the
    // window stays unsettled.
    for (const bool settles : {true, false}) {
        ASSERT_EQ(Script("camera.waitstar(2)\nPRINT 1").runState, rsWaitAutoguide);
        scripts.TimerChecks();
        // The events are processed after the timer checks so that work left to the event loop is
        // done before the state is read.
        QCoreApplication::processEvents();
        // Neither condition holds yet, so the first check must leave the script waiting and show
        // this in the status line.
        EXPECT_EQ(panel.Basic().RunState, rsWaitAutoguide) << settles;
        EXPECT_EQ(panel.StatusLabel->text(), "Waiting for autoguide ...") << settles;
        if (settles)
            form.SettleState = 2;
        else
            bed.services.ticks += 2001;
        scripts.TimerChecks();
        QCoreApplication::processEvents();
        EXPECT_NE(panel.Basic().RunState, rsWaitAutoguide) << settles;
    }
}

TEST_F(ScriptGuider, TheReferenceMovesByTheComponentsOfAtMostFivePixels) {
    ConnectGuider();
    TFormGuide& form = StartGuiding();
    struct Case {
        double fromX;
        const char* call;
        double x, y;
    };
    // A component of more than five pixels is dropped and not shortened: 7 leaves x at 100, while
    // the 2 beside it still moves y. Exactly 5 is accepted. The reference does not go below 1, so
    // 3 - 4 gives 1 and not -1.
    for (const Case& c : {Case{100, "guider.movereference(7, 2)", 100, 102},
                          Case{100, "guider.movereference(-3, 5)", 97, 105},
                          Case{100, "guider.movereference(0.5, -6)", 100.5, 100},
                          Case{3, "guider.movereference(-4, -99.5)", 1, 100}}) {
        form.SetReference(c.fromX, 100);
        ASSERT_EQ(Script(c.call).error, "") << c.call;
        EXPECT_DOUBLE_EQ(form.ReferenceX(), c.x) << c.call;
        EXPECT_DOUBLE_EQ(form.ReferenceY(), c.y) << c.call;
    }
}

TEST_F(ScriptGuider, WithoutArgumentsTheReferenceIsDitheredByTheSeriesAmounts) {
    ConnectGuider();
    TFormGuide& form = StartGuiding();
    auto* series = dynamic_cast<TSequence*>(panel.Windows().sequence.get());
    ASSERT_NE(series, nullptr);
    // A fixed seed makes the drawn offsets the same on each run.
    SetRandomSeed(7);
    series->DitherX->SetValue(0);
    series->DitherY->SetValue(0);
    form.SetReference(100, 100);
    ASSERT_EQ(Script("guider.movereference()").error, "");
    // Zero amounts must leave the reference exactly where it was, even though an offset is drawn.
    EXPECT_DOUBLE_EQ(form.ReferenceX(), 100);
    EXPECT_DOUBLE_EQ(form.ReferenceY(), 100);
    // 4 and 2 pixels: within an ellipse of 0.75 of them around the reference.
    series->DitherX->SetValue(4);
    series->DitherY->SetValue(2);
    // The ellipse lies around the undithered reference: 100 less the offset the first dither took.
    const double ox = form.DitherState().ox, oy = form.DitherState().oy;
    ASSERT_EQ(Script("guider.movereference()").error, "");
    // The half axes are 0.75 * 4 = 3 and 0.75 * 2 = 1.5, and the offsets are kept in units of
    // them. A dither replaces the previous offset, so the move in x is 3 times the new offset less
    // ox. Dividing by 3 and adding ox gives the new offset, which has to lie in the unit circle.
    const double dx = (form.ReferenceX() - 100) / 3 + ox, dy = (form.ReferenceY() - 100) / 1.5 + oy;
    // Without this check a call that moves nothing could pass the ellipse test.
    EXPECT_GT(std::hypot(form.ReferenceX() - 100, form.ReferenceY() - 100), 0);
    EXPECT_LE(std::hypot(dx, dy), 1 + 1e-9);
}

TEST_F(ScriptGuider, StopUnchecksTheCorrectionsAndCloseClosesTheWindow) {
    ConnectGuider();
    TFormGuide& form = StartGuiding();
    for (QCheckBox* box : {form.CbEnableX, form.CbEnableYP, form.CbEnableYM}) box->setChecked(true);
    ASSERT_EQ(Script("guider.stop()").error, "");
    // Stopping ends the corrections but leaves the window open.
    ASSERT_NE(Form(), nullptr);
    for (QCheckBox* box : {form.CbEnableX, form.CbEnableYP, form.CbEnableYM}) EXPECT_FALSE(box->isChecked());

    // The drift log of the open window.
    const TScriptRun log = Script("PRINT guidelog.text()");
    // The log arrives as a single output entry, with its line breaks inside.
    ASSERT_EQ(log.output.size(), 1u);
    EXPECT_EQ(log.output[0], form.LogLines());
    EXPECT_EQ(log.output[0].rfind("RA, DEC, TIME.", 0), 0u);

    // Stop has cleared the boxes, so one is checked again to show that close clears it by itself.
    form.CbEnableX->setChecked(true);
    ASSERT_EQ(Script("guider.close()").error, "");
    // The form object outlives the closing of its window, so the box can still be read, while
    // Form() already returns null.
    EXPECT_FALSE(form.CbEnableX->isChecked());
    EXPECT_EQ(Form(), nullptr);
    EXPECT_EQ(Script("guider.stop()\nguider.close()").error, "") << "a closed window is left alone";
}

TEST_F(ScriptGuider, TheInversionOptionsCheckTheActiveSetsBoxes) {
    ConnectGuider();
    TFormGuide& form = StartGuiding();
    // The inversion boxes exist once for each of two setups, and the options act on the setup
    // chosen by the radio buttons.
    const int set = form.RGSetup[1]->isChecked() ? 1 : 0;
    struct Case {
        const char* script;
        bool ra, dec;
    };
    // Option names ignore case. A value switches the inversion on when it is a number such as 1 or
    // 2.5; 0, -1 and a text that is no number switch it off. The cases build on each other: the
    // second turns off what the first turned on, and the last touches declination alone, so right
    // ascension keeps the state of the second.
    for (const Case& c : {Case{"setoption(\"GuideInvRA\", \"1\")\nsetoption(\"guideinvdec\", \"0\")", true, false},
                          Case{"setoption(\"guideinvra\", \"-1\")\nsetoption(\"GUIDEINVDEC\", \"2.5\")", false, true},
                          Case{"setoption(\"guideinvdec\", \"no\")", false, false}}) {
        EXPECT_EQ(Script(c.script).error, "") << c.script;
        EXPECT_EQ(form.CbInvX[set]->isChecked(), c.ra) << c.script;
        EXPECT_EQ(form.CbInvY[set]->isChecked(), c.dec) << c.script;
    }
}

TEST_F(ScriptGuider, TheLostStarFlagIsTheTelescopeWindows) {
    TFormTele* tele = ScriptTelescopeWindow();
    ASSERT_NE(tele, nullptr);
    // The script reads the flag from the telescope window at the time of the call, with neither
    // camera nor guide window needed. Changing it between two runs shows that no earlier value is
    // kept.
    tele->StarLost = true;
    EXPECT_EQ(Script("PRINT autoguideloststar()").output, (std::vector<std::string>{"1"}));
    tele->StarLost = false;
    EXPECT_EQ(Script("PRINT autoguideloststar()").output, (std::vector<std::string>{"0"}));
}

} // namespace
