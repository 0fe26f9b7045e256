// The plug-in's windows on an INDI server's devices, as a person uses them: each device picked in
// the chooser's route "INDI", then the telescope window's goto, the focus window's moves and the
// refusal it shows, the filter wheel window's names, turns and refusal, and the camera panel's
// filter box filled with those names, against Debian's indiserver and simulators in a network
// namespace of their own.
#include "plugin/picamdesk/focus/uFocuser.h"
#include "plugin/picamdesk/focus/uFormFocus.h"
#include "plugin/picamdesk/host/uPluginLink.h"
#include "plugin/picamdesk/panel/uFormQCCD.h"
#include "plugin/picamdesk/telescope/mounts/uAscomTE.h"
#include "plugin/picamdesk/telescope/uFormTele.h"
#include "plugin/picamdesk/telescope/uTeleProtocols.h"
#include "plugin/picamdesk/wheel/uFilterWheel.h"
#include "plugin/picamdesk/wheel/uFormWheel.h"
#include "tests/plugin/picamdesk/FilterChange.h"
#include "core/LibNumeric.h"
#include "plugin/picamdesk/common/uMisc.h"
#include "tests/core/TempHome.h"
#include "tests/plugin/picamdesk/FakeImageHost.h"
#include "tests/plugin/picamdesk/RecordingServices.h"
#include "tests/views/controls/TestApplication.h"
#include "tests/views/platform/indi/IndiServer.h"
#include "views/platform/AlpacaChooser.h"
#include "views/platform/IndiDevices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QGroupBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>

namespace {

// The simulated mount's right ascension creeps on by seconds after a goto; a target left
// unprecessed would be 0.025 h off in 2023.
constexpr double kRaToleranceHours = 0.008;

bool Eventually(const std::function<bool()>& condition, int ms = 30000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The recording services on the real clock: the simulators take real time to move.
struct TRealTimeServices : TRecordingServices {
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    uint32_t TickCount() override {
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }
    void Sleep(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

struct IndiWindows : TWithApplication, ::testing::Test {
    static void SetUpTestSuite() {
        EnsureTestApplication();
        server_ = new TIndiServer();
        ready_ = AwaitSimulators(*server_);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    TTempHome home;
    TRealTimeServices services;
    TDeskServices* previous = SetDeskServices(&services);
    TAlpacaChooserRunner previousRunner;
    std::string wanted; // the label of the chooser's row to pick
    double focusMax = 0; // the focuser's FOCUS_MAX to put back, when a case lowered it

    void SetUp() override {
        ASSERT_TRUE(ready_) << "the simulators did not come up";
        RegisterAlpacaClasses();
        RegisterIndiClasses();
        services.objects = [](const std::string& id) { return CreateAutomationObject(id); };
        // The chooser answered as a person answers it: route INDI, the server, Search, the row.
        previousRunner = SetAlpacaChooserRunner([this](TAlpacaChooser& chooser) {
            chooser.Route->setCurrentIndex(1);
            chooser.Server->setText(QString::fromStdString(server_->Server()));
            chooser.Search();
            chooser.WaitForSearch();
            const QList<QListWidgetItem*> rows = chooser.Devices->findItems(QString::fromStdString(wanted), Qt::MatchExactly);
            if (rows.isEmpty()) return false;
            chooser.Devices->setCurrentItem(rows[0]);
            return true;
        });
    }
    void TearDown() override {
        // The server is shared by the cases: what a case changed on it is put back even when
        // the case failed half-way.
        if (focusMax > 0) {
            TIndiClient client;
            std::string error;
            if (client.Connect("127.0.0.1", server_->Port(), error, "Focuser Simulator") &&
                client.WaitUntil([&] { return client.Has("Focuser Simulator", "FOCUS_MAX"); }, 5000))
                EXPECT_TRUE(client.SetNumbers("Focuser Simulator", "FOCUS_MAX", {{"FOCUS_MAX_VALUE", focusMax}}).Ok);
            else
                ADD_FAILURE() << "FOCUS_MAX not put back: " << error;
        }
        SetAlpacaChooserRunner(previousRunner);
        SetDeskServices(previous);
        AscomTelescopeProgId().clear();
        AscomWheelProgramId().clear();
    }
    std::vector<std::string> Boxes() const { return services.Boxes(); }

    static TIndiServer* server_;
    static bool ready_;
};
TIndiServer* IndiWindows::server_ = nullptr;
bool IndiWindows::ready_ = false;

TEST_F(IndiWindows, TheTelescopeWindowGoesToTheBoxsTarget) {
    TFormTele form(nullptr);
    form.GotoList->setCurrentIndex(gpAscom);
    wanted = "Telescope Simulator (INDI)";
    ASSERT_TRUE(form.Connect(true)) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(AscomTelescopeProgId(), server_->Id("Telescope Simulator"));
    form.show();
    auto mount = CreateAutomationObject(server_->Id("Telescope Simulator"));
    ASSERT_NE(mount, nullptr);
    ASSERT_TRUE(mount->Put("Connected", true).Ok);
    ASSERT_TRUE(mount->Call("Unpark", {}).Ok);
    // The box's targets are J2000; the mount declares its coordinates of the date, so they arrive
    // precessed whatever "JNow" (for mounts that declare nothing) says.
    const double now = services.NowUTC() + kJulianOfDateTimeZero;
    for (const bool jnow : {true, false}) {
        form.JNow->setChecked(jnow);
        form.GotoEdit->setText(jnow ? "Target 4 30 0 +12 0 0" : "Target 6 0 0 +20 0 0");
        double ra = jnow ? 4.5 * 15 : 6 * 15, dec = jnow ? 12 : 20;
        PrecessDegrees(ra, dec, kJ2000, now);
        form.ButGo->click();
        const auto near = [&] {
            const TAutomationResult r = mount->Get("RightAscension"), d = mount->Get("Declination");
            const auto* hours = std::get_if<double>(&r.Value);
            const auto* degrees = std::get_if<double>(&d.Value);
            return hours != nullptr && degrees != nullptr && std::abs(*hours - ra / 15) < kRaToleranceHours && std::abs(*degrees - dec) < 0.02;
        };
        EXPECT_TRUE(Eventually(near, 90000))
            << (jnow ? "JNow" : "J2000") << ": the mount is at " << ::testing::PrintToString(mount->Get("RightAscension").Value)
            << " " << ::testing::PrintToString(mount->Get("Declination").Value) << ", not " << ra / 15 << " " << dec << "; "
            << ::testing::PrintToString(services.journal);
    }
    form.DisconnectIfConnected();
}

TEST_F(IndiWindows, TheFocusWindowMovesTheFocuserAndShowsWhatItRefuses) {
    TFormFocus form(nullptr);
    form.ModelGroup->findChildren<QRadioButton*>()[2]->setChecked(true);
    wanted = "Focuser Simulator (INDI)";
    form.ButConnect->click();
    ASSERT_TRUE(form.IsFocuserConnected()) << ::testing::PrintToString(Boxes());
    TFocuser& focuser = *form.Focuser();
    EXPECT_EQ(focuser.MaxStep, 100000);
    EXPECT_TRUE(focuser.GotoAbsolute(30000));
    EXPECT_TRUE(Eventually([&] { return focuser.ReadPosition() == 30000; }));
    // The focuser's range shrinks behind the window's back: a step beyond it is refused.
    TIndiClient client;
    std::string error;
    ASSERT_TRUE(client.Connect("127.0.0.1", server_->Port(), error, "Focuser Simulator")) << error;
    ASSERT_TRUE(client.WaitUntil([&] { return client.Has("Focuser Simulator", "FOCUS_MAX"); }, 5000));
    focusMax = 100000;
    ASSERT_TRUE(client.SetNumbers("Focuser Simulator", "FOCUS_MAX", {{"FOCUS_MAX_VALUE", 30500}}).Ok);
    services.journal.clear();
    QPushButton* plus = nullptr;
    for (QPushButton* button : form.Pages->widget(TFormFocus::kControlPage)->findChildren<QPushButton*>())
        if (button->text() == "+") plus = button; // the last: 1000 steps
    ASSERT_NE(plus, nullptr);
    plus->click();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].rfind("box Error: Focuser: move was refused: position 31000: ", 0), 0u) << Boxes()[0];
    EXPECT_NE(Boxes()[0].find("out of bound"), std::string::npos) << Boxes()[0];
    EXPECT_EQ(focuser.ReadPosition(), 30000);
    form.DisconnectFocuser();
}

TEST_F(IndiWindows, TheWheelWindowTakesTheWheelsNamesTurnsAndShowsWhatItRefuses) {
    TFormWheel window(nullptr);
    window.ModelList->setCurrentIndex(wmAscom);
    wanted = "Filter Simulator (INDI)";
    ASSERT_TRUE(window.Connect(true)) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(window.FilterNames(), (std::vector<std::string>{"Red", "Green", "Blue", "H_Alpha", "SII", "OIII", "LPR", "Luminance"}));
    EXPECT_EQ(window.FilterCount(), 8);
    EXPECT_TRUE(ChangeFilter(window, 3));
    EXPECT_EQ(window.Position(), 3);
    EXPECT_EQ(window.CurrentFilterInfo().name, "Blue");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(ChangeFilter(window, 9).Kind, TOutcome::Refused);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].rfind("box Error: Filter wheel: filter 9 was refused: ", 0), 0u) << Boxes()[0];
    EXPECT_EQ(window.CurrentFilterInfo().name, "Blue") << "the filter in the beam";
    window.DisconnectIfConnected();
}

// indiserver stops and comes back on its port: the mount, the focuser and the wheel are told away
// at once, their commands fail with the device's name, and each is connected again and driven.
TEST_F(IndiWindows, EveryDeviceComesBackAfterTheServerRestarts) {
    auto server = std::make_unique<TIndiServer>();
    ASSERT_TRUE(AwaitSimulators(*server));
    const int port = server->Port();
    // The chooser searches this test's server; the suite's is back when the test ends.
    struct TRestore {
        TIndiServer* suite;
        ~TRestore() { server_ = suite; }
    } restore{std::exchange(server_, server.get())};
    TFormTele tele(nullptr);
    tele.GotoList->setCurrentIndex(gpAscom);
    wanted = "Telescope Simulator (INDI)";
    ASSERT_TRUE(tele.Connect(true)) << ::testing::PrintToString(Boxes());
    TFormFocus focus(nullptr);
    focus.ModelGroup->findChildren<QRadioButton*>()[2]->setChecked(true);
    wanted = "Focuser Simulator (INDI)";
    focus.ButConnect->click();
    ASSERT_TRUE(focus.IsFocuserConnected());
    TFormWheel wheel(nullptr);
    wheel.ModelList->setCurrentIndex(wmAscom);
    wanted = "Filter Simulator (INDI)";
    ASSERT_TRUE(wheel.Connect(true));
    ASSERT_TRUE(ChangeFilter(wheel, 3));
    ASSERT_EQ(wheel.CurrentFilterInfo().name, "Blue");

    server.reset();
    EXPECT_TRUE(Eventually([&] { return !tele.IsConnected() && !focus.IsFocuserConnected() && !wheel.IsConnected(); }));
    tele.TimerTick();
    EXPECT_FALSE(tele.ButGo->isEnabled());
    EXPECT_EQ(tele.PositionLabel->text().toStdString(), "no valid position from the mount");
    // Nothing is told from the wheel's state before it dropped, and neither window offers its
    // controls while its device is away.
    EXPECT_EQ(wheel.CurrentFilterInfo().name, "");
    focus.WatchFocuser();
    wheel.WatchWheel();
    EXPECT_FALSE(focus.Pages->isEnabled());
    EXPECT_FALSE(wheel.FilterButtons[0]->isEnabled());
    services.journal.clear();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(tele.GotoRaDec(6, 20));
    const TDeviceOutcome away = focus.Focuser()->GotoAbsolute(20000);
    EXPECT_FALSE(away);
    EXPECT_NE(away.Reason.find("Focuser Simulator is not connected"), std::string::npos) << away.Reason;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the refusals waited";

    server = std::make_unique<TIndiServer>(0, port);
    ASSERT_TRUE(AwaitSimulators(*server));
    EXPECT_TRUE(Eventually([&] {
        tele.TimerTick();
        return tele.IsConnected() && focus.IsFocuserConnected() && wheel.IsConnected();
    }, 120000));
    EXPECT_TRUE(tele.ButGo->isEnabled());
    focus.WatchFocuser();
    wheel.WatchWheel();
    EXPECT_TRUE(focus.Pages->isEnabled());
    EXPECT_TRUE(wheel.FilterButtons[0]->isEnabled());
    // The restarted wheel is on its first slot again.
    EXPECT_EQ(wheel.CurrentFilterInfo().name, "Red");
    EXPECT_TRUE(ChangeFilter(wheel, 2));
    EXPECT_EQ(wheel.CurrentFilterInfo().name, "Green");
    EXPECT_TRUE(focus.Focuser()->GotoAbsolute(20000));
    EXPECT_TRUE(Eventually([&] { return focus.Focuser()->ReadPosition() == 20000; }));
    auto mount = CreateAutomationObject(server->Id("Telescope Simulator"));
    ASSERT_TRUE(mount->Put("Connected", true).Ok);
    mount->Call("Unpark", {});
    EXPECT_TRUE(tele.GotoRaDec(6, 20));
    tele.DisconnectIfConnected();
    focus.DisconnectFocuser();
    wheel.DisconnectIfConnected();
}

// The camera panel's filter box, as a person uses it: the names come from the INDI wheel its wheel
// window connected, and a name chosen there turns the wheel.
TEST_F(IndiWindows, TheWheelsNamesFillThePanelsFilterBoxAndAChoiceThereTurnsIt) {
    TFakeImageHost::Reset();
    HostCallback = TFakeImageHost::Callback;
    {
        TFormQCCD panel(nullptr, home.program);
        EXPECT_EQ(panel.FilterBox->itemText(0), "No filter wheel");
        auto* window = dynamic_cast<TFormWheel*>(panel.Windows().wheel->Window());
        ASSERT_NE(window, nullptr);
        window->ModelList->setCurrentIndex(wmAscom);
        wanted = "Filter Simulator (INDI)";
        ASSERT_TRUE(window->Connect(true)) << ::testing::PrintToString(Boxes());
        QStringList items;
        for (int i = 0; i < panel.FilterBox->count(); ++i) items << panel.FilterBox->itemText(i);
        EXPECT_EQ(items.join(", ").toStdString(), "Select Filter ..., Red, Green, Blue, H_Alpha, SII, OIII, LPR, Luminance");
        EXPECT_TRUE(panel.FilterBox->isEnabled());
        panel.FilterBox->setCurrentIndex(5);
        panel.FilterGo->click();
        // The window is at hand while the wheel turns; its turn timer ends the change.
        EXPECT_TRUE(window->IsTurning());
        EXPECT_TRUE(Eventually([&] { return !window->IsTurning(); }));
        EXPECT_EQ(window->Position(), 5);
        EXPECT_EQ(window->CurrentFilterInfo().name, "SII");
        EXPECT_EQ(Boxes(), std::vector<std::string>{});
        window->DisconnectIfConnected();
        EXPECT_EQ(panel.FilterBox->itemText(0), "No filter wheel");
    }
    HostCallback = nullptr;
}

} // namespace
