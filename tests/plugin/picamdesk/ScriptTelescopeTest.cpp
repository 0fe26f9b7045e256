// The script's telescope functions on the panel's telescope window with the simulator mount:
// the connection check, goto while a slew runs, timed moves by direction and the speed.
#include "tests/plugin/picamdesk/ScriptTestBed.h"

#include "plugin/camera/uSimulState.h"
#include "plugin/picamdesk/uFormTele.h"
#include "plugin/picamdesk/uFormTelSim.h"
#include "plugin/picamdesk/uSimulatorTE.h"
#include "plugin/picamdesk/uTeleProtocols.h"

#include <QComboBox>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct ScriptTelescope : TScriptPanelBed, ::testing::Test {
    TSimulatorRandom previousRandom = SetSimulatorRandom([](int32_t) { return 0; });
    TFormTele* window = nullptr;

    void SetUp() override {
        window = dynamic_cast<TFormTele*>(panel.Windows().telescope->Window());
        ASSERT_NE(window, nullptr);
        window->GotoList->setCurrentIndex(gpSimulator);
    }
    ~ScriptTelescope() override {
        if (window != nullptr) window->DisconnectIfConnected();
        delete SimulatorWindow();
        SetSimulatorRandom(previousRandom);
    }
    double Declination() {
        bed.services.ticks += 1000; // past the age of the last reading
        const TScriptRun run = Script("PRINT telescope.dec()");
        EXPECT_EQ(run.error, "");
        double dec = 0;
        if (run.output.size() == 1) std::sscanf(run.output[0].c_str(), "%lf", &dec);
        return dec;
    }
};

TEST_F(ScriptTelescope, WithoutAMountTheFunctionsStop) {
    struct Case {
        const char* script;
        const char* error;
    };
    for (const Case& c : {Case{"x = telescope.ra()", "Telescope not connected - Line: 1"},
                          Case{"PRINT 1\nx = telescope.goto(1, 2)", "Telescope not connected - Line: 2"},
                          Case{"telescope.pulse(\"N\", 1)", "Telescope not connected - Line: 1"},
                          Case{"telescope.pulse(1, 1)", "Wrong parameters in function \"telescope.pulse\" - Line: 1"},
                          Case{"IF telescope.connected() <> 0 THEN x = 1/0", ""}})
        EXPECT_EQ(Script(c.script).error, c.error) << c.script;
}

TEST_F(ScriptTelescope, AGotoWhileTheWindowReportsASlewReturnsZero) {
    const TScriptRun run = Script("telescope.connect()\nPRINT telescope.connected()\n"
                                  "PRINT telescope.goto(9.1, -14)\nPRINT telescope.goto(3, 4)");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.output, (std::vector<std::string>{"1", "1", "0"}));
    EXPECT_EQ(window->TargetRa(), 9.1);
    EXPECT_EQ(window->TargetDec(), -14);
    Script("telescope.disconnect()");
    EXPECT_FALSE(window->IsConnected());
}

TEST_F(ScriptTelescope, PulsesMoveByDirectionAndSignAndLongOnesFail) {
    ASSERT_EQ(Script("telescope.connect()\ntelescope.speed(9)").error, "");
    EXPECT_EQ(window->SpeedBox->currentIndex(), 3);
    ASSERT_EQ(Script("telescope.speed(-3)").error, "");
    EXPECT_EQ(window->SpeedBox->currentIndex(), 0);
    EXPECT_EQ(Script("telescope.pulse(\"N\", 11)").error, "Pulse longer than 10 seconds - Line: 1");
    EXPECT_EQ(Script("telescope.pulse(\"north\", -10.001)").error, "Pulse longer than 10 seconds - Line: 1");
    double moved[3] = {};
    const char* pulses[3] = {"telescope.pulse(\"N\", -2)", "telescope.pulse(\"s\", 2)", "telescope.pulse(\"North\", 2)"};
    for (int i = 0; i < 3; ++i) {
        const double before = Declination();
        EXPECT_EQ(Script(pulses[i]).error, "") << pulses[i];
        QCoreApplication::processEvents(); // the simulator's move ends on its event
        moved[i] = Declination() - before;
    }
    EXPECT_LT(moved[0], 0);
    // The scripts print ten digits.
    EXPECT_NEAR(moved[1], moved[0], 1e-9);
    EXPECT_NEAR(moved[2], -moved[0], 1e-9);
}

} // namespace
