// Frames that did not come, with a driver whose downloads a test can lose and whose starts it can
// refuse: nothing is made of them (no window, no save, no hand-over), the panel says which frame
// was lost and why, a series retakes, skips or stops as it is told and numbers its files without a
// hole, a script's wait fails with the reason, and a frame of zeros that did come is kept.
#include "plugin/picamdesk/panel/uSequence.h"

#include "plugin/picamdesk/panel/uFormQCCD.h"
#include "plugin/picamdesk/scripts/uPanelScripts.h"
#include "tests/core/TempHome.h"
#include "tests/plugin/picamdesk/PanelTestBed.h"
#include "tests/views/controls/TestApplication.h"
#include "views/controls/BiSpin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

namespace {

const std::string kLossyFolder = VELMORIX_PANEL_DRIVERS "lossy/";

// The test controls of the loaded driver.
template <typename Function>
Function DriverControl(const char* name) {
    void* library = ::dlopen((kLossyFolder + "d_lossy.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(library, nullptr) << "the lossy driver is not loaded";
    Function f = library != nullptr ? reinterpret_cast<Function>(::dlsym(library, name)) : nullptr;
    if (library != nullptr) ::dlclose(library);
    EXPECT_NE(f, nullptr) << name;
    return f;
}

void LoseDownloads(int first, int count) { DriverControl<void (*)(int32_t, int32_t)>("sync_lose")(first, count); }
int Starts() { return DriverControl<int32_t (*)()>("sync_starts")(); }
// The next start is the first; count of them refused from there on.
void RefuseStarts(int first, int count) {
    DriverControl<void (*)(int32_t, int32_t)>("sync_refuse_starts")(Starts() + first, count);
}
void FrameValue(int value) { DriverControl<void (*)(int32_t)>("sync_value")(value); }
int Downloads() { return DriverControl<int32_t (*)()>("sync_downloads")(); }

int Count(const std::string& prefix) {
    int n = 0;
    for (const std::string& line : TFakeImageHost::journal) n += line.rfind(prefix, 0) == 0;
    return n;
}

std::vector<std::string> Saved() {
    std::vector<std::string> files;
    for (const std::string& line : TFakeImageHost::journal)
        if (line.rfind("save ", 0) == 0) files.push_back(line.substr(line.rfind('/') + 1));
    return files;
}

struct LostFrame : ::testing::Test {
    TTempHome home;
    TPanelTestBed bed{10};
    std::unique_ptr<TFormQCCD> panel;
    TSequence* series = nullptr;
    std::string folder;

    void SetUp() override {
        EnsureTestApplication();
        folder = home.root + "frames/";
        std::filesystem::create_directories(folder);
        panel = std::make_unique<TFormQCCD>(nullptr, kLossyFolder);
        CameraPanel = panel.get(); // the script functions' panel
        series = dynamic_cast<TSequence*>(panel->Windows().sequence.get());
        ASSERT_NE(series, nullptr);
        panel->CBCCD->setCurrentText("LOSSY");
        panel->ButCheckCCDClick(true);
        ASSERT_TRUE(panel->Control().ImagingConnected());
        panel->Background->setChecked(false);
        LoseDownloads(0, 0);
        RefuseStarts(1, 0);
        FrameValue(1000);
        TFakeImageHost::Reset();
    }
    void TearDown() override {
        CameraPanel = nullptr;
        panel.reset();
    }
    void Series(int first, int last) {
        panel->Pages->setCurrentIndex(1);
        panel->SeqFolder->setText(QString::fromStdString(folder));
        panel->SeqName->setText("M13_");
        panel->SeqStart->setText(QString::number(first));
        series->SeqLast->setText(QString::number(last));
        series->Autosave->setChecked(true);
    }
    // The panel's messages and its timer (with the clock moving on) until the series ends.
    void Run() {
        for (int i = 0; i < 2000 && series->Running(); ++i) {
            QCoreApplication::processEvents();
            bed.services.ticks += 150;
            panel->TimerTick();
        }
    }
    std::string Status() const { return panel->StatusLabel->text().toStdString(); }
};

TEST_F(LostFrame, ASingleFrameThatDidNotComeMakesNoImage) {
    panel->Pages->setCurrentIndex(0);
    LoseDownloads(1, 1);
    ASSERT_TRUE(panel->StartExposure(false, false));
    EXPECT_FALSE(panel->Control().Exposing());
    EXPECT_TRUE(panel->Control().FrameLost());
    EXPECT_EQ(panel->Control().FrameImage(), 0);
    EXPECT_EQ(Count("new "), 0);
    EXPECT_EQ(Count("refresh "), 0);
    // The driver's reason, without the temperature its line starts with.
    EXPECT_EQ(Status(), "Frame lost: sync: the frame did not come");
    // The next frame comes and is shown.
    ASSERT_TRUE(panel->StartExposure(false, false));
    EXPECT_FALSE(panel->Control().FrameLost());
    EXPECT_EQ(Count("new "), 1);
    EXPECT_NE(panel->Control().FrameImage(), 0);
}

TEST_F(LostFrame, AFrameOfZerosThatCameIsKept) {
    panel->Pages->setCurrentIndex(0);
    FrameValue(0);
    ASSERT_TRUE(panel->StartExposure(false, false));
    EXPECT_FALSE(panel->Control().FrameLost());
    EXPECT_EQ(Count("new "), 1);
    EXPECT_EQ(TFakeImageHost::Active().planes[0][5], 0.0f);
}

TEST_F(LostFrame, ASeriesNumbersItsFilesWithoutAHoleWhateverItDoesWithTheLostFrame) {
    struct Case {
        int policy, retries;
        int lostFrom, lostCount;
        std::vector<std::string> files;
        const char* status; // the start of the last status
    };
    const Case cases[] = {
        // Frame 3 lost once: taken again, the series whole.
        {TSequence::kRetryLost, 3, 3, 1, {"M13_001.fit", "M13_002.fit", "M13_003.fit", "M13_004.fit", "M13_005.fit"}, "OK"},
        // Lost four times with three retries: the series stops at it.
        {TSequence::kRetryLost, 3, 3, 4, {"M13_001.fit", "M13_002.fit"}, "Frame 3 lost: sync: the frame did not come; lost 4 times"},
        // Skipped: one file fewer, numbered on without a hole.
        {TSequence::kSkipLost, 3, 3, 1, {"M13_001.fit", "M13_002.fit", "M13_003.fit", "M13_004.fit"},
         "Series ended: 1 lost frame(s) skipped, the last file is 004.fit"},
        {TSequence::kStopAtLost, 3, 3, 1, {"M13_001.fit", "M13_002.fit"}, "Frame 3 lost: sync: the frame did not come; series stopped"},
    };
    for (const Case& c : cases) {
        const std::string label = "policy " + std::to_string(c.policy) + ", lost " + std::to_string(c.lostCount);
        for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove(entry.path());
        TFakeImageHost::Reset();
        const int before = Downloads();
        LoseDownloads(before + c.lostFrom, c.lostCount);
        Series(1, 5);
        series->LostFrame->setCurrentIndex(c.policy);
        series->LostRetries->SetValue(c.retries);
        panel->ButStartClick();
        ASSERT_TRUE(series->Running()) << label;
        Run();
        EXPECT_FALSE(series->Running()) << label;
        EXPECT_EQ(Saved(), c.files) << label;
        // Each frame that came is shown once, a lost one never.
        EXPECT_EQ(Count("refresh "), static_cast<int>(c.files.size())) << label;
        EXPECT_EQ(Status().rfind(c.status, 0), 0u) << label << ": " << Status();
    }
}

TEST_F(LostFrame, ASeriesWaitsForTheCameraToComeBackBeforeItRetakesTheFrame) {
    Series(1, 3);
    // Frame 2 is lost, and the camera is away for the next two starts.
    LoseDownloads(Downloads() + 2, 1);
    RefuseStarts(3, 2);
    std::string waiting;
    panel->ButStartClick();
    for (int i = 0; i < 2000 && series->Running(); ++i) {
        QCoreApplication::processEvents();
        if (series->WaitingForCamera()) waiting = Status();
        bed.services.ticks += 150;
        panel->TimerTick();
    }
    EXPECT_EQ(waiting, "Frame 2: waiting for the camera (sync: the camera is away)");
    EXPECT_EQ(Saved(), (std::vector<std::string>{"M13_001.fit", "M13_002.fit", "M13_003.fit"}));
}

TEST_F(LostFrame, AStartTheCameraRefusedLeavesTheNextStartFree) {
    Series(1, 2);
    RefuseStarts(1, 1);
    panel->ButStartClick();
    EXPECT_FALSE(series->Running());
    EXPECT_EQ(Status(), "ERROR ! sync: the camera is away");
    // The next START SEQ starts a series.
    panel->ButStartClick();
    EXPECT_TRUE(series->Running() || Saved().size() == 1);
    Run();
    EXPECT_EQ(Saved(), (std::vector<std::string>{"M13_001.fit", "M13_002.fit"}));
}

TEST_F(LostFrame, AScriptWaitingForALostFrameStopsWithTheReason) {
    auto* page = dynamic_cast<TPanelScriptPage*>(panel->Windows().scripts.get());
    ASSERT_NE(page, nullptr);
    panel->Pages->setCurrentIndex(0);
    LoseDownloads(Downloads() + 1, 1);
    panel->SetScriptText("x = camera.start(0.01)\ncamera.wait\nPRINT 2");
    page->ButScriptRunClick();
    for (int i = 0; i < 100 && panel->Basic().RunState != rsStopped; ++i) {
        QCoreApplication::processEvents();
        bed.services.ticks += 150;
        panel->TimerTick();
    }
    EXPECT_EQ(panel->Basic().RunState, rsStopped);
    EXPECT_EQ(panel->ScriptOutput->toPlainText().toStdString(), "");
    EXPECT_EQ(Status().rfind("The camera's frame did not come: sync: the frame did not come - Line: ", 0), 0u) << Status();
    // A start the camera refuses fails the call with the camera's reason.
    RefuseStarts(1, 1);
    panel->SetScriptText("x = camera.start(0.01)");
    page->ButScriptRunClick();
    EXPECT_EQ(Status(), "The camera did not start: sync: the camera is away - Line: 1");
}

} // namespace
