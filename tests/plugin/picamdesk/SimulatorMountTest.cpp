// The simulated mount and its window: slews, moves that shift the simulated sky, the log of its
// commands, and the telescope window it belongs to.
#include "plugin/picamdesk/telescope/uSimulatorTE.h"

#include "plugin/camera/uSimulState.h"
#include "plugin/picamdesk/telescope/uFormTele.h"
#include "plugin/picamdesk/telescope/uFormTelSim.h"
#include "plugin/picamdesk/telescope/uTeleProtocols.h"
#include "tests/core/TempHome.h"
#include "tests/plugin/picamdesk/RecordingServices.h"
#include "tests/views/controls/TestApplication.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <string>

namespace {

struct SimulatorMount : TWithApplication, ::testing::Test {
    TTempHome home;
    TRecordingServices services;
    TDeskServices* previous = SetDeskServices(&services);
    TSimulatorRandom previousRandom = SetSimulatorRandom([](int32_t) { return 0; });
    TSimulatorTE mount;

    SimulatorMount() {
        EXPECT_TRUE(mount.Connect(0, true, false));
        QCoreApplication::processEvents();
    }
    ~SimulatorMount() override {
        delete SimulatorWindow();
        SetSimulatorRandom(previousRandom);
        SetDeskServices(previous);
    }
    static TFormTelSim& Window() { return *SimulatorWindow(); }
    static std::string Log(size_t line) { return Window().LogLines[line]->text().toStdString(); }
};

TEST_F(SimulatorMount, ItsWindowStartsFromTheDateAndAGotoReachesTheTarget) {
    ASSERT_NE(SimulatorWindow(), nullptr);
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(Log(0), "Connected");
    double ra = 0, dec = 0;
    ASSERT_TRUE(mount.GetRaDec(ra, dec));
    EXPECT_DOUBLE_EQ(ra, 15.0 / 15 + 2 * 3 + 2); // 2023-03-15
    EXPECT_DOUBLE_EQ(dec, -15);
    EXPECT_EQ(Window().RaLabel->text().left(6), "RA:   ");

    ASSERT_TRUE(mount.GotoRaDec(9.1, -14));
    EXPECT_TRUE(mount.IsSlewing());
    EXPECT_EQ(Log(0), "Goto 9.1 -14");
    int steps = 0;
    while (mount.IsSlewing() && steps < 100) {
        Window().Step();
        ++steps;
    }
    EXPECT_EQ(steps, 7) << "the RA axis needs the most steps";
    ASSERT_TRUE(mount.GetRaDec(ra, dec));
    EXPECT_DOUBLE_EQ(ra, 9.1);
    EXPECT_DOUBLE_EQ(dec, -14);
    EXPECT_EQ(Log(0), "Goto OK");
    EXPECT_EQ(Log(1), "Goto 9.1 -14");
}

TEST_F(SimulatorMount, ItsWindowIsWideEnoughForItsCaption) {
    QCoreApplication::processEvents();
    EXPECT_GT(Window().width(), Window().fontMetrics().horizontalAdvance(Window().windowTitle()));
}

TEST_F(SimulatorMount, TimedMovesIntegrateAtTheChosenSpeedAndSingleOnesShiftTheSky) {
    EXPECT_TRUE(mount.SetRate(3));
    double ra0 = 0, dec0 = 0, ra = 0, dec = 0;
    mount.GetRaDec(ra0, dec0);
    PluginSimulation().ResetSkyOffset();
    EXPECT_TRUE(mount.MoveWest(500));
    QCoreApplication::processEvents();
    mount.GetRaDec(ra, dec);
    EXPECT_NEAR(ra, ra0 - 0.5 * 0.18345 / 15, 1e-12);
    EXPECT_DOUBLE_EQ(dec, dec0);
    const TSimulationValues sky = PluginSimulation().Snapshot();
    EXPECT_TRUE(sky.dx != 0 || sky.dy != 0);

    PluginSimulation().ResetSkyOffset();
    EXPECT_TRUE(mount.MoveNorthEast(-1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Window().Arrows[1]->isVisibleTo(&Window()) && Window().Arrows[2]->isVisibleTo(&Window()));
    EXPECT_FALSE(Window().Arrows[0]->isVisibleTo(&Window()));
    services.ticks += 1000;
    EXPECT_TRUE(mount.StopAll());
    QCoreApplication::processEvents();
    mount.GetRaDec(ra0, dec0);
    EXPECT_NEAR(dec0, dec + 0.18345, 1e-12);
    EXPECT_NEAR(ra0, ra + 0.18345 / 15, 1e-12);
    const TSimulationValues still = PluginSimulation().Snapshot();
    EXPECT_TRUE(still.dx == 0 && still.dy == 0) << "diagonals leave the sky";
}

TEST_F(SimulatorMount, CommandsAreLogged) {
    struct {
        TDeviceOutcome (*command)(TSimulatorTE&);
        const char* log;
    } cases[] = {
        {[](TSimulatorTE& m) { return m.SetRate(2); }, "Speed 2"},
        {[](TSimulatorTE& m) { return m.FocuserCommand(kFocusIn); }, "Focus In"},
        {[](TSimulatorTE& m) { return m.FocuserCommand(kFocusSlow); }, "Focus Slow"},
        {[](TSimulatorTE& m) { return m.AbortSlew(); }, "Goto stopped"},
        {[](TSimulatorTE& m) { return m.Park(); }, "Park"},
        {[](TSimulatorTE& m) { return m.Unpark(); }, "Unpark"},
        {[](TSimulatorTE& m) { return m.StartTracking(); }, "Start tracking"},
        {[](TSimulatorTE& m) { return m.StopTracking(); }, "Stop tracking"},
        {[](TSimulatorTE& m) { return m.SyncTo(1.5, -2); }, "Sync 1.5 -2"},
        {[](TSimulatorTE& m) { return m.Sync(); }, "Resync"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.command(mount)) << c.log;
        QCoreApplication::processEvents();
        EXPECT_EQ(Log(0), c.log);
    }
    EXPECT_EQ(Log(6), "Goto stopped") << "seven lines, newest on top";
    double ra = 0, dec = 0;
    mount.GetRaDec(ra, dec);
    EXPECT_DOUBLE_EQ(ra, 9) << "resync goes to the target, which a sync-to leaves at the start";
    EXPECT_DOUBLE_EQ(dec, -15);
}

TEST_F(SimulatorMount, ClosingTheWindowDisconnectsTheTelescopeWindow) {
    TFormTele form(nullptr);
    form.GotoList->setCurrentIndex(gpSimulator);
    ASSERT_TRUE(form.Connect(true));
    EXPECT_TRUE(form.GotoRaDec(3, 4));
    Window().close();
    EXPECT_FALSE(form.IsConnected());
    EXPECT_EQ(form.TargetRa(), -1);
    QCoreApplication::processEvents();
    EXPECT_EQ(Log(0), "Disconnected");
    // A disconnect from the telescope window closes it without coming back.
    ASSERT_TRUE(form.Connect(true));
    EXPECT_TRUE(Window().isVisible());
    form.DisconnectIfConnected();
    EXPECT_FALSE(Window().isVisible());
}

} // namespace
