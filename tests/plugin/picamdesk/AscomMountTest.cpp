// The ASCOM mount over the network device client, against a loopback peer: the chooser and the
// remembered id, capabilities, guide pulses and axis moves, goto, and the connection failures.
#include "plugin/picamdesk/telescope/mounts/uAscomTE.h"

#include "plugin/picamdesk/telescope/uFormTele.h"
#include "plugin/picamdesk/host/uPluginLink.h"
#include "plugin/picamdesk/telescope/uTeleProtocols.h"
#include "tests/core/TempHome.h"
#include "tests/plugin/picamdesk/RecordingServices.h"
#include "tests/views/controls/TestApplication.h"
#include "tests/views/platform/AlpacaPeer.h"
#include "views/platform/AlpacaChooser.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

constexpr const char* kOneMount = R"([{"DeviceName":"Mount","DeviceType":"Telescope","DeviceNumber":0}])";

struct AscomMount : TWithApplication, ::testing::Test {
    TTempHome home;
    std::optional<TAlpacaPeer> peer{std::in_place};
    TRecordingServices services;
    TDeskServices* previous = SetDeskServices(&services);
    TAlpacaChooserRunner previousRunner;
    std::string server; // where the chooser looks
    bool accept = true;
    std::function<void()> whileChoosing;
    TAscomTE mount;

    AscomMount() {
        RegisterAlpacaClasses();
        services.objects = [](const std::string& id) { return CreateAutomationObject(id); };
        server = peer->Server();
        peer->Set("name", "\"Mount\"");
        peer->SetDevices(kOneMount);
        previousRunner = SetAlpacaChooserRunner([this](TAlpacaChooser& chooser) {
            services.journal.push_back("chooser [" + chooser.Server->text().toStdString() + "]");
            chooser.Server->setText(QString::fromStdString(server));
            chooser.Search();
            chooser.Devices->setCurrentRow(0);
            if (whileChoosing) whileChoosing();
            return accept;
        });
        AscomTelescopeProgId().clear();
    }
    ~AscomMount() override {
        SetAlpacaChooserRunner(previousRunner);
        SetDeskServices(previous);
        AscomTelescopeProgId().clear();
    }
    void Capabilities(bool setTracking, bool pulseGuide, bool moveAxis) {
        peer->Set("cansettracking", setTracking ? "true" : "false");
        peer->Set("canpulseguide", pulseGuide ? "true" : "false");
        peer->Set("canmoveaxis", moveAxis ? "true" : "false");
    }
    void Connect() {
        ASSERT_TRUE(mount.Connect(0, false, false));
        peer->ClearRequests();
        services.journal.clear();
        services.ticks = 0;
    }
    // The member and its fields other than the client's, of every request.
    std::vector<std::string> Sent() const {
        std::vector<std::string> lines;
        for (const auto& request : peer->Requests()) {
            std::string line = request.Method + " " + request.Member();
            for (const auto& [name, value] : request.Fields)
                if (name != "ClientID" && name != "ClientTransactionID") line += " " + name + "=" + value;
            lines.push_back(line);
        }
        return lines;
    }
    // The event loop runs until the timed move's stop went.
    void EndTheMove() {
        QElapsedTimer clock;
        clock.start();
        // The pending stop's timer wakes the wait.
        while (mount.MoveGoesOn() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ASSERT_FALSE(mount.MoveGoesOn());
    }
    bool Boxed(const std::string& text) const {
        return std::any_of(services.journal.begin(), services.journal.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

TEST_F(AscomMount, TheChooserGivesTheIdWhichIsRememberedOnceTheObjectExists) {
    peer->Set("cansync", "true");
    ASSERT_TRUE(mount.Connect(3, false, false)); // nothing remembered: the chooser is shown
    EXPECT_TRUE(Boxed("chooser [localhost:11111]"));
    EXPECT_EQ(AscomTelescopeProgId(), peer->Id("telescope", 0));
    EXPECT_EQ(peer->Value("connected"), "true");
    EXPECT_TRUE(mount.Supports(kCanSync));
    EXPECT_TRUE(mount.Supports(0x80 | kCanSync)) << "the high bit is ignored";
    EXPECT_TRUE(mount.Supports(kCanChooseRate));
    EXPECT_FALSE(mount.Supports(kAdaptiveOptics));
    mount.Disconnect();
    EXPECT_EQ(peer->Value("connected"), "false");

    // Remembered and silent: no chooser.
    services.journal.clear();
    ASSERT_TRUE(mount.Connect(0, false, false));
    EXPECT_FALSE(Boxed("chooser"));
    // Connect after Disconnect, errors shown: the same device again without the chooser.
    mount.Disconnect();
    services.journal.clear();
    ASSERT_TRUE(mount.Connect(0, true, false));
    EXPECT_FALSE(Boxed("chooser"));
    EXPECT_EQ(peer->Value("connected"), "true");
    // A device remembered from an earlier run: the chooser, opened at the remembered server.
    mount.Disconnect();
    AscomTelescopeProgId() = peer->Id("telescope", 1);
    services.journal.clear();
    ASSERT_TRUE(mount.Connect(0, true, false));
    EXPECT_TRUE(Boxed("chooser [" + peer->Server() + "]"));
    EXPECT_EQ(AscomTelescopeProgId(), peer->Id("telescope", 0));
}

// A reconnect that fails leaves the next Connect to the chooser.
TEST_F(AscomMount, AFailedReconnectChoosesAgain) {
    ASSERT_TRUE(mount.Connect(0, true, false));
    mount.Disconnect();
    peer.reset(); // the server is gone
    services.journal.clear();
    EXPECT_FALSE(mount.Connect(0, true, false));
    EXPECT_FALSE(Boxed("chooser"));
    peer.emplace();
    peer->Set("name", "\"Mount\"");
    peer->SetDevices(kOneMount);
    server = peer->Server();
    services.journal.clear();
    ASSERT_TRUE(mount.Connect(0, true, false));
    EXPECT_TRUE(Boxed("chooser"));
    EXPECT_EQ(AscomTelescopeProgId(), peer->Id("telescope", 0));
}

TEST_F(AscomMount, CapabilitiesThatFailToReadKeepTheirDefaults) {
    Connect();                              // the peer has none of them
    EXPECT_TRUE(mount.Supports(kCanGoto));  // CanSlew, CanSlewAsync true
    EXPECT_FALSE(mount.Supports(kCanSync)); // CanSync false
    EXPECT_EQ(mount.SetRate(kGuideRate).Kind, TOutcome::Refused); // CanSetTracking false
    EXPECT_EQ(mount.MoveWest(500).Kind, TOutcome::Refused);       // no pulse guide, no axis, no rates
    EXPECT_EQ(services.ticks, 0u);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(mount.StartTracking().Kind, TOutcome::Refused);
    EXPECT_TRUE(Sent().empty());
    ASSERT_TRUE(mount.GotoRaDec(5.5, 20)); // asynchronous slews assumed
    EXPECT_EQ(Sent(), (std::vector<std::string>{"PUT targetrightascension TargetRightAscension=5.5",
                                                "PUT targetdeclination TargetDeclination=20",
                                                "PUT slewtotargetasync"}));
    EXPECT_TRUE(mount.IsTracking()) << "a failed read";
    EXPECT_EQ(mount.SideOfPier(), -1);
    EXPECT_FALSE(mount.Supports(kCanReadPosition));
    peer->Set("rightascension", "3.25");
    peer->Set("declination", "-12.5");
    EXPECT_TRUE(mount.Supports(kCanReadPosition));
    double ra = 0, dec = 0;
    ASSERT_TRUE(mount.GetRaDec(ra, dec));
    EXPECT_EQ(ra, 3.25);
    EXPECT_EQ(dec, -12.5);
}

TEST_F(AscomMount, AGuideRateMoveIsAPulseThatTimesItself) {
    Capabilities(true, true, true);
    Connect();
    EXPECT_TRUE(mount.SetRate(kGuideRate));
    EXPECT_TRUE(mount.MoveWest(500));
    EXPECT_EQ(Sent(), std::vector<std::string>{"PUT pulseguide Direction=3 Duration=500"});
    EXPECT_EQ(services.ticks, 10u) << "the pause after the RA pulse, not the pulse";
    peer->ClearRequests();
    EXPECT_TRUE(mount.MoveNorthEast(-1));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"PUT pulseguide Direction=2 Duration=1000",
                                                "PUT pulseguide Direction=0 Duration=1000"}));
    peer->ClearRequests();
    EXPECT_TRUE(mount.MoveSouth(300));
    EXPECT_EQ(Sent(), std::vector<std::string>{"PUT pulseguide Direction=1 Duration=300"});
}

TEST_F(AscomMount, FasterMovesDriveTheAxesOrTheTrackingRates) {
    Capabilities(true, true, true);
    Connect();
    EXPECT_TRUE(mount.SetRate(kCentreRate)); // 72"/s
    EXPECT_TRUE(mount.MoveEast(300));
    EndTheMove();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"PUT moveaxis Axis=0 Rate=0.02", "PUT moveaxis Axis=1 Rate=0",
                                                "PUT moveaxis Axis=0 Rate=0", "PUT moveaxis Axis=1 Rate=0"}));
    peer->ClearRequests();
    peer->Fail("moveaxis");
    EXPECT_EQ(mount.MoveSouth(-1).Kind, TOutcome::Refused);
    EXPECT_EQ(Sent(), std::vector<std::string>{"PUT moveaxis Axis=0 Rate=0"})
        << "no Dec call after the RA one failed";

    mount.Disconnect();
    Capabilities(true, false, false);
    Connect();
    EXPECT_TRUE(mount.SetRate(kFindRate)); // 600"/s
    EXPECT_TRUE(mount.MoveNorthWest(-1));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"PUT rightascensionrate RightAscensionRate=-40",
                                                "PUT declinationrate DeclinationRate=600"}));
    EXPECT_EQ(services.ticks, 0u) << "open-ended";
    peer->ClearRequests();
    EXPECT_TRUE(mount.StopAll());
    EXPECT_EQ(Sent(), (std::vector<std::string>{"PUT rightascensionrate RightAscensionRate=0",
                                                "PUT declinationrate DeclinationRate=0"}));
}

constexpr const char* kEastStart = "PUT moveaxis Axis=0 Rate=0.02";
constexpr const char* kNorthStart = "PUT moveaxis Axis=1 Rate=0.02";
constexpr const char* kRaStop = "PUT moveaxis Axis=0 Rate=0";
constexpr const char* kDecStop = "PUT moveaxis Axis=1 Rate=0";

// A timed move returns once the motion started; the thread takes its events while the mount
// moves, and the stop goes out once, after the length, from the event loop.
TEST_F(AscomMount, ATimedMoveReturnsAtOnceAndItsStopFollowsFromTheEventLoop) {
    Capabilities(true, false, true);
    Connect();
    ASSERT_TRUE(mount.SetRate(kCentreRate));
    std::vector<std::optional<TDeviceOutcome>> ended;
    mount.SetOnMoveEnded([&](const std::optional<TDeviceOutcome>& stop) { ended.push_back(stop); });
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(mount.MoveEast(2000));
    EXPECT_EQ(Sent(), (std::vector<std::string>{kEastStart, kDecStop}));
    EXPECT_EQ(services.ticks, 0u) << "the thread slept";
    EXPECT_TRUE(mount.MoveGoesOn());
    size_t sentWhenPostedRan = 0;
    QMetaObject::invokeMethod(qApp, [&] { sentWhenPostedRan = Sent().size(); }, Qt::QueuedConnection);
    EndTheMove();
    EXPECT_GE(clock.elapsed(), 1990) << "the stop came before the length";
    EXPECT_EQ(sentWhenPostedRan, 2u) << "an event posted during the move ran only after its stop";
    EXPECT_EQ(Sent(), (std::vector<std::string>{kEastStart, kDecStop, kRaStop, kDecStop}));
    ASSERT_EQ(ended.size(), 1u);
    ASSERT_TRUE(ended[0].has_value());
    EXPECT_TRUE(*ended[0]);
}

// Another move, a stop or a disconnect during a timed move ends it with one stop, sent before
// what follows; a stop the mount refuses reaches the listener with its reason.
TEST_F(AscomMount, WhatComesDuringATimedMoveEndsItWithOneStop) {
    Capabilities(true, false, true);
    struct Case {
        const char* what;
        std::function<void(TAscomTE&)> during;
        bool timedMoveAfter; // what came is itself a timed move
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases = {
        {"another move", [](TAscomTE& m) { EXPECT_TRUE(m.MoveNorth(300)); }, true,
         {kEastStart, kDecStop, kRaStop, kDecStop, kRaStop, kNorthStart, kRaStop, kDecStop}},
        {"a stop", [](TAscomTE& m) { EXPECT_TRUE(m.StopAll()); }, false, {kEastStart, kDecStop, kRaStop, kDecStop}},
        {"an open move", [](TAscomTE& m) { EXPECT_TRUE(m.MoveNorth(-1)); }, false,
         {kEastStart, kDecStop, kRaStop, kDecStop, kRaStop, kNorthStart}},
        {"a disconnect", [](TAscomTE& m) { m.Disconnect(); }, false, {kEastStart, kDecStop, kRaStop, kDecStop, "PUT connected Connected=False"}},
    };
    for (const Case& c : cases) {
        Connect();
        ASSERT_TRUE(mount.SetRate(kCentreRate));
        ASSERT_TRUE(mount.MoveEast(300));
        c.during(mount);
        EXPECT_EQ(mount.MoveGoesOn(), c.timedMoveAfter) << c.what;
        // Past both lengths: the first move's stop is not sent again.
        QTest::qWait(700);
        EXPECT_EQ(Sent(), c.sent) << c.what;
        (void)mount.StopAll();
        mount.Disconnect();
    }

    Connect();
    ASSERT_TRUE(mount.SetRate(kCentreRate));
    std::optional<TDeviceOutcome> told;
    mount.SetOnMoveEnded([&](const std::optional<TDeviceOutcome>& stop) { told = stop; });
    ASSERT_TRUE(mount.MoveEast(300));
    peer->Fail("moveaxis");
    EndTheMove();
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->Kind, TOutcome::Refused);
    EXPECT_FALSE(told->Reason.empty());
}

TEST_F(AscomMount, GotoSyncParkAndTheOtherMembers) {
    Capabilities(true, false, false);
    peer->Set("cansync", "true");
    peer->Set("canslewasync", "false");
    peer->Set("canpark", "true");
    peer->Set("canslewaltazasync", "true");
    peer->Set("slewing", "true");
    peer->Set("sideofpier", "1");
    Connect();
    EXPECT_TRUE(mount.GotoRaDec(1.5, 2));
    EXPECT_EQ(Sent().back(), "PUT slewtotarget");
    peer->Fail("targetdeclination");
    peer->ClearRequests();
    EXPECT_TRUE(mount.GotoRaDec(1.5, 2));
    EXPECT_EQ(Sent().back(), "PUT slewtocoordinates Declination=2 RightAscension=1.5");
    EXPECT_TRUE(mount.IsSlewing());
    peer->ClearRequests();
    EXPECT_TRUE(mount.GotoAltAz(180, 30));
    EXPECT_TRUE(mount.SyncTo(4, 5));
    EXPECT_TRUE(mount.Sync());
    EXPECT_TRUE(mount.AbortSlew());
    EXPECT_TRUE(mount.Park());
    EXPECT_TRUE(mount.Unpark());
    EXPECT_TRUE(mount.StopTracking());
    EXPECT_TRUE(mount.SendText(":Q#"));
    EXPECT_EQ(mount.SideOfPier(), 1);
    EXPECT_EQ(Sent(),
              (std::vector<std::string>{
                  "GET canslewaltazasync", "PUT slewtoaltazasync Altitude=30 Azimuth=180",
                  // The target refused (above), the sync goes by coordinates.
                  "PUT targetrightascension TargetRightAscension=4", "PUT targetdeclination TargetDeclination=5",
                  "PUT synctocoordinates Declination=5 RightAscension=4", "PUT synctotarget", "PUT abortslew",
                  "GET canpark", "PUT park", "GET canpark", "PUT unpark", "PUT tracking Tracking=False",
                  "PUT commandstring Command=:Q# Raw=False", "GET sideofpier"}));
}

TEST_F(AscomMount, ConnectionFailuresAreBoxedOnlyWhenErrorsAreShown) {
    // The device the chooser found is gone before it is made.
    std::optional<TAlpacaPeer> other{std::in_place};
    other->SetDevices(kOneMount);
    server = other->Server();
    whileChoosing = [&] { other.reset(); };
    EXPECT_FALSE(mount.Connect(0, true, false));
    EXPECT_TRUE(Boxed("ASCOM telescope not found."));
    EXPECT_EQ(AscomTelescopeProgId(), "") << "not replaced by an id that made nothing";
    whileChoosing = nullptr;

    server = peer->Server();
    peer->Fail("connected");
    services.journal.clear();
    EXPECT_FALSE(mount.Connect(0, true, false));
    EXPECT_TRUE(Boxed("Telescope not recognized."));
    services.journal.clear();
    EXPECT_FALSE(mount.Connect(0, false, false)); // the id is remembered now: no chooser, no box
    EXPECT_FALSE(Boxed("box "));
    EXPECT_FALSE(Boxed("chooser"));
    peer->ClearRequests();
    double ra = 0, dec = 0;
    EXPECT_FALSE(mount.GetRaDec(ra, dec));
    EXPECT_TRUE(peer->Requests().empty()) << "the object was let go";

    accept = false;
    EXPECT_FALSE(mount.Connect(0, true, false));
    EXPECT_FALSE(Boxed("ASCOM")) << "a cancelled chooser says nothing";

    services.objects = [](const std::string&) { return nullptr; };
    EXPECT_FALSE(mount.Connect(0, true, false));
    EXPECT_TRUE(Boxed("ASCOM drivers not found."));
}

struct TAscomTestPanel : TCameraPanel {
    void ShowAllPanels() override {}
    void SetScriptText(const std::string&) override {}
    void PanelCommand(int) override {}
};

TEST_F(AscomMount, TheWindowConnectsItAndAFailedConnectFreesIt) {
    TAscomTestPanel panel;
    TFormTele form(&panel);
    form.GotoList->setCurrentIndex(gpAscom);
    peer->Fail("connected");
    EXPECT_FALSE(form.Connect(true));
    EXPECT_FALSE(form.IsConnected());
    EXPECT_TRUE(Boxed("Telescope not recognized."));
    peer.emplace();
    peer->Set("name", "\"Mount\"");
    peer->SetDevices(kOneMount);
    server = peer->Server();
    ASSERT_TRUE(form.Connect(true));
    EXPECT_TRUE(form.IsConnected());
    form.DisconnectIfConnected();
    EXPECT_EQ(peer->Value("connected"), "false");
}

} // namespace
