// The Focus/Guide tab: the "Guider.fit" frame of a guide chip, the messages without a star, and
// the start of the guide and focus windows on a drawn star.
#include "plugin/picamdesk/panel/uFormQCCD.h"

#include "plugin/camera/uCamera.h"
#include "plugin/camera/uSimulState.h"
#include "tests/core/TempHome.h"
#include "tests/plugin/picamdesk/PanelTestBed.h"
#include "tests/views/controls/TestApplication.h"
#include "views/controls/BiSpin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Guide and focus windows that note their starts.
struct TStartedWindows : TPanelGuide, TPanelGuideStart {
    std::vector<std::string>& starts;
    explicit TStartedWindows(std::vector<std::string>& into) : starts(into) {}
    QWidget* Window() override { return nullptr; }
    bool IsOpen() const override { return false; }
    bool Guiding() const override { return false; }
    bool UsesImagingCamera() const override { return false; }
    void GuideTick() override {}
    void ResetCycle() override {}
    void Close() override {}
    void StartGuide(const TStarBox& b, int source, bool automatic) override {
        starts.push_back("guide " + Text(b, source, automatic));
    }
    int Source() const override { return 0; }
    static std::string Text(const TStarBox& b, int source, bool automatic) {
        return std::to_string(b.x) + " " + std::to_string(b.y) + " " + std::to_string(b.width) + " " +
               std::to_string(b.height) + " " + std::to_string(source) + (automatic ? " auto" : "");
    }
};

struct TStartedFocus : TPanelFocus, TPanelFocusStart {
    std::vector<std::string>& starts;
    explicit TStartedFocus(std::vector<std::string>& into) : starts(into) {}
    QWidget* Window() override { return nullptr; }
    bool IsOpen() const override { return false; }
    void Poll() override {}
    void StartFocus(const TStarBox& b, int source, bool automatic) override {
        starts.push_back("focus " + TStartedWindows::Text(b, source, automatic));
    }
};

struct GuideStart : ::testing::Test {
    // The panel keeps its values in the home's folders: each test starts from the defaults.
    TTempHome home;
    TPanelTestBed bed{10};
    TRecordingServices& services = bed.services;
    std::vector<std::string> starts;
    std::unique_ptr<TFormQCCD> panel;

    void SetUp() override {
        EnsureTestApplication();
        PluginSimulation().SetFamily(1); // the imaging simulator has a guide chip
        panel = std::make_unique<TFormQCCD>(nullptr, VELMORIX_PANEL_DRIVERS);
        panel->Windows().guide = std::make_unique<TStartedWindows>(starts);
        panel->Windows().focus = std::make_unique<TStartedFocus>(starts);
        panel->CBCCD->setCurrentText("SIMULATOR");
        panel->ButCheckCCDClick(true);
        panel->Background->setChecked(false);
        services.journal.clear();
    }
    void TearDown() override {
        panel.reset();
        PluginSimulation().SetFamily(0);
    }
    std::string Status() const { return panel->StatusLabel->text().toStdString(); }
};

TEST_F(GuideStart, GuideOnTheImagingChipWithoutASelectionTakesAGuiderFrameAndOpensNothing) {
    ASSERT_TRUE(ImagingCamera->HasGuideChip());
    panel->ButGuide->click();
    EXPECT_TRUE(starts.empty());
    ASSERT_NE(TFakeImageHost::active, 0);
    const TFakeImage& frame = TFakeImageHost::Active();
    EXPECT_EQ(frame.fileName, "Guider.fit");
    EXPECT_EQ(frame.width, 448);
    EXPECT_EQ(frame.height, 320);
    const auto [low, high] = std::minmax_element(frame.planes[0].begin(), frame.planes[0].end());
    EXPECT_GT(*high, 2000) << "the stars were widened to floats";
    EXPECT_GT(*low, 100);
    EXPECT_EQ(Status(), "Hint: select a rectangle around a star.");
    EXPECT_EQ(ImagingCamera->State(), 0);
    EXPECT_NE(std::find(TFakeImageHost::journal.begin(), TFakeImageHost::journal.end(), "modified 0"),
              TFakeImageHost::journal.end());

    // A star chosen on it starts the guide window with the imaging camera's chip.
    TFakeImage& guider = TFakeImageHost::Active();
    guider.x1 = 100, guider.y1 = 200, guider.x2 = 121, guider.y2 = 221;
    panel->ButGuide->click();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], "guide 22321 30625 4911 6875 1");
    EXPECT_EQ(Status(), "");
}

TEST_F(GuideStart, WithoutAStarTheButtonsExplain) {
    panel->ButFocusMain->click();
    ASSERT_EQ(services.journal.size(), 1u);
    EXPECT_NE(services.journal[0].find("box Information: Before focusing with the main camera\rdownload a full image "
                                       "clicking \"START\"."),
              std::string::npos);
    services.journal.clear();
    panel->ButGuideMain->click();
    ASSERT_EQ(services.journal.size(), 1u);
    EXPECT_NE(services.journal[0].find("Before autoguiding with the main camera"), std::string::npos);

    services.journal.clear();
    TFakeImageHost::Add(200, 100, false, 50);
    panel->ButFocusMain->click();
    ASSERT_EQ(services.journal.size(), 1u);
    EXPECT_NE(services.journal[0].find("Please select a rectangle around a star."), std::string::npos);

    services.journal.clear();
    TFakeImageHost::Active().fileName = "Guider.fit";
    TFakeImageHost::Active().x1 = 10, TFakeImageHost::Active().x2 = 20, TFakeImageHost::Active().y2 = 10;
    panel->ButFocusMain->click();
    EXPECT_EQ(Status(), "Current image is guider.");
    EXPECT_TRUE(services.journal.empty());
    EXPECT_TRUE(starts.empty());
}

TEST_F(GuideStart, ADrawnStarStartsTheWindowsOfTheMainCameraOnAHostOfVersion500On) {
    TFakeImage& image = TFakeImageHost::images[TFakeImageHost::Add(200, 100, false, 50)];
    image.x1 = 50, image.y1 = 20, image.x2 = 69, image.y2 = 39;
    TFakeImageHost::version = 499;
    panel->ButGuideMain->click();
    panel->ButFocusMain->click();
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(services.journal.empty());

    TFakeImageHost::version = 500;
    panel->ButGuideMain->click();
    panel->ButFocusMain->click();
    EXPECT_EQ(starts, (std::vector<std::string>{"guide 25000 60000 10000 20000 0", "focus 25000 60000 10000 20000 0"}));
}

TEST_F(GuideStart, TheExposureBoxesHoldAHundredthToNineSecondsInTenthSteps) {
    for (TNumEdit* box : {panel->FocusExposure, panel->GuideExposure}) {
        EXPECT_DOUBLE_EQ(box->GetValue(), 0.3);
        box->UpClick();
        EXPECT_NEAR(box->GetValue(), 0.4, 1e-9);
        box->setText("20");
        EXPECT_DOUBLE_EQ(box->GetValue(), 9);
        box->setText("0.001");
        EXPECT_DOUBLE_EQ(box->GetValue(), 0.01);
    }
    EXPECT_EQ(panel->FocusDark->text(), "Dark frame");
    EXPECT_EQ(panel->GuideDark->text(), "Dark frame");
}

TEST_F(GuideStart, OnlyTheNamedGuideDriversAreSpecial) {
    for (const char* name : {"dsi", " Video ", "VCE", "modcam", "VIDVES"}) {
        panel->CBGuide->setEditable(true);
        panel->CBGuide->setCurrentText(name);
        EXPECT_TRUE(panel->IsSpecialGuideDriver()) << name;
    }
    panel->CBGuide->setCurrentText("SIMULATOR");
    EXPECT_FALSE(panel->IsSpecialGuideDriver());
}

} // namespace
