// The INDI client and its mount, focuser and wheel objects against Debian's indiserver and its
// simulators: one table of operations, then the faults (a driver that dies, a slow caller).
#include "tests/views/platform/indi/IndiServer.h"
#include "views/platform/IndiClient.h"
#include "views/platform/IndiDevices.h"

#include "views/platform/AlpacaChooser.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr const char* kCcd = "CCD Simulator";
constexpr const char* kMount = "Telescope Simulator";
constexpr const char* kFocuser = "Focuser Simulator";
constexpr const char* kWheel = "Filter Simulator";
constexpr int kExposureWaitMs = 20000;

void EnsureCoreApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "indi_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// A FITS header card's integer value, 0 when the card is missing.
int FitsInteger(const QByteArray& fits, const std::string& key) {
    for (qsizetype at = 0; at + 80 <= fits.size() && at < 2880 * 4; at += 80) {
        const std::string card = fits.mid(at, 80).toStdString();
        if (card.compare(0, 8, (key + std::string(8 - key.size(), ' '))) == 0 && card[8] == '=')
            return std::atoi(card.c_str() + 10);
    }
    return 0;
}

struct TLive {
    TIndiServer& server;
    TIndiClient client;

    void Connect(const std::string& device) {
        std::string error;
        ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), error)) << error;
        ASSERT_TRUE(ConnectIndiDevice(client, device, error)) << error;
    }
    // The camera as every case expects to find it.
    void ResetCamera() {
        // A busy camera refuses new settings.
        ASSERT_TRUE(client.WaitUntil([&] {
            TIndiProperty p;
            return client.Find(kCcd, "CCD_EXPOSURE", p) && p.State != TIndiState::Busy;
        }, kExposureWaitMs));
        // The simulator may still refuse for a moment after its exposure has left Busy (it is
        // still sending the last frame): ask again until it takes them.
        const std::vector<std::function<TIndiAnswer()>> settings = {
            [&] { return client.SetNumbers(kCcd, "CCD_BINNING", {{"HOR_BIN", 1}, {"VER_BIN", 1}}); },
            [&] {
                return client.SetNumbers(kCcd, "CCD_FRAME", {{"X", 0}, {"Y", 0}, {"WIDTH", 1280}, {"HEIGHT", 1024}});
            },
            [&] { return client.SetSwitch(kCcd, "CCD_COMPRESSION", "INDI_DISABLED"); }};
        for (const auto& set : settings) {
            const TIndiAnswer answer = UntilTaken(set);
            ASSERT_TRUE(answer.Ok) << answer.Error;
        }
    }
    // Asks again until the camera takes it (a busy camera refuses), or the time is up.
    static TIndiAnswer UntilTaken(const std::function<TIndiAnswer()>& ask) {
        TIndiAnswer answer = ask();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExposureWaitMs);
        while (!answer.Ok && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            answer = ask();
        }
        return answer;
    }
    // The exposure request, asked again as the settings are.
    TIndiAnswer StartExposure(double seconds) {
        return UntilTaken([&] { return client.SetNumbers(kCcd, "CCD_EXPOSURE", {{"CCD_EXPOSURE_VALUE", seconds}}); });
    }
    // Exposes and waits for the image; the property as it came, or none.
    bool Expose(double seconds, TIndiProperty& image) {
        const uint64_t since = client.Serial();
        if (!StartExposure(seconds).Ok) return false;
        const bool came = client.WaitUntil([&] {
            return client.Find(kCcd, "CCD1", image) && image.Updates > since && !image.Elements.empty() &&
                   !image.Elements[0].Blob.isEmpty();
        }, kExposureWaitMs);
        // The frame comes before the exposure ends; the camera refuses settings until then.
        return came && client.WaitUntil([&] {
                   TIndiProperty p;
                   return client.Find(kCcd, "CCD_EXPOSURE", p) && p.State != TIndiState::Busy;
               }, kExposureWaitMs);
    }
    bool WaitState(const std::string& device, const std::string& name, TIndiState state, int ms = 10000) {
        TIndiProperty p;
        return client.WaitUntil([&] { return client.Find(device, name, p) && p.State == state; }, ms);
    }
};

std::string Messages(const TIndiClient& client) {
    std::string all;
    for (const TIndiMessage& m : client.MessagesSince(0)) all += "\n" + m.Device + ": " + m.Text;
    return all;
}

std::unique_ptr<TAutomationObject> Device(TIndiServer& server, const std::string& name) {
    auto device = CreateIndiDevice(server.Id(name));
    if (device == nullptr) return nullptr;
    const TAutomationResult connected = device->Put("Connected", true);
    EXPECT_TRUE(connected.Ok) << connected.Error;
    return device;
}

double Real(TAutomationObject& device, const std::string& member) {
    const TAutomationResult r = device.Get(member);
    EXPECT_TRUE(r.Ok) << member << ": " << r.Error;
    if (const auto* d = std::get_if<double>(&r.Value)) return *d;
    if (const auto* i = std::get_if<int64_t>(&r.Value)) return static_cast<double>(*i);
    return NAN;
}

bool WaitFor(const std::function<bool()>& condition, int ms = 15000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

struct TLiveCase {
    const char* name;
    std::function<void(TLive&)> run;
};

const TLiveCase kCases[] = {
    {"ExposureWithoutEnableBlobBringsNoImage",
     [](TLive& t) {
         t.Connect(kCcd);
         t.ResetCamera();
         const uint64_t since = t.client.Serial();
         const TIndiAnswer started = t.StartExposure(0.2);
         ASSERT_TRUE(started.Ok) << started.Error;
         TIndiProperty exposure;
         // A frame comes before its exposure ends: none after the end means none at all.
         ASSERT_TRUE(t.client.WaitUntil([&] {
             return t.client.Find(kCcd, "CCD_EXPOSURE", exposure) && exposure.Updates > since &&
                    exposure.State == TIndiState::Ok;
         }, kExposureWaitMs));
         TIndiProperty image;
         EXPECT_FALSE(t.client.Find(kCcd, "CCD1", image) && image.Updates > since && !image.Elements[0].Blob.isEmpty());
     }},
    {"ExposureWithEnableBlobBringsTheFrame",
     [](TLive& t) {
         t.Connect(kCcd);
         t.ResetCamera();
         t.client.EnableBlob(kCcd, "CCD1", "Also");
         TIndiProperty image;
         ASSERT_TRUE(t.Expose(0.2, image));
         const TIndiElement& frame = image.Elements[0];
         EXPECT_EQ(frame.Format, ".fits");
         EXPECT_EQ(frame.Blob.left(6), "SIMPLE");
         EXPECT_EQ(FitsInteger(frame.Blob, "NAXIS1"), 1280);
         EXPECT_EQ(FitsInteger(frame.Blob, "NAXIS2"), 1024);
         EXPECT_EQ(FitsInteger(frame.Blob, "BITPIX"), 16);
     }},
    {"BinningTwoOfAFrame400x300Gives200x150",
     [](TLive& t) {
         t.Connect(kCcd);
         t.ResetCamera();
         t.client.EnableBlob(kCcd, "CCD1", "Also");
         ASSERT_TRUE(t.client.SetNumbers(kCcd, "CCD_BINNING", {{"HOR_BIN", 2}, {"VER_BIN", 2}}).Ok);
         ASSERT_TRUE(t.client.SetNumbers(kCcd, "CCD_FRAME", {{"X", 100}, {"Y", 50}, {"WIDTH", 400}, {"HEIGHT", 300}}).Ok);
         TIndiProperty image;
         ASSERT_TRUE(t.Expose(0.2, image));
         EXPECT_EQ(FitsInteger(image.Elements[0].Blob, "NAXIS1"), 200);
         EXPECT_EQ(FitsInteger(image.Elements[0].Blob, "NAXIS2"), 150);
         t.ResetCamera();
     }},
    {"CompressedFramesComeAsFitsFz",
     [](TLive& t) {
         t.Connect(kCcd);
         t.ResetCamera();
         t.client.EnableBlob(kCcd, "CCD1", "Also");
         ASSERT_TRUE(t.client.SetSwitch(kCcd, "CCD_COMPRESSION", "INDI_ENABLED").Ok);
         TIndiProperty image;
         ASSERT_TRUE(t.Expose(0.2, image));
         EXPECT_EQ(image.Elements[0].Format, ".fits.fz");
         EXPECT_LT(image.Elements[0].Blob.size(), image.Elements[0].BlobSize);
         t.ResetCamera();
     }},
    {"AbortEndsTheExposureIdleWithoutAnImage",
     [](TLive& t) {
         t.Connect(kCcd);
         t.ResetCamera();
         t.client.EnableBlob(kCcd, "CCD1", "Also");
         const uint64_t since = t.client.Serial();
         const TIndiAnswer started = t.StartExposure(10);
         ASSERT_TRUE(started.Ok) << started.Error;
         ASSERT_TRUE(t.WaitState(kCcd, "CCD_EXPOSURE", TIndiState::Busy));
         const TIndiAnswer abort = t.client.SetSwitch(kCcd, "CCD_ABORT_EXPOSURE", "ABORT");
         EXPECT_TRUE(abort.Ok) << abort.Error;
         // A frame would come before the exposure's end, which the abort makes Idle.
         EXPECT_TRUE(t.WaitState(kCcd, "CCD_EXPOSURE", TIndiState::Idle));
         TIndiProperty image;
         EXPECT_FALSE(t.client.Find(kCcd, "CCD1", image) && image.Updates > since);
     }},
    {"SlewAbortAndSync",
     [](TLive& t) {
         auto mount = Device(t.server, kMount);
         ASSERT_NE(mount, nullptr);
         // "already unparked" ends Idle, which is no failure.
         const TAutomationResult unpark = mount->Call("Unpark", {});
         EXPECT_TRUE(unpark.Ok) << unpark.Error;
         const TAutomationResult slew = mount->Call("SlewToCoordinatesAsync", {5.5, -5.0});
         ASSERT_TRUE(slew.Ok) << slew.Error;
         // The answer may be the mount's next report of its position, before the slew shows.
         EXPECT_TRUE(WaitFor([&] { return mount->Get("Slewing").Value == TAutomationValue(true); }));
         const TAutomationResult abort = mount->Call("AbortSlew", {});
         EXPECT_TRUE(abort.Ok) << abort.Error;
         EXPECT_TRUE(WaitFor([&] { return mount->Get("Slewing").Value == TAutomationValue(false); }));
         const TAutomationResult sync = mount->Call("SyncToCoordinates", {6.0, 10.0});
         ASSERT_TRUE(sync.Ok) << sync.Error;
         // The sync is sent; the mount's next report tells it done.
         EXPECT_TRUE(WaitFor([&] {
             return std::abs(Real(*mount, "RightAscension") - 6.0) < 0.001 && std::abs(Real(*mount, "Declination") - 10.0) < 0.001;
         })) << Real(*mount, "RightAscension") << " " << Real(*mount, "Declination");
         EXPECT_EQ(mount->Get("CanSync").Value, TAutomationValue(true));
         // Its coordinates are of the date, so the window precesses J2000 targets.
         EXPECT_EQ(mount->Get("EquatorialSystem").Value, TAutomationValue(int64_t{1}));
     }},
    {"PulseGuideOfTheMountEnds",
     [](TLive& t) {
         auto mount = Device(t.server, kMount);
         ASSERT_NE(mount, nullptr);
         EXPECT_EQ(mount->Get("CanPulseGuide").Value, TAutomationValue(true));
         for (int64_t direction : {0, 1, 2, 3}) {
             const TAutomationResult pulse = mount->Call("PulseGuide", {direction, int64_t{300}});
             EXPECT_TRUE(pulse.Ok) << direction << ": " << pulse.Error;
         }
         EXPECT_TRUE(mount->Call("MoveAxis", {int64_t{0}, 0.5}).Ok);
         EXPECT_TRUE(mount->Call("MoveAxis", {int64_t{0}, 0.0}).Ok);
         EXPECT_FALSE(mount->Call("PulseGuide", {int64_t{0}}).Ok);
     }},
    {"FocuserMovesInRangeAndRefusesOutOfIt",
     [](TLive& t) {
         auto focuser = Device(t.server, kFocuser);
         ASSERT_NE(focuser, nullptr);
         EXPECT_EQ(focuser->Get("Absolute").Value, TAutomationValue(true));
         EXPECT_EQ(focuser->Get("MaxStep").Value, TAutomationValue(int64_t{100000}));
         const TAutomationResult move = focuser->Call("Move", {int64_t{30000}});
         ASSERT_TRUE(move.Ok) << move.Error;
         EXPECT_TRUE(WaitFor([&] { return focuser->Get("Position").Value == TAutomationValue(int64_t{30000}); }));
         const TAutomationResult beyond = focuser->Call("Move", {int64_t{200000}});
         EXPECT_FALSE(beyond.Ok);
         EXPECT_NE(beyond.Error.find("out of"), std::string::npos) << beyond.Error << Messages(t.client);
         EXPECT_FALSE(focuser->Call("Halt", {}).Ok); // the simulator cannot stop a move
     }},
    {"WheelTurnsInRangeAndRefusesOutOfIt",
     [](TLive& t) {
         auto wheel = Device(t.server, kWheel);
         ASSERT_NE(wheel, nullptr);
         // One name for each slot up to FILTER_SLOT's largest, in FILTER_NAME's order.
         EXPECT_EQ(wheel->Get("Names").Value,
                   TAutomationValue(std::string(R"(["Red","Green","Blue","H_Alpha","SII","OIII","LPR","Luminance"])")));
         const TAutomationResult turn = wheel->Put("Position", int64_t{2});
         ASSERT_TRUE(turn.Ok) << turn.Error;
         EXPECT_TRUE(WaitFor([&] { return wheel->Get("Position").Value == TAutomationValue(int64_t{2}); }));
         const TAutomationResult beyond = wheel->Put("Position", int64_t{98});
         EXPECT_FALSE(beyond.Ok);
         EXPECT_FALSE(beyond.Error.empty());
     }},
    {"APartialVectorIsAnAlertAndChangesNothing",
     [](TLive& t) {
         t.Connect(kCcd);
         t.ResetCamera();
         const TIndiAnswer partial = t.client.SendVector(kCcd, "CCD_BINNING", TIndiKind::Number, {{"HOR_BIN", "2"}});
         EXPECT_FALSE(partial.Ok);
         EXPECT_EQ(partial.Property.State, TIndiState::Alert);
         EXPECT_FALSE(partial.Error.empty());
         TIndiProperty binning;
         ASSERT_TRUE(t.client.Find(kCcd, "CCD_BINNING", binning));
         EXPECT_EQ(binning.Find("HOR_BIN")->Number, 1);
     }},
    {"AnUnknownPropertyTimesOut",
     [](TLive& t) {
         t.Connect(kCcd);
         const auto start = std::chrono::steady_clock::now();
         const TIndiAnswer none = t.client.SendVector(kCcd, "NO_SUCH_PROPERTY", TIndiKind::Number, {{"X", "1"}}, 1000);
         EXPECT_FALSE(none.Ok);
         EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
         EXPECT_FALSE(t.client.SetNumbers(kCcd, "NO_SUCH_PROPERTY", {{"X", 1}}).Ok); // refused before sending
     }},
};

class IndiLive : public ::testing::TestWithParam<TLiveCase> {
protected:
    static void SetUpTestSuite() {
        EnsureCoreApplication();
        server_ = new TIndiServer();
        ready_ = AwaitSimulators(*server_);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static TIndiServer* server_;
    static bool ready_;
};
TIndiServer* IndiLive::server_ = nullptr;
bool IndiLive::ready_ = false;

TEST_P(IndiLive, Case) {
    ASSERT_TRUE(ready_) << "the simulators did not come up";
    TLive live{*server_, {}};
    GetParam().run(live);
}

INSTANTIATE_TEST_SUITE_P(Simulators, IndiLive, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TLiveCase>& info) { return std::string(info.param.name); });

TEST(IndiFaults, ListsTheServersDevicesByInterface) {
    EnsureCoreApplication();
    TIndiServer server;
    ASSERT_TRUE(AwaitSimulators(server));
    std::vector<TIndiListedDevice> devices;
    std::string error;
    // The drivers of a server that just started may still be on their way.
    ASSERT_TRUE(WaitFor([&] {
        TIndiClient client;
        return ListIndiDevices(client, "127.0.0.1", server.Port(), devices, error) && devices.size() >= 5;
    },
                        30000)) << error;
    std::map<std::string, int> interfaces;
    for (const TIndiListedDevice& d : devices) interfaces[d.Name] = d.Interface;
    EXPECT_EQ(interfaces[kCcd], 22);
    EXPECT_EQ(interfaces[kMount], 5);
    EXPECT_EQ(interfaces[kFocuser], 8);
    EXPECT_EQ(interfaces[kWheel], 16);
    EXPECT_EQ(interfaces["Guide Simulator"], 6);
    TIndiClient client;
    EXPECT_FALSE(ListIndiDevices(client, "127.0.0.1", 1, devices, error));
    EXPECT_NE(error.find("No INDI server"), std::string::npos) << error;
}

TEST(IndiFaults, TheChoosersIndiRouteListsTheDevicesOfItsType) {
    EnsureCoreApplication();
    TIndiServer server;
    ASSERT_TRUE(AwaitSimulators(server));
    TAlpacaChooser chooser("Telescope", server.Id(kMount));
    EXPECT_EQ(chooser.Route->currentText(), "INDI");
    EXPECT_EQ(chooser.Server->text().toStdString(), server.Server());
    chooser.Search();
    chooser.WaitForSearch();
    // The mount, and the CCD's and the guide camera's guide ports are no telescopes.
    ASSERT_EQ(chooser.Devices->count(), 1) << chooser.Status->text().toStdString();
    EXPECT_EQ(chooser.Devices->item(0)->text().toStdString(), "Telescope Simulator (INDI)");
    EXPECT_EQ(chooser.ChosenId(), server.Id(kMount));
    TAlpacaChooser wheels("FilterWheel", "");
    EXPECT_EQ(wheels.Route->currentText(), "Alpaca");
    wheels.Route->setCurrentIndex(1);
    EXPECT_EQ(wheels.Server->text(), "localhost:7624");
    wheels.Server->setText(QString::fromStdString(server.Server()));
    wheels.Search();
    wheels.WaitForSearch();
    ASSERT_EQ(wheels.Devices->count(), 2); // the CCD simulator has a wheel too
    EXPECT_EQ(wheels.Status->text(), "2 found");
    // A guide camera may be a camera's guide head: offered where the camera defines one, or may
    // once connected; the guide simulator, connected, shows that it has none.
    TIndiClient guide;
    std::string error;
    ASSERT_TRUE(guide.Connect("127.0.0.1", server.Port(), error)) << error;
    ASSERT_TRUE(ConnectIndiDevice(guide, "Guide Simulator", error)) << error;
    for (const bool heads : {false, true}) {
        TAlpacaChooser cameras("Camera", server.Id(kCcd));
        cameras.GuideHeads = heads;
        cameras.Search();
        cameras.WaitForSearch();
        // The server lists its devices in the order its drivers came up.
        std::map<std::string, int> rows;
        for (int row = 0; row < cameras.Devices->count(); ++row) rows[cameras.Devices->item(row)->text().toStdString()] = row;
        std::vector<std::string> labels;
        for (const auto& [label, row] : rows) labels.push_back(label);
        const std::vector<std::string> expected =
            heads ? std::vector<std::string>{"CCD Simulator (INDI)", "CCD Simulator guide head (INDI)", "Guide Simulator (INDI)"}
                  : std::vector<std::string>{"CCD Simulator (INDI)", "Guide Simulator (INDI)"};
        EXPECT_EQ(labels, expected);
        if (heads && rows.count("CCD Simulator guide head (INDI)") != 0) {
            cameras.Devices->setCurrentRow(rows["CCD Simulator guide head (INDI)"]);
            EXPECT_EQ(cameras.ChosenId(), server.Id(kCcd) + kIndiGuideHeadTag);
        }
    }
    RegisterIndiClasses();
    EXPECT_NE(CreateAutomationObject(server.Id(kWheel)), nullptr);
    RegisterAutomationClass(kIndiPrefix, {});
}

TEST(IndiFaults, FindsAKilledDriverAgainOnceTheServerRestartsIt) {
    EnsureCoreApplication();
    TIndiServer server;
    ASSERT_TRUE(AwaitSimulators(server));
    TLive t{server, {}};
    t.Connect(kCcd);
    ASSERT_TRUE(server.KillDriver("indi_simulator_ccd"));
    // The server tells the device is gone, restarts its driver, and the device comes back
    // disconnected.
    ASSERT_TRUE(WaitFor([&] { return t.client.Returns(kCcd) >= 1; }, 30000));
    bool told = false;
    for (const TIndiMessage& m : t.client.MessagesSince(0)) told = told || m.Text == std::string(kCcd) + " is back";
    EXPECT_TRUE(told);
    std::string error;
    ASSERT_TRUE(ConnectIndiDevice(t.client, kCcd, error)) << error;
    t.client.EnableBlob(kCcd, "CCD1", "Also");
    TIndiProperty image;
    EXPECT_TRUE(t.Expose(0.2, image));
}

TEST(IndiFaults, ASlowCallerIsNotCutOffBehindItsImages) {
    EnsureCoreApplication();
    // Cut off a client 10 MB behind: four of the simulator's frames.
    TIndiServer server(10);
    ASSERT_TRUE(AwaitSimulators(server));
    TLive t{server, {}};
    t.Connect(kCcd);
    t.ResetCamera();
    t.client.EnableBlob(kCcd, "CCD1", "Also");
    // The caller never looks at the images while they come; the client's own reader takes them.
    for (int i = 0; i < 6; ++i) {
        const uint64_t since = t.client.Serial();
        ASSERT_TRUE(t.client.SetNumbers(kCcd, "CCD_EXPOSURE", {{"CCD_EXPOSURE_VALUE", 0.1}}).Ok);
        TIndiProperty exposure;
        ASSERT_TRUE(t.client.WaitUntil([&] {
            return t.client.Find(kCcd, "CCD_EXPOSURE", exposure) && exposure.Updates > since && exposure.State == TIndiState::Ok;
        }, kExposureWaitMs)) << "exposure " << i;
    }
    TIndiProperty image;
    ASSERT_TRUE(t.Expose(0.1, image));
    EXPECT_TRUE(t.client.IsConnected());
}

} // namespace
