// The filter wheels: the name and sequence rules, each serial model's bytes at a peer on a
// pseudo-terminal, the camera's own wheel through a driver library, the vendor libraries that
// are not there, and the window's moves and announcements.
#include "PtyPeer.h"
#include "SyncProbe.h"
#include "core/LibUiHooks.h"
#include "plugin/camera/uCamera.h"
#include "plugin/picamdesk/panel/uCcdControl.h"
#include "plugin/picamdesk/wheel/uFilterWheel.h"
#include "plugin/picamdesk/wheel/uWheelLibraries.h"
#include "plugin/picamdesk/wheel/uFormWheel.h"
#include "tests/plugin/picamdesk/FilterChange.h"
#include "tests/plugin/picamdesk/PanelTestBed.h"
#include "tests/views/controls/TestApplication.h"
#include "tests/core/TempHome.h"
#include "tests/views/platform/AlpacaPeer.h"
#include "views/platform/AlpacaChooser.h"
#include "views/platform/Automation.h"
#include "views/platform/RegisteredMessages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>

#include <dlfcn.h>
#include "SessionLog.h"
#include "DroppableObject.h"
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

std::vector<std::string> DefaultNames() { return {kDefaultFilterNames.begin(), kDefaultFilterNames.end()}; }

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

TEST(FilterWheelRules, SequenceStepsTakeTheFiltersOfTheirLetters) {
    const std::vector<std::string> names = DefaultNames();
    const struct {
        const char* sequence;
        int step, filter;
    } cases[] = {{"R,G,B", 1, 3}, {"R,G,B", 2, 4}, {"R,G,B", 3, 6}, {"R,G,B", 4, 3}, {"r;b", 2, 6},
                 {"R,Z,B", 2, 1}, {"", 1, 1},      {"C", 5, 1}};
    for (const auto& c : cases) EXPECT_EQ(SequenceFilter(c.sequence, c.step, names), c.filter) << c.sequence << c.step;
    EXPECT_EQ(FilterByLetter(names, 'C'), 1);
    EXPECT_EQ(FilterByLetter(names, 'Q'), -1);
    EXPECT_EQ(FilterLetter(""), 'X');
    EXPECT_EQ(FilterLetter("i-ir"), 'I');
}

TEST(FilterWheelRules, CoefficientsComeFromTheTrailingNumber) {
    const struct {
        const char* name;
        double coefficient;
    } cases[] = {{"R-red 1.00", 1.0}, {"H-alpha 2.5", 2.5}, {"B 12", 12}, {"O 1.2.5", 1}, {"X 2", 1}, {"Clear", 1}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(FilterCoefficient(c.name, true), c.coefficient) << c.name;
    EXPECT_DOUBLE_EQ(FilterCoefficient("H-alpha 2.5", false), 1);
}

struct WheelModels : ::testing::Test {
    TPtyPeer peer{5};
    TPeerServices services{peer};

    std::unique_ptr<TFilterWheel> Connected(int model, int port = 5) {
        std::unique_ptr<TFilterWheel> wheel = MakeFilterWheel(model);
        EXPECT_TRUE(wheel->Connect(port, 500, true));
        return wheel;
    }
    bool Boxed(const std::string& text) const {
        return std::any_of(services.journal.begin(), services.journal.end(),
                           [&](const std::string& line) { return line.find("box Error: " + text + " ") == 0; });
    }
};

TEST_F(WheelModels, TrueTechnologyCountsItsFiltersAndSendsShortPackets) {
    peer.replies = {{Bytes({0xA5, 3, 32, 0xC8}), Bytes({0xA5, 0, 6, 0})}};
    uint32_t start = services.ticks;
    std::unique_ptr<TFilterWheel> wheel = Connected(wmTrueTechCom);
    EXPECT_EQ(wheel->FilterCount, 6);
    EXPECT_LE(services.ticks - start, 200u) << "the count is taken when it comes";
    EXPECT_FALSE(wheel->Port.IsOpen());
    peer.Take();
    EXPECT_EQ(wheel->GotoFilter(3).Kind, TOutcome::Sent); // the wheel confirms nothing
    EXPECT_NE(peer.Take().find(Bytes({0xA5, 1, 3, 0xA9})), std::string::npos);
    EXPECT_EQ(wheel->Position(), 3);

    for (int count : {4, 9}) {
        peer.replies = {{Bytes({0xA5, 3, 32, 0xC8}), Bytes({0xA5, 0, count, 0})}};
        peer.Take();
        services.journal.clear();
        EXPECT_FALSE(MakeFilterWheel(wmTrueTechUsb)->Connect(5, 500, false)) << count;
        EXPECT_TRUE(Boxed("Filter wheel not found")) << count;
    }
    // A wheel that never tells its count is given the 8 s it may take.
    peer.replies = {};
    services.journal.clear();
    start = services.ticks;
    EXPECT_FALSE(MakeFilterWheel(wmTrueTechCom)->Connect(5, 500, false));
    EXPECT_EQ(services.ticks - start, 8000u);
    EXPECT_TRUE(Boxed("Filter wheel not found"));
}

TEST_F(WheelModels, OptecAnswersItsModeAndGoesToTheFilter) {
    peer.replies = {{"WSMODE", "!"}, {"WHOME", "A"}, {"WGOTO3", "*"}};
    std::unique_ptr<TFilterWheel> wheel = Connected(wmOptec);
    EXPECT_EQ(wheel->FilterCount, 5);
    EXPECT_EQ(wheel->InitialFilter(), 1);
    EXPECT_TRUE(wheel->GotoFilter(3));
    wheel->Disconnect();
    const std::string sent = peer.Take();
    EXPECT_NE(sent.find("WSMODE"), std::string::npos);
    EXPECT_NE(sent.find("WHOMEWGOTO3WEXITS"), std::string::npos);

    peer.replies = {};
    services.journal.clear();
    EXPECT_FALSE(MakeFilterWheel(wmOptec)->Connect(5, 500, false));
    EXPECT_TRUE(Boxed("Filter wheel not found"));
}

TEST_F(WheelModels, SbigPollsItsStatusUntilTheBusyBitClears) {
    const std::string poll = Bytes({0xA5, 3, 2, 0, 0, 0xAA});
    peer.replies = {{poll, Bytes({0xA5, 3, 2, 0, 0, 0xAA})}};
    std::unique_ptr<TFilterWheel> wheel = Connected(wmSbig);
    EXPECT_EQ(wheel->FilterCount, 10);
    peer.Take();
    EXPECT_TRUE(wheel->GotoFilter(4));
    EXPECT_EQ(peer.Take(), Bytes({0xA5, 3, 17, 4, 0, 0xBD}) + poll);
    // Busy all along: forty polls, then it gives up waiting.
    peer.replies = {{poll, Bytes({0xA5, 3, 2, 0x10, 0, 0xAA})}};
    EXPECT_EQ(wheel->GotoFilter(2).Kind, TOutcome::NoAnswer);
    EXPECT_EQ(Count(peer.Take(), poll), 40);

    peer.replies = {};
    services.journal.clear();
    EXPECT_FALSE(MakeFilterWheel(wmSbig)->Connect(5, 500, false));
    EXPECT_TRUE(Boxed("Filter wheel not found"));
}

TEST_F(WheelModels, HomeyerPin3RepeatsTheFiltersByteAtItsRate) {
    peer.markRates = true;
    std::unique_ptr<TFilterWheel> wheel = Connected(wmHomeyer2);
    EXPECT_EQ(wheel->FilterCount, 6);
    peer.Take();
    EXPECT_TRUE(wheel->GotoFilter(6));
    std::string sent = peer.Take();
    EXPECT_NE(sent.find("[2400]" + std::string(51, '\xF0')), std::string::npos);
    EXPECT_EQ(Count(sent, "\xF0"), 51);
    EXPECT_TRUE(wheel->GotoFilter(1));
    sent = peer.Take();
    EXPECT_NE(sent.find("[4800]" + std::string(51, '\xFC')), std::string::npos);
    EXPECT_FALSE(wheel->Port.IsOpen());
}

TEST_F(WheelModels, HomeyerPin7PulsesRtsOnPortOneOrTwoOnly) {
    peer.PointPortAt(1, SerialDevicePath(5));
    std::unique_ptr<TFilterWheel> wheel = Connected(wmHomeyer, 1);
    EXPECT_EQ(wheel->FilterCount, 6);
    peer.Take();
    EXPECT_TRUE(wheel->GotoFilter(2));
    EXPECT_EQ(Count(peer.Take(), "[RTS+][RTS-]"), 100);
    EXPECT_TRUE(wheel->GotoFilter(7)); // no pulse train of its own
    EXPECT_EQ(Count(peer.Take(), "[RTS+][RTS-]"), 0);

    services.journal.clear();
    EXPECT_FALSE(MakeFilterWheel(wmHomeyer)->Connect(5, 500, false));
    EXPECT_TRUE(Boxed("Serial port not found or busy"));
}

TEST_F(WheelModels, ASerialWheelWithoutItsPortSaysSoEvenWhenSilent) {
    peer.PointPortAt(6, "/dev/velmorix-no-such-port");
    for (int model : {wmTrueTechCom, wmOptec, wmSbig, wmHomeyer2}) {
        services.journal.clear();
        EXPECT_FALSE(MakeFilterWheel(model)->Connect(6, 500, false)) << model;
        EXPECT_TRUE(Boxed("Serial port not found or busy")) << model;
    }
}

// A change of each family through StartFilter, as the window makes it: StartFilter returns
// before the wheel could answer (the peer answers only while the plug-in waits) and without
// waiting on the clock, TurnEnded, asked every 200 ms, ends the change once the wheel answered or
// its fixed time passed, with the bytes in their order; a silent wheel ends with no answer after
// its own time-out. All on the test's clock, except the pulse trains, which keep their real pace.
TEST_F(WheelModels, EveryFamilyStartsAChangeAndEndsItOnTheClock) {
    using TReplies = std::vector<std::pair<std::string, std::string>>;
    const std::string poll = Bytes({0xA5, 3, 2, 0, 0, 0xAA}), idle = Bytes({0xA5, 3, 2, 0, 0, 0xAA});
    const std::string opened = "[RTS+][DTR+]"; // a port opened for the change
    std::string pulses;
    for (int i = 0; i < 100; ++i) pulses += "[RTS+][RTS-]";
    const struct {
        const char* name;
        int model, port, filter;
        TReplies connect, change;
        std::string sent;
        TOutcome outcome;
        uint32_t endsAt; // from the start; a pulse train's wheel at least this long after its start
        bool train;
        const char* silence; // what a wheel that never answers ends with; empty for wheels that confirm nothing
        uint32_t timeout;
    } cases[] = {
        {"True Technology", wmTrueTechCom, 5, 3, {{Bytes({0xA5, 3, 32, 0xC8}), Bytes({0xA5, 0, 6, 0})}}, {},
         opened + Bytes({0xA5, 1, 3, 0xA9}), TOutcome::Sent, 3500, false, "", 0},
        {"Simulator", wmSimulator, 5, 7, {}, {}, "", TOutcome::Answered, 2000, false, "", 0},
        {"Optec", wmOptec, 5, 3, {{"WSMODE", "!"}, {"WHOME", "A"}}, {{"WGOTO3", "*"}}, "WGOTO3", TOutcome::Answered, 200,
         false, "the wheel did not say it reached filter 3", 5000},
        {"SBIG", wmSbig, 5, 4, {{poll, idle}}, {{poll, idle}}, Bytes({0xA5, 3, 17, 4, 0, 0xBD}) + poll,
         TOutcome::Answered, 400, false, "the wheel gave no status", 4100},
        {"Homeyer pin7", wmHomeyer, 1, 2, {}, {}, opened + pulses, TOutcome::Sent, 3500, true, "", 0},
        {"Homeyer pin3", wmHomeyer2, 5, 1, {}, {}, opened + std::string(51, '\xFC'), TOutcome::Sent, 3000, true, "", 0},
    };
    peer.PointPortAt(1, SerialDevicePath(5));
    constexpr uint32_t kStep = 200;
    for (const auto& c : cases) {
        peer.replies = c.connect;
        std::unique_ptr<TFilterWheel> wheel = Connected(c.model, c.port);
        const auto change = [&](const TReplies& replies) {
            peer.Take();
            peer.replies = replies;
            const uint32_t start = services.ticks;
            TDeviceOutcome outcome = wheel->StartFilter(c.filter);
            EXPECT_TRUE(outcome) << c.name << ": " << outcome.Reason;
            EXPECT_EQ(services.ticks, start) << c.name << ": StartFilter waited";
            EXPECT_FALSE(wheel->TurnEnded(outcome)) << c.name << ": over before the wheel could answer";
            bool ended = false;
            for (int i = 0; i < 2000 && !ended; ++i) {
                services.Sleep(static_cast<int>(kStep));
                ended = wheel->TurnEnded(outcome);
            }
            EXPECT_TRUE(ended) << c.name;
            return std::pair{outcome, services.ticks - start};
        };
        const auto [outcome, took] = change(c.change);
        EXPECT_EQ(outcome.Kind, c.outcome) << c.name << ": " << outcome.Reason;
        EXPECT_GE(took, c.endsAt) << c.name;
        if (!c.train) {
            EXPECT_LT(took, c.endsAt + kStep) << c.name;
        }
        EXPECT_EQ(peer.Take(), c.sent) << c.name;
        EXPECT_EQ(wheel->Position(), c.filter) << c.name;
        if (*c.silence != 0) {
            const auto [silent, waited] = change({});
            EXPECT_EQ(silent.Kind, TOutcome::NoAnswer) << c.name;
            EXPECT_EQ(silent.Reason, c.silence) << c.name;
            EXPECT_GE(waited, c.timeout) << c.name;
            EXPECT_LT(waited, c.timeout + kStep) << c.name;
        }
        wheel->Disconnect();
    }
}

struct WheelLibraryCase : ::testing::Test {
    TRecordingServices services;
    TDeskServices* previous = SetDeskServices(&services);
    TWheelLibraries saved = WheelLibraries();
    ~WheelLibraryCase() override {
        WheelLibraries() = saved;
        SetDeskServices(previous);
    }
    std::vector<std::string> Connect(int model) {
        services.journal.clear();
        EXPECT_FALSE(MakeFilterWheel(model)->Connect(1, 500, false));
        return services.journal;
    }
};

TEST_F(WheelLibraryCase, MissingLibrariesAndDevicesAreReportedAndNothingConnects) {
    const std::string box = " " + std::to_string(MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_TOPMOST);
    WheelLibraries().fli = "libvelmorix-no-fli.so";
    // The messages name the library file that was looked for.
    EXPECT_EQ(Connect(wmFli), std::vector<std::string>{"box Error: libvelmorix-no-fli.so not found." + box});
    EXPECT_EQ(saved.fli, "libfli.so.2");
    WheelLibraries().hid = "libvelmorix-no-hid.so";
    EXPECT_EQ(Connect(wmStarlight),
              std::vector<std::string>{"box Error: Error: Cannot find system library libvelmorix-no-hid.so" + box});
    WheelLibraries().hid = saved.hid;
    void* hid = ::dlopen(saved.hid.c_str(), RTLD_NOW);
    if (hid == nullptr) GTEST_SKIP() << "no " << saved.hid << " (scripts/install-deps installs it)";
    ::dlclose(hid);
    EXPECT_EQ(Connect(wmStarlight),
              std::vector<std::string>{"box Error: Error: Cannot find device (PID/VID 1278 0920)" + box});
}

constexpr const char* kOneWheel = R"([{"DeviceName":"Wheel","DeviceType":"FilterWheel","DeviceNumber":0}])";

// The automation wheel against a loopback server of the network device standard.
struct AutomationWheel : TWithApplication, ::testing::Test {
    TTempHome home;
    TAlpacaPeer peer;
    TRecordingServices services;
    TDeskServices* previous = SetDeskServices(&services);
    TAlpacaChooserRunner previousRunner;
    int choosers = 0;
    bool accept = true;

    AutomationWheel() {
        RegisterAlpacaClasses();
        services.objects = [](const std::string& id) { return CreateAutomationObject(id); };
        peer.SetDevices(kOneWheel);
        peer.Set("name", "\"Wheel\"");
        peer.Set("position", "0");
        previousRunner = SetAlpacaChooserRunner([this](TAlpacaChooser& chooser) {
            ++choosers;
            chooser.Server->setText(QString::fromStdString(peer.Server()));
            chooser.Search();
            chooser.Devices->setCurrentRow(0);
            return accept;
        });
        AscomWheelProgramId().clear();
    }
    ~AutomationWheel() override {
        SetAlpacaChooserRunner(previousRunner);
        SetDeskServices(previous);
        AscomWheelProgramId().clear();
    }
    std::vector<std::string> Boxes() const { return services.Boxes(); }
    std::vector<std::string> Sent() const {
        std::vector<std::string> lines;
        for (const auto& request : peer.Requests()) {
            std::string line = request.Method + " " + request.Member();
            for (const auto& [name, value] : request.Fields)
                if (name != "ClientID" && name != "ClientTransactionID") line += " " + name + "=" + value;
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(AutomationWheel, ChoosesConnectsAndCountsPositionsFromOne) {
    std::unique_ptr<TFilterWheel> wheel = MakeFilterWheel(wmAscom);
    ASSERT_TRUE(wheel->Connect(1, 500, true));
    EXPECT_EQ(choosers, 1);
    EXPECT_EQ(AscomWheelProgramId(), peer.Id("filterwheel"));
    peer.ClearRequests();
    EXPECT_TRUE(wheel->GotoFilter(3));
    EXPECT_EQ(wheel->Position(), 3);
    wheel->Disconnect();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"PUT position Position=2", "GET position", "GET position",
                                                "PUT connected Connected=False"}));
    // Silent with the remembered id: straight to the device, no chooser.
    EXPECT_TRUE(MakeFilterWheel(wmAscom)->Connect(1, 500, false));
    EXPECT_EQ(choosers, 1);
}

TEST_F(AutomationWheel, FailuresAreReportedOnlyWhenAsked) {
    accept = false; // cancelled: nothing to say
    EXPECT_FALSE(MakeFilterWheel(wmAscom)->Connect(1, 500, true));
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    accept = true;
    peer.Fail("position");
    EXPECT_FALSE(MakeFilterWheel(wmAscom)->Connect(1, 500, false));
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_FALSE(MakeFilterWheel(wmAscom)->Connect(1, 500, true));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"box Error: Filter wheel not recognized."});
}

// A wheel of five named slots that turns for two readings (-1) before it reports the new slot,
// and refuses a slot it does not have.
struct TurningWheel : AutomationWheel {
    std::atomic<int> slot{2}, target{2}, turning{0};
    std::atomic<bool> stuck{false}; // turns for ever
    std::atomic<bool> jammed{false}; // refuses the reads once it has begun to turn
    TurningWheel() {
        peer.Set("names", R"(["L","R","G","B","Ha"])");
        AscomWheelProgramId() = peer.Id("filterwheel");
        peer.SetHandler([this](const TAlpacaPeer::TRequest& request, TAlpacaPeer::TReply& reply) {
            if (request.Member() != "position") return false;
            if (request.Method == "PUT") {
                const int wanted = std::stoi(request.Field("Position"));
                if (wanted < 0 || wanted > 4) {
                    reply.ErrorNumber = 0x401;
                    reply.ErrorMessage = "Position out of range";
                    return true;
                }
                target = wanted;
                turning = 2;
                return true;
            }
            if (jammed && turning == 1) {
                reply.ErrorNumber = 0x500;
                reply.ErrorMessage = "Filter jammed";
                return true;
            }
            if (stuck || turning > 0) {
                --turning;
                reply.Value = "-1";
                if (turning == 0) slot = target.load();
                return true;
            }
            reply.Value = std::to_string(slot.load());
            return true;
        });
    }
};

TEST_F(TurningWheel, TheWindowShowsTheDevicesNamesWaitsForTheMoveAndSaysWhenRefused) {
    TFormWheel window(nullptr);
    AscomWheelProgramId() = peer.Id("filterwheel"); // the window starts from its settings' id
    window.ModelList->setCurrentIndex(wmAscom);
    ASSERT_TRUE(window.Connect(false));
    EXPECT_EQ(window.FilterNames(), (std::vector<std::string>{"L", "R", "G", "B", "Ha"}));
    EXPECT_EQ(window.Position(), 3);
    EXPECT_EQ(window.CurrentFilterInfo().name, "G");

    EXPECT_TRUE(ChangeFilter(window, 4));
    EXPECT_EQ(window.Position(), 4);
    EXPECT_EQ(window.CurrentFilterInfo().name, "B");
    EXPECT_EQ(slot, 3);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});

    EXPECT_FALSE(ChangeFilter(window, 6));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"box Error: Filter wheel: filter 6 was refused: Position out of range"});
    EXPECT_EQ(window.CurrentFilterInfo().name, "B") << "the filter in the beam";
}

TEST_F(TurningWheel, AWheelThatNeverArrivesEndsInAnError) {
    std::unique_ptr<TFilterWheel> wheel = MakeFilterWheel(wmAscom);
    ASSERT_TRUE(wheel->Connect(1, 500, false));
    EXPECT_EQ(wheel->FilterCount, 5);
    stuck = true;
    const TDeviceOutcome moved = wheel->GotoFilter(1);
    EXPECT_EQ(moved.Kind, TOutcome::NoAnswer);
    EXPECT_EQ(moved.Reason, "the wheel did not reach filter 1 in 30 s");
    EXPECT_EQ(wheel->Position(), 0);
}

// A refused read while the wheel turns is the driver's refusal of the change, never a wait
// for the time-out.
TEST_F(TurningWheel, ARefusedReadWhileTurningEndsTheChangeWithTheDriversReason) {
    std::unique_ptr<TFilterWheel> wheel = MakeFilterWheel(wmAscom);
    ASSERT_TRUE(wheel->Connect(1, 500, false));
    jammed = true;
    const uint32_t start = services.ticks;
    const TDeviceOutcome moved = wheel->GotoFilter(1);
    EXPECT_EQ(moved.Kind, TOutcome::Refused);
    EXPECT_NE(moved.Reason.find("Filter jammed"), std::string::npos) << moved.Reason;
    EXPECT_LT(services.ticks - start, 1000u);
    EXPECT_EQ(wheel->Position(), 0) << "nothing known is in the beam";
}

// The filter buttons start the change and return: the window's thread never waits for the wheel,
// the turn timer ends the change, and a refusal on the way is shown and logged.
TEST_F(TurningWheel, TheWindowStaysAtHandWhileTheWheelTurns) {
    TFormWheel window(nullptr);
    AscomWheelProgramId() = peer.Id("filterwheel");
    window.ModelList->setCurrentIndex(wmAscom);
    ASSERT_TRUE(window.Connect(false));
    const auto turn = [&](int button) {
        const uint32_t before = services.ticks;
        window.FilterButtons[static_cast<size_t>(button)]->click();
        EXPECT_EQ(services.ticks, before) << "the window's thread waited";
        EXPECT_TRUE(window.IsTurning());
        for (int i = 0; i < 20 && window.IsTurning(); ++i) {
            services.ticks += 200;
            window.CheckTurn();
        }
        EXPECT_FALSE(window.IsTurning());
    };
    turn(3);
    EXPECT_EQ(window.LastTurn().Kind, TOutcome::Answered);
    EXPECT_EQ(window.CurrentFilterInfo().name, "B");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    jammed = true;
    turn(0);
    EXPECT_EQ(window.LastTurn().Kind, TOutcome::Refused);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"box Error: Filter wheel: filter 1 was refused: Filter jammed"});
}

struct TWheelListener {
    std::vector<std::pair<intptr_t, intptr_t>> got;
    TMessageReceiver receiver{[this](uint32_t, intptr_t w, intptr_t l) {
        got.emplace_back(w, l);
        return intptr_t{0};
    }};
};

struct WheelWindow : ::testing::Test {
    TPanelTestBed bed;
    void SetUp() override { EnsureTestApplication(); }
};

TEST_F(WheelWindow, AnnouncesEveryChoiceButMovesOnlyToANewFilter) {
    TWheelListener listener;
    ASSERT_TRUE(listener.receiver.Listen("QZ30FW"));
    TFormWheel window(nullptr);
    window.ModelList->setCurrentIndex(wmSimulator);
    window.CountBox->setCurrentIndex(6); // 8 P
    window.SameFilter->setChecked(false);
    EXPECT_EQ(window.FilterCount(), 0);
    ASSERT_TRUE(window.Connect(true));
    EXPECT_EQ(window.Position(), 0);
    EXPECT_EQ(window.FilterCount(), 8);
    const uint32_t before = bed.services.ticks;
    EXPECT_TRUE(ChangeFilter(window, 4));
    EXPECT_TRUE(ChangeFilter(window, 4));
    EXPECT_EQ(bed.services.ticks - before, 2000u); // the simulator's one change
    window.DisconnectIfConnected();
    EXPECT_EQ(listener.got, (std::vector<std::pair<intptr_t, intptr_t>>{{64, 12}, {4, 0}, {4, 0}, {65, 0}}));
    EXPECT_FALSE(window.IsConnected());
}

TEST_F(WheelWindow, RunsTheSequenceAndGivesEachFiltersCoefficient) {
    TFormWheel window(nullptr);
    window.ModelList->setCurrentIndex(wmSimulator);
    window.AutoSequence->setChecked(true);
    window.UseCoefficients->setChecked(true);
    window.NameEdits[5]->setText("B-blue 1.50");
    EXPECT_FALSE(window.IsWheelSequenceActive());
    ASSERT_TRUE(window.Connect(false));
    EXPECT_TRUE(window.IsWheelSequenceActive());
    std::vector<std::string> taken;
    for (int i = 0; i < 4; ++i) {
        const TFilterInfo next = window.NextFilterInfo();
        const TFilterInfo info = window.StartSequenceStep(false);
        for (int round = 0; round < 100 && window.IsTurning(); ++round) {
            bed.services.ticks += 200;
            window.CheckTurn();
        }
        EXPECT_EQ(window.StepFailure(), "");
        EXPECT_EQ(next.name, info.name);
        EXPECT_EQ(window.CurrentFilterInfo().name, info.name);
        taken.push_back(info.name + " " + std::to_string(info.factor).substr(0, 3));
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"R-red 1.00 1.0", "G-green 1.00 1.0", "B-blue 1.50 1.5", "R-red 1.00 1.0"}));
    window.WheelResetSequence();
    EXPECT_EQ(window.NextFilterInfo().name, "R-red 1.00");
    EXPECT_EQ(window.FilterByLetter('G'), 4);
}

TEST_F(WheelWindow, OnlyOptecStartsAtFilterOne) {
    TPtyPeer peer(5);
    TPeerServices services(peer);
    peer.replies = {{"WSMODE", "!"}, {"WHOME", "A"}, {Bytes({0xA5, 3, 32, 0xC8}), Bytes({0xA5, 0, 5, 0})}};
    for (int model : {wmOptec, wmTrueTechUsb, wmSimulator}) {
        TFormWheel window(nullptr);
        window.ModelList->setCurrentIndex(model);
        window.PortList->setCurrentIndex(4);
        ASSERT_TRUE(window.Connect(false)) << model;
        EXPECT_EQ(window.Position(), model == wmOptec ? 1 : 0) << model;
        window.DisconnectIfConnected();
        peer.Take();
    }
}

TEST_F(WheelWindow, TheCamerasWheelTakesCommandFourWithTheFilter) {
    TCcdControl control(VELMORIX_PANEL_DRIVERS);
    control.settings.background = false;
    control.SetupImaging("WHEEL", true);
    ASSERT_TRUE(control.ImagingConnected());
    {
        TFormWheel window(nullptr);
        EXPECT_EQ(window.ModelList->itemText(wmCamera).toStdString(), "Sync wheel ");
        window.ModelList->setCurrentIndex(wmCamera);
        ASSERT_TRUE(window.Connect(true));
        EXPECT_TRUE(ChangeFilter(window, 4));
        EXPECT_EQ(SyncProbe(VELMORIX_PANEL_DRIVERS "d_wheel.so", 4), 404);
    }
    control.DisconnectCameras();
    // Without a camera wheel the entry keeps its name and reports the missing wheel.
    TFormWheel window(nullptr);
    EXPECT_EQ(window.ModelList->itemText(wmCamera).toStdString(), "Controlled by CCD camera");
    window.ModelList->setCurrentIndex(wmCamera);
    EXPECT_FALSE(window.Connect(true));
    EXPECT_EQ(bed.services.journal.back().find("box Error: Filter wheel controlled by CCD camera not found"), 0u);
}

// A change asked while the camera's worker holds an instruction (a background exposure) waits
// for it on the window's timer: the button returns at once, the command goes once the queue is
// empty.
TEST_F(WheelWindow, TheCamerasWheelWaitsForTheCamerasWorkerOnTheTimer) {
    const std::string driver = VELMORIX_PANEL_DRIVERS "d_wheel.so";
    TCcdControl control(VELMORIX_PANEL_DRIVERS);
    control.settings.background = true;
    control.SetupImaging("WHEEL", true);
    ASSERT_TRUE(control.ImagingConnected());
    ASSERT_TRUE(ImagingCamera->BackgroundMode());
    {
        TFormWheel window(nullptr);
        window.ModelList->setCurrentIndex(wmCamera);
        ASSERT_TRUE(window.Connect(true));
        {
            // Holding the instruction lock keeps the worker at its instruction.
            CameraSyncOn = true;
            const std::lock_guard hold(CameraLock);
            ImagingCamera->RequestInfo();
            window.FilterButtons[3]->click();
            EXPECT_TRUE(window.IsTurning());
            bed.services.ticks += 200;
            window.CheckTurn();
            EXPECT_TRUE(window.IsTurning());
            EXPECT_NE(SyncProbe(driver, 4), 404) << "sent while the camera's worker was busy";
        }
        CameraSyncOn = false;
        for (int i = 0; i < 500 && ImagingCamera->QueuedCount() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        bed.services.ticks += 200;
        window.CheckTurn();
        EXPECT_FALSE(window.IsTurning());
        EXPECT_TRUE(window.LastTurn());
        EXPECT_EQ(SyncProbe(driver, 4), 404);
        EXPECT_EQ(window.Position(), 4);
        {
            // A worker that never lets go: after 30 s the command goes as it always did.
            CameraSyncOn = true;
            const std::lock_guard hold(CameraLock);
            ImagingCamera->RequestInfo();
            window.FilterButtons[1]->click();
            bed.services.ticks += 29800;
            window.CheckTurn();
            EXPECT_TRUE(window.IsTurning());
            bed.services.ticks += 200;
            window.CheckTurn();
            EXPECT_FALSE(window.IsTurning());
            EXPECT_EQ(SyncProbe(driver, 4), 402);
        }
        CameraSyncOn = false;
    }
    control.DisconnectCameras();
}

TEST_F(WheelWindow, AnotherProgramHearsTheWheel) {
    QProcess listener;
    listener.start(QString(VELMORIX_MESSAGE_PEER), {"QZ30FW", "3"});
    ASSERT_TRUE(listener.waitForStarted(5000));
    ASSERT_TRUE(listener.waitForReadyRead(10000));
    ASSERT_TRUE(listener.readLine().startsWith("endpoint "));
    {
        TFormWheel window(nullptr);
        window.ModelList->setCurrentIndex(wmSimulator);
        ASSERT_TRUE(window.Connect(false));
        EXPECT_TRUE(ChangeFilter(window, 2));
        window.DisconnectIfConnected();
    }
    ASSERT_TRUE(listener.waitForFinished(10000));
    EXPECT_EQ(listener.readAll().toStdString(), "got 64 12\ngot 2 0\ngot 65 0\n");
}

TEST_F(WheelWindow, AWheelThatSaysNothingOrWhoseLineWentIsToldAndLogged) {
    TTempHome home;
    const TSessionLog log(home.root + "log/");
    TPtyPeer peer(5);
    TPeerServices services(peer);
    peer.replies = {{"WSMODE", "!"}, {"WHOME", "A"}};
    TFormWheel window(nullptr);
    window.ModelList->setCurrentIndex(wmOptec);
    window.PortList->setCurrentIndex(4);
    ASSERT_TRUE(window.Connect(false));
    EXPECT_EQ(ChangeFilter(window, 3).Kind, TOutcome::NoAnswer);
    EXPECT_EQ(services.Boxes(),
              std::vector<std::string>{"box Error: Filter wheel: filter 3 got no answer: the wheel did not say it reached filter 3"});
    EXPECT_TRUE(log.Has("warning wheel: filter 3 got no answer")) << log.Text();
    services.journal.clear();
    peer.Hangup();
    const TDeviceOutcome moved = ChangeFilter(window, 4);
    EXPECT_EQ(moved.Kind, TOutcome::NotSent);
    ASSERT_EQ(services.Boxes().size(), 1u);
    EXPECT_EQ(services.Boxes()[0].rfind("box Error: Filter wheel: filter 4 was not sent: the line to COM 5 failed", 0), 0u)
        << services.Boxes()[0];
    EXPECT_TRUE(log.Has("warning wheel: filter 4 was not sent: the line to COM 5 failed")) << log.Text();
}

TEST_F(TurningWheel, TheFilterButtonsGreyWhileTheWheelIsAwayAndComeBackWithIt) {
    const TSessionLog log(home.root + "log/");
    std::atomic<bool> up{true};
    services.objects = [&](const std::string& id) -> std::unique_ptr<TAutomationObject> {
        return std::make_unique<TDroppableObject>(CreateAutomationObject(id), up);
    };
    TFormWheel window(nullptr);
    AscomWheelProgramId() = peer.Id("filterwheel");
    window.ModelList->setCurrentIndex(wmAscom);
    ASSERT_TRUE(window.Connect(false));
    ASSERT_TRUE(window.FilterButtons[0]->isEnabled());
    up = false;
    window.WatchWheel();
    for (QPushButton* button : window.FilterButtons) EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(window.windowTitle().toStdString(), "Filter Wheel Setup - the wheel is not connected");
    EXPECT_TRUE(window.ButDisconnect->isEnabled()) << "it can still be let go";
    EXPECT_TRUE(log.Has("warning wheel: the filter wheel dropped"));
    slot = 1; // it came back elsewhere
    up = true;
    window.WatchWheel();
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(window.FilterButtons[static_cast<size_t>(i)]->isEnabled()) << i;
    EXPECT_EQ(window.windowTitle().toStdString(), "Filter Wheel Setup");
    EXPECT_EQ(window.Position(), 2);
    EXPECT_TRUE(log.Has("info wheel: the filter wheel is back"));
}

} // namespace
