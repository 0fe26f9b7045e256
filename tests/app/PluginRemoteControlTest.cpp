// The camera plug-in's remote control in the real program: another program connects to the
// link, hands over a script and reads and writes the active image through the shared block.
#include "app/fMain.h"
#include "app/uPluginCallback.h"
#include "app/uQZMaster.h"
#include "core/LibFolders.h"
#include "plugin/include/PluginAbi.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeImageWindow.h"
#include "views/controls/RuntimeFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace {

intptr_t Host(int32_t code, intptr_t p1, intptr_t p2 = 0, intptr_t p3 = 0) {
    return PluginHostCallback(code, p1, p2, p3, 0);
}

void Pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

struct PluginRemoteControlTest : ::testing::Test, TFakeWindowProgram {
    TAppHome home;
    TQZMaster commands;

    void SetUp() override {
        const std::string folder = home.root + "program/";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(VELMORIX_PICAMDESK, folder + "picamdesk.so");
        SetProgramFolderOverride(folder);
        Start();
        ShowEnabled();
    }
    void TearDown() override {
        main->close();
        Stop();
        SetProgramFolderOverride("");
        shm_unlink("/QZ5LINK");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The client program's lines; the program serves it meanwhile.
    QStringList Client(const QStringList& commands) {
        const QString socket = InstanceFolder() + "VelmorixLink" + QString::number(getuid());
        QProcess process;
        process.start(VELMORIX_LINK_CLIENT, QStringList{socket} + commands);
        process.waitForStarted(5000);
        QElapsedTimer clock;
        clock.start();
        while (process.state() != QProcess::NotRunning && clock.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    // The script status once it is the one awaited, or the last one.
    QString StatusBecomes(const QString& awaited) {
        QString last;
        for (const QDeadlineTimer deadline(60000); last != awaited && !deadline.hasExpired();) {
            last = Client({"send", "AA33", "-"}).value(0);
            if (last != awaited) Pump(50);
        }
        return last;
    }
    template <class T> T* Control(const char* name) {
        auto* panel = main->findChild<QWidget*>("FormQCCD");
        return panel != nullptr ? panel->findChild<T*>(name) : nullptr;
    }
};

TEST_F(PluginRemoteControlTest, AClientRunsScriptsAndReadsAndWritesTheActiveImage) {
    // A request before the panel was ever opened opens it.
    ASSERT_EQ(main->findChild<QWidget*>("FormQCCD"), nullptr);
    EXPECT_EQ(Client({"send", "AA33", "-"}), QStringList{"answer 161"});
    auto* panel = main->findChild<QWidget*>("FormQCCD");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());

    // Without a trusted block the requests that need it answer 0.
    EXPECT_EQ(Client({"unlink", "send", "AA90", "-"}), (QStringList{"unlinked", "answer 0"}));
    EXPECT_EQ(Client({"create", "1000", "600", "send", "AA90", "-"}), (QStringList{"created", "answer 0"}));
    EXPECT_EQ(Client({"create", "320024", "644", "send", "AA82", "x"}), (QStringList{"created", "answer 0"}));
    EXPECT_EQ(Client({"create", "320024", "600", "send", "AA90", "-", "floats", "2", "text"}),
              (QStringList{"created", "answer 170", "floats 0 0", "ready 1 length 0 "}));

    const intptr_t image = Host(HOST_NEW_IMAGE, 5, 4, 0);
    ASSERT_GT(image, 0);
    float* pixels = nullptr;
    ASSERT_EQ(Host(HOST_PIXEL_BUFFER, image, reinterpret_cast<intptr_t>(&pixels), 1), 2);
    for (int i = 0; i < 20; ++i) pixels[i] = static_cast<float>(10 * (i / 5) + i % 5);
    EXPECT_EQ(Client({"send", "AA90", "-", "floats", "2"}), (QStringList{"answer 170", "floats 5 4"}));
    EXPECT_EQ(Client({"send", "AA93", "3", "floats", "6", "send", "AA93", "4", "send", "AA93", "x", "send", "AA93", "-1"}),
              (QStringList{"answer 170", "floats 5 30 31 32 33 34", "answer 0", "answer 0", "answer 0"}));

    // Three triples, the second outside the image.
    EXPECT_EQ(Client({"put", "0", "3", "put", "1", "1", "put", "2", "1", "put", "3", "77.4", "put", "4", "9", "put", "5",
                      "9", "put", "6", "5", "put", "7", "2", "put", "8", "3", "put", "9", "8.6", "send", "AA95", "-"})
                  .last(),
              "answer 170");
    EXPECT_EQ(pixels[6], 77);
    EXPECT_EQ(pixels[17], 9);
    EXPECT_EQ(pixels[19], 34);
    EXPECT_EQ(Client({"put", "0", "6501", "put", "1", "0", "put", "2", "0", "put", "3", "-5", "send", "AA95", "-"}).last(),
              "answer 0");
    EXPECT_EQ(pixels[0], 0);

    // A pausing script's variables.
    EXPECT_EQ(Client({"send", "AA31", "x = 2.5\ns = strdup(70000, \"y\")\nwait(30)"}), QStringList{"answer 170"});
    EXPECT_EQ(StatusBecomes("answer 162"), "answer 162");
    EXPECT_EQ(Client({"put", "-4", "0", "send", "AA82", "x", "text", "send", "AA82", "nothere", "send", "AA82", "s", "text"}),
              (QStringList{"put", "answer 170", "ready 1 length 8 2.500000", "answer 0", "answer 170",
                           "ready 1 length 65535 " + QString(40, 'y')}));
    // Another program ends the pause.
    EXPECT_EQ(Client({"generic", "2"}), QStringList{"generic 170"});
    EXPECT_EQ(StatusBecomes("answer 161"), "answer 161");

    // A script that waits for the simulator's exposure.
    auto* closer = new QTimer(panel);
    QObject::connect(closer, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    closer->start(20);
    Control<QComboBox>("CBCCD")->setCurrentText("SIMULATOR");
    Control<QCheckBox>("Background")->setChecked(false);
    // Long enough that the client's script starts waiting before the exposure ends on a busy machine.
    Control<QComboBox>("ExposureBox")->setCurrentText("10");
    Control<QPushButton>("ButCheckCCD")->click();
    ASSERT_TRUE(Control<QPushButton>("ButStart")->isEnabled());
    Control<QPushButton>("ButStart")->click();
    EXPECT_EQ(Client({"send", "AA31", "camera.wait\nPRINT 1"}), QStringList{"answer 170"});
    EXPECT_EQ(StatusBecomes("answer 163"), "answer 163");
    EXPECT_EQ(StatusBecomes("answer 161"), "answer 161");
    closer->stop();

    // The images go without the save question, then the program.
    Host(HOST_SET_MODIFIED, image, 1);
    EXPECT_EQ(Client({"send", "AA34", "-"}), QStringList{"answer 170"});
    Pump(200);
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

} // namespace
