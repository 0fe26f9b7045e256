// The camera panel in the real program: SETUP and START with the simulator make an image window
// that the host saves as a FITS file fitsverify accepts, with the frame's header cards.
#include "app/fMain.h"
#include "app/uPluginCallback.h"
#include "app/uQZMaster.h"
#include "core/LibFolders.h"
#include "plugin/include/PluginAbi.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeImageWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

intptr_t Host(int32_t code, intptr_t p1, intptr_t p2 = 0, intptr_t p3 = 0) {
    return PluginHostCallback(code, p1, p2, p3, 0);
}

// The simulator's set-up box is answered as a person would.
void CloseBoxesAsTheyOpen(QObject* owner) {
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    timer->start(20);
}

struct PluginCameraPanelTest : ::testing::Test, TFakeWindowProgram {
    TAppHome home;
    TQZMaster commands;
    QWidget* panel = nullptr;

    void SetUp() override {
        const std::string folder = home.root + "program/";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(VELMORIX_PICAMDESK, folder + "picamdesk.so");
        SetProgramFolderOverride(folder);
        Start();
        ShowEnabled();
        main->Item("CCDCamera1")->trigger();
        panel = main->findChild<QWidget*>("FormQCCD");
    }
    void TearDown() override {
        main->close();
        Stop();
        SetProgramFolderOverride("");
    }
    template <class T> T* Control(const char* name) { return panel->findChild<T*>(name); }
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

} // namespace
