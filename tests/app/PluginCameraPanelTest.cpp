// The camera panel in the real program: SETUP and START with the simulator make an image window
// that the host saves as a FITS file fitsverify accepts, with the frame's header cards.
#include "tests/app/PluginInHost.h"
#include "tests/plugin/picamdesk/TestLogSession.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

struct PluginCameraPanelTest : ::testing::Test, TPluginInHost {
    QWidget* panel = nullptr;

    void SetUp() override {
        Open();
        main->Item("CCDCamera1")->trigger();
        panel = PluginWidget("FormQCCD");
    }
    void TearDown() override { Close(); }
    // START, then the panel's timer until the frame is in.
    intptr_t Expose() {
        auto* start = Control<QPushButton>("ButStart");
        start->click();
        QElapsedTimer clock;
        clock.start();
        while (start->text() != "START" && clock.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 20);
        return Host(HOST_FIND_IMAGE, HOST_FIND_ACTIVE);
    }
};

TEST_F(PluginCameraPanelTest, TheSimulatorFrameIsSavedAsAFitsFileWithItsHeader) {
    ASSERT_NE(panel, nullptr);
    CloseBoxesAsTheyOpen(panel);
    Control<QComboBox>("CBCCD")->setCurrentText("SIMULATOR");
    Control<QCheckBox>("Background")->setChecked(false);
    Control<QComboBox>("ExposureBox")->setCurrentText("0.01");
    Control<QLineEdit>("ObjectEdit")->setText("M 57");
    Control<QPushButton>("ButCheckCCD")->click();
    ASSERT_TRUE(Control<QPushButton>("ButStart")->isEnabled());

    const intptr_t image = Expose();
    ASSERT_GT(image, 0);
    int32_t width = 0, height = 0;
    Host(HOST_IMAGE_SIZE, image, reinterpret_cast<intptr_t>(&width), reinterpret_cast<intptr_t>(&height));
    EXPECT_EQ(width, 448);
    EXPECT_EQ(height, 320);
    const std::string path = home.root + "frame.fits";
    ASSERT_EQ(Host(HOST_SAVE_IMAGE, image, reinterpret_cast<intptr_t>(path.c_str())), 1);
    std::ifstream in(path, std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), {}};
    for (const char* key : {"EXPTIME =", "EXPOSURE=", "TEMPERAT=", "OBJECT  = 'M 57'", "DATE-OBS=", "DATE-LOC=", "JD      ="})
        EXPECT_NE(file.find(key), std::string::npos) << key;
    if (std::system("command -v fitsverify >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("fitsverify -q -e '" + path + "' >'" + path + ".txt' 2>&1").c_str()), 0);
    }

    Control<QComboBox>("BinningBox")->setCurrentIndex(2);
    const intptr_t binned = Expose();
    Host(HOST_IMAGE_SIZE, binned, reinterpret_cast<intptr_t>(&width), reinterpret_cast<intptr_t>(&height));
    EXPECT_EQ(width, 149);
    EXPECT_EQ(height, 106);
}

// The program's log at debug level before the plug-in is loaded.
struct PluginCameraLog : PluginCameraPanelTest {
    std::unique_ptr<TTestLogSession> log;
    void SetUp() override {
        log = std::make_unique<TTestLogSession>(home.root + "log/", TLogLevel::Debug);
        PluginCameraPanelTest::SetUp();
    }
    void TearDown() override {
        PluginCameraPanelTest::TearDown();
        log.reset();
    }
};

TEST_F(PluginCameraLog, ThePluginsCameraLinesFollowTheProgramsLevelIntoItsFile) {
    ASSERT_NE(panel, nullptr);
    CloseBoxesAsTheyOpen(panel);
    Control<QComboBox>("CBCCD")->setCurrentText("SIMULATOR");
    Control<QCheckBox>("Background")->setChecked(false);
    Control<QComboBox>("ExposureBox")->setCurrentText("0.01");
    Control<QPushButton>("ButCheckCCD")->click();
    ASSERT_GT(Expose(), 0);
    // The plug-in's own copy of the logger writes at the program's level into the program's file.
    EXPECT_EQ(log->Count("debug camera: imaging camera: start exposure 10 ms, light 1 -> started"), 1)
        << ::testing::PrintToString(log->Lines());
}

} // namespace
