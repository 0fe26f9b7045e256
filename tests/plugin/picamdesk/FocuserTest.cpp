// The focusers: the simulated one against the desk clock and the simulated sky, the LX200 one
// behind a telescope window with a mount on a pseudo-terminal, and network ones on a loopback peer.
#include "plugin/picamdesk/focus/uAscomFocuser.h"
#include "plugin/picamdesk/focus/uLx200Focuser.h"
#include "plugin/picamdesk/focus/uSimulatorFocuser.h"

#include "PtyPeer.h"
#include "plugin/camera/uSimulState.h"
#include "plugin/picamdesk/telescope/uFormTelSim.h"
#include "plugin/picamdesk/telescope/uFormTele.h"
#include "plugin/picamdesk/host/uPluginLink.h"
#include "plugin/picamdesk/telescope/uSimulatorTE.h"
#include "plugin/picamdesk/telescope/uTeleProtocols.h"
#include "plugin/picamdesk/telescope/mounts/uTelescope.h"
#include "tests/core/TempHome.h"
#include "tests/plugin/picamdesk/FocuserPeer.h"
#include "tests/views/controls/TestApplication.h"

#include <QComboBox>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct SimulatorFocuser : ::testing::Test {
    TRecordingServices services;
    TDeskServices* previous = SetDeskServices(&services);
    TSimulatorFocuser focuser;
    SimulatorFocuser() { EXPECT_TRUE(focuser.Connect("", true)); }
    ~SimulatorFocuser() override {
        PluginSimulation().SetSharpness(1);
        SetDeskServices(previous);
    }
    float Sharpness() const { return PluginSimulation().Snapshot().sharpness; }
};

TEST_F(SimulatorFocuser, QualityFallsWithTheFourthPowerOfTheDistance) {
    EXPECT_EQ(focuser.ReadPosition(), 10000);
    EXPECT_EQ(focuser.MaxStep, 20000);
    EXPECT_TRUE(focuser.GotoAbsolute(15000));
    EXPECT_TRUE(focuser.IsMoving());
    services.ticks += 5000;
    EXPECT_FALSE(focuser.IsMoving());
    EXPECT_EQ(focuser.ReadPosition(), 15000);
    EXPECT_DOUBLE_EQ(focuser.FocusQuality(), 0.0625);
    EXPECT_FLOAT_EQ(Sharpness(), 0.0625f);
    EXPECT_TRUE(focuser.GotoAbsolute(-50));
    services.ticks += 20000;
    EXPECT_EQ(focuser.ReadPosition(), 0);
    EXPECT_DOUBLE_EQ(focuser.FocusQuality(), 0);
    focuser.Disconnect();
    EXPECT_FLOAT_EQ(Sharpness(), 1);
}

TEST_F(SimulatorFocuser, PositionRunsOneStepPerMillisecondBothWays) {
    EXPECT_TRUE(focuser.GotoAbsolute(11000));
    services.ticks += 400;
    EXPECT_EQ(focuser.ReadPosition(), 10400);
    services.ticks += 600;
    EXPECT_TRUE(focuser.GotoAbsolute(9000));
    services.ticks += 250;
    EXPECT_EQ(focuser.ReadPosition(), 10750);
    EXPECT_TRUE(focuser.IsMoving());
}

TEST_F(SimulatorFocuser, ARelativeMoveDuringAMoveStartsFromItsTarget) {
    EXPECT_TRUE(focuser.GotoAbsolute(12000));
    services.ticks += 100;
    EXPECT_TRUE(focuser.GotoRelative(-500));
    EXPECT_TRUE(focuser.IsMoving());
    services.ticks += 200;
    EXPECT_EQ(focuser.ReadPosition(), 11800);
    services.ticks += 300;
    EXPECT_EQ(focuser.ReadPosition(), 11500);
}

TEST_F(SimulatorFocuser, AClockThatWrapsStillEndsTheMove) {
    services.ticks = 0xFFFFFF00u;
    EXPECT_TRUE(focuser.GotoAbsolute(10512));
    services.ticks += 0x180u; // past zero
    EXPECT_TRUE(focuser.IsMoving());
    services.ticks += 0x100u;
    EXPECT_FALSE(focuser.IsMoving());
    EXPECT_EQ(focuser.ReadPosition(), 10512);
}

struct TFakePanel : TCameraPanel {
    void ShowAllPanels() override {}
    void SetScriptText(const std::string&) override {}
    void PanelCommand(int) override {}
};

constexpr int kFocuserPort = 6;

struct Lx200Focuser : TWithApplication, ::testing::Test {
    TTempHome home;
    TPtyPeer peer{kFocuserPort};
    TPeerServices services{peer};
    TFakePanel panel;
    std::unique_ptr<TFormTele> tele = std::make_unique<TFormTele>(&panel);

    bool ConnectMount(int protocol) {
        tele->GotoList->setCurrentIndex(protocol);
        tele->PortList->setCurrentIndex(kFocuserPort - 1);
        peer.replies = {{"\x06", "A"}, {":GZ#", "123*45#"}};
        const bool connected = tele->Connect(true);
        peer.Take();
        return connected;
    }
    ~Lx200Focuser() override {
        tele.reset();
        delete SimulatorWindow();
    }
};

TEST_F(Lx200Focuser, RunsTheMountsFocuserMotor) {
    ASSERT_TRUE(ConnectMount(gpLx200));
    std::unique_ptr<TFocuser> focuser = CreateFocuser(1, tele.get());
    ASSERT_TRUE(focuser->Connect("", false));
    for (int code : {kFocusIn, kFocusStop, kFocusOut, kFocusStop, kFocusFast, kFocusSlow}) EXPECT_TRUE(focuser->Move(code));
    EXPECT_EQ(peer.Take(), "#:F+##:FQ##:F-##:FQ##:FF##:FS#");
    EXPECT_EQ(focuser->GotoRelative(100).Kind, TOutcome::Refused) << "no position to move by";
    EXPECT_EQ(focuser->ReadPosition(), 0);
    EXPECT_FALSE(focuser->IsMoving());
    EXPECT_FALSE(focuser->HasPosition());
}

TEST_F(Lx200Focuser, NeedsAConnectedLx200Mount) {
    TLX200Focuser nothing(nullptr);
    EXPECT_FALSE(nothing.Connect("", false));
    EXPECT_EQ(nothing.ErrorText, "Telescope is not connected.");
    TLX200Focuser focuser(tele.get());
    EXPECT_FALSE(focuser.Connect("", false));
    EXPECT_EQ(focuser.ErrorText, "Telescope is not connected.");
    ASSERT_TRUE(ConnectMount(gpSimulator));
    EXPECT_FALSE(focuser.Connect("", false));
    EXPECT_EQ(focuser.ErrorText, "LX200 protocol is required.");
}

struct AscomFocuser : TWithApplication, ::testing::Test {
    TTempHome home;
};

TEST_F(AscomFocuser, ARelativeOneMovesByTheDifferenceFromItsVirtualPosition) {
    TFocuserPeer bench;
    TAscomFocuser focuser;
    ASSERT_TRUE(focuser.Connect(bench.Id(), true));
    EXPECT_FALSE(bench.Journal("chooser"));
    EXPECT_EQ(focuser.DriverId, bench.Id());
    EXPECT_EQ(bench.peer.Value("connected"), "true");
    EXPECT_FALSE(focuser.IsAbsolute());
    EXPECT_EQ(focuser.ReadPosition(), 10000);
    EXPECT_TRUE(focuser.GotoAbsolute(10250));
    EXPECT_TRUE(focuser.GotoRelative(-400));
    EXPECT_EQ(focuser.ReadPosition(), 9850);
    EXPECT_EQ(focuser.LastPosition(), 9850);
    EXPECT_EQ(bench.Moves(), (std::vector<int64_t>{250, -400}));
    // A failing device is told: the virtual position still follows the request.
    bench.peer.Fail("move");
    EXPECT_EQ(focuser.GotoRelative(50).Kind, TOutcome::Refused);
    EXPECT_EQ(focuser.ReadPosition(), 9900);
    EXPECT_FALSE(focuser.IsMoving()) << "a member the device lacks reads as still";
    focuser.Disconnect();
    EXPECT_EQ(bench.peer.Value("connected"), "false");
}

TEST_F(AscomFocuser, AnAbsoluteOneIsClampedToItsRange) {
    TFocuserPeer bench(true, 5000);
    TAscomFocuser focuser;
    ASSERT_TRUE(focuser.Connect(bench.Id(), true));
    EXPECT_TRUE(focuser.IsAbsolute());
    EXPECT_EQ(focuser.MaxStep, 5000);
    EXPECT_TRUE(focuser.GotoAbsolute(7000));
    EXPECT_TRUE(focuser.GotoAbsolute(-3));
    EXPECT_TRUE(focuser.GotoAbsolute(1200));
    EXPECT_EQ(bench.Moves(), (std::vector<int64_t>{5000, 0, 1200}));
    EXPECT_EQ(focuser.ReadPosition(), 1200);
    EXPECT_TRUE(focuser.GotoRelative(100));
    EXPECT_EQ(focuser.ReadPosition(), 1300);
    bench.peer.Set("ismoving", "true");
    EXPECT_TRUE(focuser.IsMoving());
    bench.peer.Fail("ismoving");
    EXPECT_FALSE(focuser.IsMoving());
    bench.peer.SetHandler(nullptr);
    bench.peer.Fail("position");
    EXPECT_EQ(focuser.ReadPosition(), 0);
    EXPECT_EQ(focuser.LastPosition(), 1300);
}

TEST_F(AscomFocuser, TheChooserNamesTheDeviceAndFailuresHaveTheirTexts) {
    TFocuserPeer bench;
    TAscomFocuser focuser;
    ASSERT_TRUE(focuser.Connect("", true)); // nothing remembered: the chooser even when silent
    EXPECT_TRUE(bench.Journal("chooser [localhost:11111]"));
    EXPECT_EQ(focuser.DriverId, bench.Id());
    bench.services.journal.clear();
    // Connected again in the same run: the same device without the chooser.
    ASSERT_TRUE(focuser.Connect(bench.Id(), false));
    EXPECT_FALSE(bench.Journal("chooser [" + bench.peer.Server() + "]"));
    // A device remembered from an earlier run: the chooser, opened at its server.
    const std::string earlier = "alpaca:" + bench.peer.Server() + "/focuser/7";
    ASSERT_TRUE(focuser.Connect(earlier, false));
    EXPECT_TRUE(bench.Journal("chooser [" + bench.peer.Server() + "]")) << "opened at the remembered server";

    bench.accept = false;
    EXPECT_FALSE(focuser.Connect(earlier, false));
    EXPECT_EQ(focuser.ErrorText, "ASCOM driver not found.");
    EXPECT_FALSE(focuser.Connect("alpaca:127.0.0.1:1/focuser/0", true));
    EXPECT_EQ(focuser.ErrorText, "ASCOM focuser not found.");
    bench.peer.Fail("connected");
    EXPECT_FALSE(focuser.Connect(bench.Id(), true));
    EXPECT_EQ(focuser.ErrorText, "ASCOM Focuser is not responding.");
    bench.peer.ClearRequests();
    EXPECT_EQ(focuser.GotoRelative(10).Kind, TOutcome::NotSent);
    EXPECT_TRUE(bench.peer.Requests().empty()) << "the object was let go";
}

} // namespace
