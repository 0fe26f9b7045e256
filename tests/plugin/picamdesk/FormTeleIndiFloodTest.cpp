// The telescope window bound to an INDI mount on a scripted loopback server that floods its line
// at 50 MB/s with updates of the very position the window reads: the window's thread still takes
// the events posted to it within 100 ms, a goto clicked during the flood included (its driver never
// answers the choice of what coordinates do), and the window shows the flooded position. The
// time the thread only waited for a processor on a loaded machine is the scheduler's, not the
// window's: what is bounded is every event's delay less that wait.
#include "plugin/picamdesk/common/uMisc.h"
#include "plugin/picamdesk/host/uPluginLink.h"
#include "plugin/picamdesk/telescope/mounts/uAscomTE.h"
#include "plugin/picamdesk/telescope/uFormTele.h"
#include "plugin/picamdesk/telescope/uTeleProtocols.h"
#include "tests/core/TempHome.h"
#include "tests/plugin/picamdesk/RecordingServices.h"
#include "tests/views/controls/TestApplication.h"
#include "tests/views/platform/IndiPeer.h"
#include "views/platform/IndiDevices.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

constexpr double kFloodBytesPerSecond = 50e6;
constexpr int kFloodMs = 4000;
// The bytes the flood is to bring: on a loaded machine the peer may send them slower than it is
// asked to, and the flood then lasts longer, up to this.
constexpr double kFloodBytes = kFloodBytesPerSecond * kFloodMs / 1000 * 0.9;
constexpr int kLongestFloodMs = 30000;
// How late the window's thread may take a posted event, its waits for a processor left out. Where
// the kernel keeps no scheduler statistics the raw delays are bounded: one in a hundred may then
// be the scheduler's, none for long.
constexpr qint64 kAnswerBoundMs = 100, kStallBoundMs = 500;
constexpr double kLateShare = 0.01;
// How often the test posts one.
constexpr int kProbeMs = 10;

const std::string kMount = "Flood Mount";

// The time a thread of this process has waited on the run queue, from the kernel's scheduler
// statistics; -1 where the kernel keeps none.
qint64 RunQueueWaitNs(const std::string& schedstat) {
    std::ifstream in(schedstat);
    long long running = 0, waiting = -1;
    in >> running >> waiting;
    return in ? waiting : -1;
}

std::string Definitions() {
    const std::string device = " device=\"" + kMount + "\" ";
    return "<defSwitchVector" + device + "name=\"CONNECTION\" state=\"Ok\" perm=\"rw\" rule=\"OneOfMany\">"
           "<defSwitch name=\"CONNECT\">On</defSwitch><defSwitch name=\"DISCONNECT\">Off</defSwitch></defSwitchVector>\n"
           "<defTextVector" + device + "name=\"DRIVER_INFO\" state=\"Idle\" perm=\"ro\">"
           "<defText name=\"DRIVER_INTERFACE\">1</defText></defTextVector>\n"
           "<defNumberVector" + device + "name=\"EQUATORIAL_EOD_COORD\" state=\"Ok\" perm=\"rw\">"
           "<defNumber name=\"RA\" min=\"0\" max=\"24\">5.5</defNumber>"
           "<defNumber name=\"DEC\" min=\"-90\" max=\"90\">20</defNumber></defNumberVector>\n"
           "<defSwitchVector" + device + "name=\"ON_COORD_SET\" state=\"Ok\" perm=\"rw\" rule=\"OneOfMany\">"
           "<defSwitch name=\"TRACK\">On</defSwitch><defSwitch name=\"SLEW\">Off</defSwitch></defSwitchVector>\n";
}

// One update of the position the window reads, long with members of the driver's own.
std::string FloodUpdate() {
    std::string xml = "<setNumberVector device=\"" + kMount + "\" name=\"EQUATORIAL_EOD_COORD\" state=\"Ok\">"
                      "<oneNumber name=\"RA\">6.75</oneNumber><oneNumber name=\"DEC\">21</oneNumber>";
    for (int i = 0; i < 1000; ++i) xml += "<oneNumber name=\"X" + std::to_string(i) + "\">" + std::to_string(i) + "</oneNumber>";
    return xml + "</setNumberVector>\n";
}

TEST(FormTeleIndiFlood, TheWindowAnswersWithin100MsWhileTheServerFloods) {
    EnsureTestApplication();
    TTempHome home;
    TIndiPeer peer;
    peer.Answer("<getProperties", Definitions());
    TRecordingServices services;
    TDeskServices* previous = SetDeskServices(&services);
    services.objects = [](const std::string& id) { return CreateIndiDevice(id); };
    {
        TFormTele form(nullptr);
        form.GotoList->setCurrentIndex(gpAscom);
        AscomTelescopeProgId() = peer.Id(kMount);
        ASSERT_TRUE(form.Connect(false)) << ::testing::PrintToString(services.journal);
        form.show(); // the timer reads only for a window on the screen
        QCoreApplication::processEvents(); // its first painting is no answer to a device
        peer.Flood(FloodUpdate(), kFloodBytesPerSecond);

        // The window's own timer reads the mount as it would; the test's clock follows the real
        // one. Another thread posts the events, so a window thread that is held up shows it.
        QElapsedTimer clock;
        clock.start();
        const std::string windowThread = "/proc/self/task/" + std::to_string(gettid()) + "/schedstat";
        qint64 worst = 0, worstHeld = 0;
        int probes = 0, late = 0;
        bool clicked = false;
        QEventLoop loop;
        QTimer drive;
        QObject::connect(&drive, &QTimer::timeout, &loop, [&] {
            services.ticks = static_cast<uint32_t>(clock.elapsed());
            if (!clicked && clock.elapsed() >= kFloodMs / 4) {
                clicked = true;
                form.GotoEdit->setText("Target 6 0 0 +20 0 0");
                form.ButGo->click();
            }
            const bool brought = static_cast<double>(peer.Flooded()) >= kFloodBytes;
            if ((clock.elapsed() >= kFloodMs && brought) || clock.elapsed() >= kLongestFloodMs) loop.quit();
        });
        drive.start(kProbeMs);
        std::atomic<bool> posting{true};
        std::thread poster([&] {
            while (posting) {
                // Read before the clock: a wait under way then is counted only once it ends, so
                // the difference may take in more than the delay's own wait, never less.
                const qint64 waitedBefore = RunQueueWaitNs(windowThread);
                QMetaObject::invokeMethod(&loop, [&, at = clock.elapsed(), waitedBefore] {
                    const qint64 delay = clock.elapsed() - at;
                    const qint64 waitedAfter = RunQueueWaitNs(windowThread);
                    const qint64 waited = waitedBefore >= 0 && waitedAfter >= 0 ? (waitedAfter - waitedBefore) / 1000000 : 0;
                    const qint64 held = waitedBefore >= 0 && waitedAfter >= 0 ? delay - waited : delay;
                    worstHeld = std::max(worstHeld, held);
                    worst = std::max(worst, delay);
                    late += held >= kAnswerBoundMs ? 1 : 0;
                    ++probes;
                }, Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(kProbeMs));
            }
        });
        loop.exec();
        posting = false;
        poster.join();
        QCoreApplication::processEvents(); // the last posted events
        peer.StopFlood();

        if (RunQueueWaitNs(windowThread) >= 0) {
            EXPECT_LT(worstHeld, kAnswerBoundMs) << late << " of " << probes << " events held by the window's thread, "
                                                 << "not waiting for a processor; the latest " << worst << " ms in all";
        } else {
            std::printf("The kernel keeps no scheduler statistics: only the share of late events is bounded\n");
            EXPECT_LE(late, probes * kLateShare) << late << " of " << probes << " events later than " << kAnswerBoundMs
                                                 << " ms, the latest " << worst << " ms";
            EXPECT_LT(worst, kStallBoundMs);
        }
        EXPECT_GT(probes, kFloodMs / kProbeMs / 4);
        EXPECT_TRUE(peer.WaitReceived("newNumberVector", "EQUATORIAL_EOD_COORD")) << "no goto went out";
        EXPECT_GE(static_cast<double>(peer.Flooded()), kFloodBytes);
        EXPECT_TRUE(form.PositionLabel->text().startsWith(QString::fromStdString(FormatRA(6.75))))
            << form.PositionLabel->text().toStdString();
        form.DisconnectIfConnected();
    }
    AscomTelescopeProgId().clear();
    SetDeskServices(previous);
}

} // namespace
