#include "plugin/picamdesk/uFormQCCD.h"

#include "plugin/camera/uCamera.h"
#include "tests/plugin/picamdesk/PanelTestBed.h"
#include "tests/views/controls/TestApplication.h"

#include "core/LibAutosave.h"
#include "core/LibFolders.h"
#include "plugin/picamdesk/uFormPause.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCGauge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

struct FormQCCD : ::testing::Test {
    TPanelTestBed bed{10};
    TRecordingServices& services = bed.services;
    void SetUp() override { EnsureTestApplication(); }
};

TEST_F(FormQCCD, ListsTheFolderDriversAndKeepsTheChosenOnesInItsSettings) {
    {
        TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
        ASSERT_EQ(panel.CBCCD->count(), 6);
        EXPECT_EQ(panel.CBCCD->itemText(5), "SIMULATOR");
        EXPECT_FALSE(panel.ButStart->isEnabled());
        panel.CBCCD->setCurrentIndex(3);
        panel.CBGuide->setCurrentIndex(2);
    }
    TFormQCCD again(nullptr, VELMORIX_PANEL_DRIVERS);
    EXPECT_EQ(again.CBCCD->currentIndex(), 3);
    EXPECT_EQ(again.CBGuide->currentIndex(), 2);
}

TEST_F(FormQCCD, SetupAndStartHandTheSimulatorFrameToTheHost) {
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    panel.CBCCD->setCurrentText("SIMULATOR");
    panel.ButCheckCCDClick(true);
    EXPECT_TRUE(panel.ButStart->isEnabled());
    EXPECT_EQ(panel.BinningBox->count(), 3);
    panel.Background->setChecked(false);
    panel.ExposureBox->setCurrentText("0.001");
    panel.ButStartClick();
    for (int i = 0; i < 1000 && panel.Control().Exposing(); ++i) {
        services.ticks += 150;
        panel.TimerTick();
    }
    EXPECT_EQ(panel.ButStart->text(), "START");
    ASSERT_NE(panel.Control().FrameImage(), 0);
    EXPECT_EQ(TFakeImageHost::images.at(panel.Control().FrameImage()).width, 448);
    EXPECT_EQ(panel.ExposureBox->findText("0.001"), 4);
}

TEST_F(FormQCCD, ExposureTimeTextsRoundTrip) {
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    panel.ExposureBox->setCurrentText("abc");
    EXPECT_EQ(panel.ExposureTime(), 10);
    EXPECT_EQ(panel.ExposureBox->currentText(), "10.0");
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case& c : {Case{0.000001, "0"}, Case{120, "120"}, Case{0.12345, "0.123"}, Case{2.5, "2.5"}}) {
        panel.SetExposureTime(c.seconds);
        EXPECT_EQ(panel.ExposureBox->currentText().toStdString(), c.text);
    }
}

TEST_F(FormQCCD, ThePauseWindowRunsBeforeTheExposureAndTheGaugeFollows) {
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    panel.CBCCD->setCurrentText("SMALL");
    panel.ButCheckCCDClick(true);
    panel.PauseEdit->SetValue(2);
    const uint32_t before = services.ticks;
    ASSERT_TRUE(panel.StartExposure(true, false));
    EXPECT_GE(services.ticks - before, 2000u);
    EXPECT_FALSE(panel.PauseWindow->isVisible());
    // The synchronous driver's frame is in: the panel is back at rest.
    EXPECT_FALSE(panel.Gauge->isVisible());
    EXPECT_EQ(panel.StatusLabel->text(), "OK");
    // A script start passes no pause.
    const uint32_t again = services.ticks;
    ASSERT_TRUE(panel.StartExposure(false, false));
    EXPECT_LT(services.ticks - again, 2000u);
}

TEST_F(FormQCCD, DarkAndFlatGroupsFollowTheRules) {
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    panel.CBCCD->setCurrentText("SMALL");
    panel.ButCheckCCDClick(true);
    TFakeImageHost::Add(765, 510, false, 50);
    panel.ButSelDarkClick(true);
    EXPECT_TRUE(panel.DarkEnabled->isChecked());
    EXPECT_EQ(panel.StatusLabel->text(), "OK. Dark frame copied");
    // Another frame size forgets the dark.
    panel.BinningBox->setCurrentIndex(1);
    ASSERT_TRUE(panel.StartExposure(false, false));
    EXPECT_TRUE(panel.DarkDisabled->isChecked());
}

TEST_F(FormQCCD, TheClockStandsInTheStatusWithoutACamera) {
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    services.now = 45356 + 21.5 / 24;
    panel.UpdateClock();
    const std::string status = panel.StatusLabel->text().toStdString();
    EXPECT_NE(status.find(",  UT 21:30,  click \"SETUP\" to start."), std::string::npos) << status;
    EXPECT_EQ(status.substr(0, 3), "LT ");
}

TEST_F(FormQCCD, StepButtonsRepeatAfterTheirDelayAndTheBinningButtonDoesNotWrap) {
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    panel.SetExposureTime(5);
    panel.StepPressed(1000);
    EXPECT_EQ(panel.ExposureBox->currentText(), "6");
    services.ticks += 150;
    panel.TimerTick();
    EXPECT_EQ(panel.ExposureBox->currentText(), "6");
    services.ticks += 600;
    panel.TimerTick();
    EXPECT_EQ(panel.ExposureBox->currentText(), "7");
    panel.StepReleased();
    services.ticks += 600;
    panel.TimerTick();
    EXPECT_EQ(panel.ExposureBox->currentText(), "7");

    panel.CBCCD->setCurrentText("SIMULATOR");
    panel.ButCheckCCDClick(true);
    panel.BinningButtonClick(true);
    EXPECT_EQ(panel.BinningBox->currentIndex(), 0);
    panel.BinningButtonClick(false);
    panel.BinningButtonClick(false);
    panel.BinningButtonClick(false);
    EXPECT_EQ(panel.BinningBox->currentIndex(), 2);
}

TEST_F(FormQCCD, TheValueStoreAndTheManualLiveInTheirFiles) {
    {
        TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
        PanelValueStore().SetValue("KEY", "kept");
        panel.HelpClick();
        ASSERT_FALSE(services.journal.empty());
        EXPECT_NE(services.journal.back().find("CCDManual.pdf not found"), std::string::npos);
        EXPECT_EQ(panel.FilterBox->itemText(0), "No filter wheel");
    }
    PanelValueStore().SetValue("KEY", "gone");
    TFormQCCD again(nullptr, VELMORIX_PANEL_DRIVERS);
    const TStringLines& lines = PanelValueStore().Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "KEY%kept"), lines.end());
}

TEST_F(FormQCCD, TheSubframeComesFromTheSelection) {
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    panel.CBCCD->setCurrentText("SMALL");
    panel.ButCheckCCDClick(true);
    panel.ButSubSelClick();
    EXPECT_NE(services.journal.back().find("To set a subframe download an image then select a rectangle on it."),
              std::string::npos);
    TFakeImage& image = TFakeImageHost::images.at(TFakeImageHost::Add(200, 100, false));
    panel.ButSubSelClick();
    EXPECT_NE(services.journal.back().find("To set a subframe select a rectangle on the current image."), std::string::npos);
    image.x1 = 20;
    image.y1 = 10;
    image.x2 = 59;
    image.y2 = 39;
    panel.ButSubSelClick();
    EXPECT_DOUBLE_EQ(panel.SubX->GetValue(), 10);
    EXPECT_DOUBLE_EQ(panel.SubY->GetValue(), 60);
    EXPECT_DOUBLE_EQ(panel.SubWidth->GetValue(), 20);
    panel.ButSubFullClick();
    EXPECT_DOUBLE_EQ(panel.SubWidth->GetValue(), 100);
    EXPECT_DOUBLE_EQ(panel.SubX->GetValue(), 0);
}

} // namespace
