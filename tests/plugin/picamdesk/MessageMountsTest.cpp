// The mounts without a serial protocol of their own: the packed positions, the interprocess
// client (in this program and in a second one), the shared port's broadcasts to a second
// program, and the guide ports of the cameras through a test driver.
#include "plugin/picamdesk/telescope/mounts/uDriverCameraTE.h"
#include "plugin/picamdesk/telescope/mounts/uMessageTE.h"
#include "plugin/picamdesk/telescope/mounts/uMountMessages.h"
#include "plugin/picamdesk/telescope/mounts/uSharedTE.h"

#include "plugin/camera/uCamera.h"
#include "plugin/picamdesk/telescope/uFormTele.h"
#include "plugin/picamdesk/host/uPluginLink.h"
#include "plugin/picamdesk/telescope/uTeleProtocols.h"
#include "tests/core/TempHome.h"
#include "tests/plugin/picamdesk/RecordingServices.h"
#include "tests/views/controls/TestApplication.h"

#include <QComboBox>
#include <QProcess>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

TEST(PackedPositions, FieldsRoundedAndBack) {
    struct Case {
        double ra, dec;
        uint32_t low, high;
    };
    for (const Case& c : {Case{23.9999, 0, 64800, 32400}, Case{0, -90, 0, 0}, Case{12, 90, 32400, 64800},
                          Case{1.0 / 5400, -89.999, 0, 0}, Case{6.5, 45.5, 17550, 48780}}) {
        const uint32_t packed = PackPosition(c.ra, c.dec);
        EXPECT_EQ(packed & 0xFFFF, c.low) << c.ra;
        EXPECT_EQ(packed >> 16, c.high) << c.dec;
        double ra = -1, dec = -1;
        UnpackPosition(packed, ra, dec);
        EXPECT_NEAR(ra, c.ra, 0.5 / 2700) << c.ra;
        EXPECT_NEAR(dec, c.dec, 0.5 / 360) << c.dec;
    }
}

// A private runtime folder, so that no other test program's receivers hear these messages.
struct TPrivateMessages {
    TTempHome home;
    std::optional<std::string> saved;
    TPrivateMessages() {
        if (const char* value = std::getenv("XDG_RUNTIME_DIR")) saved = value;
        const std::string folder = home.root + "run";
        ::mkdir(folder.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    ~TPrivateMessages() {
        if (saved)
            ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
};

// The second program: listens to the message and prints what it gets.
struct TPeerProgram {
    QProcess process;
    TMessageEndpoint endpoint = 0;
    TPeerProgram(const char* message, int count, int capabilities = 0) {
        process.start(QString(VELMORIX_MESSAGE_PEER),
                      {message, QString::number(count), QString::number(capabilities)});
        EXPECT_TRUE(process.waitForStarted(5000));
        EXPECT_TRUE(
            WaitFor([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; }, 10000));
        const QByteArray line = process.readLine().trimmed();
        EXPECT_TRUE(line.startsWith("endpoint ")) << line.toStdString();
        endpoint = line.mid(9).toLongLong();
    }
    // Everything it printed after its endpoint, once it ended.
    std::string Got() {
        EXPECT_TRUE(process.waitForFinished(10000));
        return process.readAll().toStdString();
    }
};

struct MessageMounts : TWithApplication, ::testing::Test {
    TPrivateMessages messages;
    TRecordingServices services;
    TDeskServices* previous = SetDeskServices(&services);
    ~MessageMounts() override { SetDeskServices(previous); }
    bool Boxed(const std::string& text) const {
        return std::any_of(services.journal.begin(), services.journal.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

// A client in this program: tells it is there with its capabilities, notes every command and
// answers from a table.
struct TClientHere {
    std::vector<std::string> got;
    std::map<intptr_t, intptr_t> answers;
    uint8_t capabilities = 0;
    TMessageReceiver receiver{[this](uint32_t, intptr_t code, intptr_t argument) -> intptr_t {
        if (code == tcConnect) {
            PostToEndpoint(argument, kTelescopeClientMessage, 1024 + capabilities, receiver.Endpoint());
            return 0;
        }
        got.push_back(std::to_string(code) + " " + std::to_string(argument));
        const auto it = answers.find(code);
        return it == answers.end() ? 0 : it->second;
    }};
    explicit TClientHere(uint8_t bits) : capabilities(bits) {
        EXPECT_TRUE(receiver.Listen(kTelescopeClientMessage));
    }
};

TEST_F(MessageMounts, AClientAnsweringItsCapabilitiesTellsWhatTheMountSupports) {
    TClientHere client(19); // bits 0, 1 and 4
    TMessageTE mount;
    ASSERT_TRUE(mount.Connect(0, true, false));
    EXPECT_TRUE(mount.Supports(kCanGoto));
    EXPECT_TRUE(mount.Supports(kCanReadPosition));
    EXPECT_TRUE(mount.Supports(kCanChooseRate));
    EXPECT_FALSE(mount.Supports(kCanSync));
    EXPECT_FALSE(mount.Supports(kAdaptiveOptics));
    EXPECT_FALSE(mount.Supports(1));
    EXPECT_FALSE(mount.Supports(-1));

    client.answers = {{tcGoto, 2},
                      {tcIsSlewing, 2},
                      {tcReadRaDec, PackPosition(6.5, 45.5)},
                      {tcReadAltAz, PackPosition(180.0 / 15, 30)}};
    EXPECT_TRUE(mount.GotoRaDec(23.9999, -90));
    EXPECT_TRUE(mount.IsSlewing());
    double ra = 0, dec = 0;
    ASSERT_TRUE(mount.GetRaDec(ra, dec));
    EXPECT_DOUBLE_EQ(ra, 6.5);
    EXPECT_DOUBLE_EQ(dec, 45.5);
    ASSERT_TRUE(mount.GetAltAz(ra, dec));
    EXPECT_DOUBLE_EQ(ra, 180);
    EXPECT_DOUBLE_EQ(dec, 30);
    EXPECT_TRUE(mount.MoveSouthWest(250));
    EXPECT_TRUE(mount.MoveNorth(-1));
    EXPECT_TRUE(mount.StopAll());
    EXPECT_TRUE(mount.SetRate(3));
    EXPECT_TRUE(mount.FocuserCommand(kFocusOut));
    EXPECT_TRUE(mount.Sync());
    EXPECT_TRUE(mount.AbortSlew());
    EXPECT_TRUE(mount.Park());
    EXPECT_TRUE(mount.Unpark());
    EXPECT_TRUE(mount.StartTracking());
    EXPECT_TRUE(mount.StopTracking());
    mount.Disconnect();
    EXPECT_EQ(services.ticks, 250u);
    EXPECT_EQ(client.got, (std::vector<std::string>{"274 64800", "288 0", "289 0", "290 0", "272 9", "272 0",
                                                    "272 4", "272 0", "273 3", "276 17", "275 0", "277 0",
                                                    "278 0", "279 0", "280 0", "281 0", "257 0"}));

    client.answers = {{tcGoto, 1}};
    EXPECT_FALSE(mount.GotoRaDec(1, 1));
    EXPECT_FALSE(mount.IsSlewing());
    EXPECT_FALSE(mount.GetRaDec(ra, dec)) << "answer 0";
    EXPECT_FALSE(Boxed("box"));
}

struct TMessageTestPanel : TCameraPanel {
    void ShowAllPanels() override {}
    void SetScriptText(const std::string&) override {}
    void PanelCommand(int) override {}
};

TEST_F(MessageMounts, TheWindowSendsTheChosenSpeedAtOnce) {
    TClientHere client(19);
    TMessageTestPanel panel;
    TFormTele form(&panel);
    form.GotoList->setCurrentIndex(gpMessage);
    form.SpeedBox->setCurrentIndex(1);
    ASSERT_TRUE(form.Connect(true));
    EXPECT_EQ(client.got, std::vector<std::string>{"273 2"});
    form.DisconnectIfConnected();
    EXPECT_EQ(client.got.back(), "257 0");
}

TEST_F(MessageMounts, WithoutAClientTheConnectFails) {
    TMessageTE mount;
    EXPECT_FALSE(mount.Connect(0, false, false));
    EXPECT_FALSE(Boxed("box"));
    EXPECT_FALSE(mount.Connect(0, true, false));
    EXPECT_TRUE(Boxed("Client not found"));
}

TEST_F(MessageMounts, AClientInAnotherProgram) {
    TPeerProgram peer(kTelescopeClientMessage, 3, 19);
    TMessageTE mount;
    ASSERT_TRUE(mount.Connect(0, true, false));
    EXPECT_TRUE(mount.Supports(kCanGoto));
    EXPECT_FALSE(mount.Supports(kCanSync));
    double ra = 0, dec = 0;
    ASSERT_TRUE(mount.GetRaDec(ra, dec)); // the peer answers code + argument: 289
    UnpackPosition(289, ra, dec);
    double readRa = 0, readDec = 0;
    ASSERT_TRUE(mount.GetRaDec(readRa, readDec));
    EXPECT_EQ(readRa, ra);
    EXPECT_EQ(readDec, dec);
    const std::string got = peer.Got();
    EXPECT_EQ(got.substr(0, 8), "got 256 ");
    EXPECT_NE(got.find("\ngot 289 0\ngot 289 0\n"), std::string::npos) << got;
}

TEST_F(MessageMounts, TheSharedPortIsMovedByBroadcastsToItsOwner) {
    TPeerProgram peer(kSharedPortMessage, 6);
    TSharedTE mount;
    ASSERT_TRUE(mount.Connect(3, true, false));
    EXPECT_FALSE(mount.Port.IsOpen());
    EXPECT_TRUE(mount.MoveNorthEast(400));
    EXPECT_TRUE(mount.MoveWest(-1));
    EXPECT_TRUE(mount.StopAll());
    EXPECT_EQ(services.ticks, 400u);
    EXPECT_EQ(peer.Got(), "got 1 1\ngot 3 1\ngot 5 1\ngot 7 1\ngot 4 1\ngot 9 1\n");
    double ra = 0, dec = 0;
    EXPECT_FALSE(mount.GetRaDec(ra, dec)) << "no port";
    mount.Disconnect();
}

// The cameras' guide ports through a driver that logs its telescope entry.
struct CameraRelays : MessageMounts {
    void* library = ::dlopen(VELMORIX_PANEL_DRIVERS "relays/d_relays.so", RTLD_NOW);
    using TLog = const char* (*)();
    std::string Log() {
        const std::string log = reinterpret_cast<TLog>(::dlsym(library, "relays_log"))();
        reinterpret_cast<void (*)()>(::dlsym(library, "relays_clear"))();
        return log;
    }
    void SetPosition(int32_t answer) {
        reinterpret_cast<void (*)(int32_t)>(::dlsym(library, "relays_set_position"))(answer);
    }
    void Bind(TCamera& camera) {
        ASSERT_NE(library, nullptr) << ::dlerror();
        camera.Disconnect();
        ASSERT_TRUE(camera.BindDriver(::dlopen(VELMORIX_PANEL_DRIVERS "relays/d_relays.so", RTLD_NOW)));
        ASSERT_EQ(camera.Connect(0, 600), 1);
        Log();
    }
    ~CameraRelays() override {
        ImagingCamera->Disconnect();
        GuideCamera->Disconnect();
        if (library != nullptr) ::dlclose(library);
    }
};

TEST_F(CameraRelays, MovesAndAdaptiveOpticsGoToTheDriver) {
    Bind(*GuideCamera);
    TDriverGUDTE mount;
    ASSERT_TRUE(mount.Connect(1, true, false));
    EXPECT_EQ(Log(), "0:0;2:0;");
    EXPECT_TRUE(mount.MoveNorthWest(300));
    EXPECT_TRUE(mount.MoveSouth(-1));
    EXPECT_TRUE(mount.StopAll());
    EXPECT_EQ(services.ticks, 0u) << "the driver times the moves";
    EXPECT_TRUE(mount.Supports(kAdaptiveOptics));
    EXPECT_FALSE(mount.Supports(kCanGoto));
    EXPECT_TRUE(mount.AoCenter(true));
    EXPECT_TRUE(mount.AoCenter(false));
    mount.Disconnect();
    EXPECT_EQ(Log(), "9:300;5:-1;4:0;12:1;12:3;12:2;3:0;");

    struct Case {
        int32_t answer;
        int x, y;
    };
    for (const Case& c :
         {Case{-1, 99, 99}, Case{static_cast<int32_t>(0x80000000u | 2048u << 14 | 1024u), 25, 50},
          Case{5, -1, -1}}) {
        SetPosition(c.answer);
        int x = 0, y = 0;
        mount.GetAoPosition(x, y);
        EXPECT_EQ(x, c.x) << c.answer;
        EXPECT_EQ(y, c.y) << c.answer;
    }
    TDriverCCDTE imaging;
    EXPECT_FALSE(imaging.Connect(1, true, false)) << "the imaging camera is not connected";
    EXPECT_EQ(Log(), "12:4;12:4;12:4;");
}

TEST_F(CameraRelays, ACameraWithoutRelaysIsNotFoundAndTheWindowKeepsNoMount) {
    void* small = ::dlopen(VELMORIX_PANEL_DRIVERS "d_small.so", RTLD_NOW);
    ASSERT_NE(small, nullptr);
    ASSERT_TRUE(ImagingCamera->BindDriver(small));
    ASSERT_EQ(ImagingCamera->Connect(0, 600), 1);
    TMessageTestPanel panel;
    {
        TFormTele form(&panel);
        form.GotoList->setCurrentIndex(gpCamera1Relays);
        EXPECT_FALSE(form.Connect(true));
        EXPECT_FALSE(form.IsConnected());
        EXPECT_TRUE(Boxed("Camera relays not found"));
        Bind(*ImagingCamera);
        ASSERT_TRUE(form.Connect(true));
        EXPECT_TRUE(form.IsConnected());
        form.DisconnectIfConnected();
    }
    EXPECT_EQ(Log(), "0:0;2:0;12:1;3:0;") << "the window asks for adaptive optics once connected";
    // A disconnected camera lets its library go, and nothing of it is called any more.
    ImagingCamera->Disconnect();
    EXPECT_FALSE(ImagingCamera->IsBound());
    EXPECT_FALSE(ImagingCamera->IsConnected());
    EXPECT_EQ(ImagingCamera->TelescopeCommand(0, 0), 0);
}

} // namespace
