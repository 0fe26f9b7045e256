#include "plugin/picamdesk/uFormQCCD.h"

#include "plugin/camera/uCamera.h"
#include "tests/plugin/picamdesk/PanelTestBed.h"
#include "tests/views/controls/TestApplication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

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
        ASSERT_EQ(panel.CBCCD->count(), 5);
        EXPECT_EQ(panel.CBCCD->itemText(4), "SIMULATOR");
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

} // namespace
