/*
 * Drives the camera panel through its buttons, boxes and timer, and reads the outcome from its
 * widgets, the fake image host and the recorded journal. Each test builds its own panel on the
 * folder of test drivers, chooses a driver by its name and sets it up before exposing. Time is
 * simulated: a test advances services.ticks and calls TimerTick itself, so long exposures need no
 * real waiting. A panel stores its values when it is destroyed and the next one reads them, which
 * is why some tests build two in turn.
 */
#include "plugin/picamdesk/panel/uFormQCCD.h"

#include "plugin/camera/uCamera.h"
#include "tests/plugin/picamdesk/PanelTestBed.h"
#include "tests/views/controls/TestApplication.h"

#include "core/LibAutosave.h"
#include "core/LibFolders.h"
#include "plugin/picamdesk/panel/uFormPause.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCGauge.h"
#include "views/controls/HelpKey.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

#include <map>

namespace {

struct FormQCCD : ::testing::Test {
    TPanelTestBed bed{10};
    TRecordingServices& services = bed.services;
    // The application must exist before the first widget. Members are built before SetUp, so the
    // panel is a local of each test and not a member here.
    void SetUp() override { EnsureTestApplication(); }
};

// The inner block destroys the first panel, and with it saves the choice, before the second panel
// reads the settings.
TEST_F(FormQCCD, ListsTheFolderDriversAndKeepsTheChosenOnesInItsSettings) {
    {
        TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
        ASSERT_EQ(panel.CBCCD->count(), 7);
        EXPECT_EQ(panel.CBCCD->itemText(6), "SIMULATOR");
        EXPECT_FALSE(panel.ButStart->isEnabled());
        // Different entries for the two boxes, so that a mix-up of their stored values would show.
        panel.CBCCD->setCurrentIndex(3);
        panel.CBGuide->setCurrentIndex(2);
    }
    TFormQCCD again(nullptr, VELMORIX_PANEL_DRIVERS);
    EXPECT_EQ(again.CBCCD->currentIndex(), 3);
    EXPECT_EQ(again.CBGuide->currentIndex(), 2);
}

// A control's value is stored under its tag, so two controls with one tag would overwrite each
// other's value.
TEST_F(FormQCCD, EachStoredControlHasATagOfItsOwn) {
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    std::map<int, QString> owners;
    // The windows the panel owns keep stores of their own.
    for (const QWidget* control : panel.findChildren<QWidget*>()) {
        const int tag = control->property("tag").toInt();
        // A control without the property reads as 0 and is not stored. Child windows are found by
        // findChildren too and are left out by their window().
        if (tag == 0 || control->window() != &panel) continue;
        // emplace does not replace an existing entry, so on a duplicate at still names the first
        // owner for the message.
        const auto [at, added] = owners.emplace(tag, control->metaObject()->className());
        EXPECT_TRUE(added) << "tag " << tag << " twice: " << at->second.toStdString() << " and "
                           << control->metaObject()->className();
    }
    // Guards against an empty search, which would pass the loop without checking anything.
    EXPECT_GT(owners.size(), 30u);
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
    // Each round lets 150 ms pass and runs the timer once. The limit of 1000 rounds, 150 simulated
    // seconds, ends the test if the exposure never finishes.
    for (int i = 0; i < 1000 && panel.Control().Exposing(); ++i) {
        services.ticks += 150;
        panel.TimerTick();
    }
    EXPECT_EQ(panel.ButStart->text(), "START");
    ASSERT_NE(panel.Control().FrameImage(), 0);
    EXPECT_EQ(TFakeImageHost::images.at(panel.Control().FrameImage()).width, 448);
    // findText gives -1 for a missing text, so this also shows that the typed time stands in the
    // box's list.
    EXPECT_EQ(panel.ExposureBox->findText("0.001"), 4);
}

TEST_F(FormQCCD, UpdateButtonsClearsTheExposingAndSequenceFlags) {
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    panel.CBCCD->setCurrentText("SIMULATOR");
    panel.ButCheckCCDClick(true);
    panel.Background->setChecked(false);
    panel.ExposureBox->setCurrentText("1");
    // The clock is not advanced, so the one-second exposure is still running when UpdateButtons is
    // called.
    ASSERT_TRUE(panel.StartExposure(false, false));
    // Set by hand, since no sequence runs here; UpdateButtons must clear it together with the
    // exposing flag.
    panel.Control().settings.inSequence = true;
    ASSERT_TRUE(panel.Control().Exposing());
    panel.UpdateButtons();
    EXPECT_FALSE(panel.Control().Exposing());
    EXPECT_FALSE(panel.Control().settings.inSequence);
    EXPECT_TRUE(panel.ButStart->isEnabled());
}

TEST_F(FormQCCD, APanelShownPartlyOffTheScreenComesBackOnIt) {
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Leaves about 100 pixels of the panel on the screen at the lower right corner.
    panel.move(area.right() - 100, area.bottom() - 100);
    panel.show();
    // The move back may come after show() returns, hence the wait. A panel wider than the screen
    // cannot fit its right edge, so standing at the left edge, give or take 4 pixels, counts as
    // well.
    ASSERT_TRUE(WaitFor([&] { return panel.geometry().right() <= area.right() || panel.x() <= area.left() + 4; }));
    EXPECT_LE(panel.geometry().bottom(), area.bottom());
    EXPECT_GE(panel.x(), area.left());
    EXPECT_GE(panel.y(), area.top());
}

// F1 answers for the tab in front, also when the focus was in the script editor below the tabs.
TEST_F(FormQCCD, HelpOpensThePageOfTheTabInFront) {
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    panel.show();
    panel.activateWindow();
    // The focus widget is null while no window of the application is active, and the help number
    // is looked up from that widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    const std::map<QString, int> pages = {{"Image", 3005},     {"Sequence", 3015}, {"Dark/Flat", 3005},
                                          {"Focus/Guide", 3060}, {"Settings", 3010}, {"Setup", 3010}};
    ASSERT_EQ(panel.Pages->count(), 6);
    // The first round leaves the focus in the script editor, the second puts it in the page that
    // is about to be hidden. The order ends with tab 0, so that going on to 1 in the second round
    // is again a real change.
    for (int round = 0; round < 2; ++round)
        for (int tab : {1, 2, 3, 4, 5, 0}) {
            panel.ScriptEditor->setFocus();
            if (round == 1) panel.Pages->currentWidget()->setFocus(); // or within the page in front
            panel.Pages->setCurrentIndex(tab);
            const QString name = panel.Pages->tabText(tab);
            EXPECT_EQ(HelpContextOf(QApplication::focusWidget()), pages.at(name)) << name.toStdString();
        }
}

TEST_F(FormQCCD, ExposureTimeTextsRoundTrip) {
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    panel.ExposureBox->setCurrentText("abc");
    // Text that is no number falls back to 10 seconds, and reading the time also writes the
    // corrected text into the box.
    EXPECT_EQ(panel.ExposureTime(), 10);
    EXPECT_EQ(panel.ExposureBox->currentText(), "10.0");
    struct Case {
        double seconds;
        const char* text;
    };
    // Times are written with up to three decimals and no trailing zeros: 0.12345 becomes 0.123,
    // 120 has no decimal point, and a millionth of a second rounds to 0.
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
    // The first argument asks for the pause, and the 2 in PauseEdit means 2 seconds, at least 2000
    // ticks. The unsigned difference stays right even if the counter wraps.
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
    // The button copies the host's current image as the dark, so an image must be there before the
    // click.
    TFakeImageHost::Add(765, 510, false, 50);
    panel.ButSelDarkClick(true);
    EXPECT_TRUE(panel.DarkEnabled->isChecked());
    EXPECT_EQ(panel.StatusLabel->text(), "OK. Dark frame copied");
    // Another frame size forgets the dark.
    panel.BinningBox->setCurrentIndex(1);
    // With the second binning the frame no longer has the dark's 765 by 510 pixels. Subtraction
    // pixel by pixel is then impossible, and the option goes back to disabled.
    ASSERT_TRUE(panel.StartExposure(false, false));
    EXPECT_TRUE(panel.DarkDisabled->isChecked());
}

TEST_F(FormQCCD, TheClockStandsInTheStatusWithoutACamera) {
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    // The fraction is the time of day: 21.5 / 24 of a day is 21:30, shown unchanged as UT.
    services.now = 45356 + 21.5 / 24;
    panel.UpdateClock();
    const std::string status = panel.StatusLabel->text().toStdString();
    EXPECT_NE(status.find(",  UT 21:30,  click \"SETUP\" to start."), std::string::npos) << status;
    // Only the label of the local time is checked, as the hour depends on the machine's time zone.
    EXPECT_EQ(status.substr(0, 3), "LT ");
}

TEST_F(FormQCCD, StepButtonsRepeatAfterTheirDelayAndTheBinningButtonDoesNotWrap) {
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    panel.SetExposureTime(5);
    // The press itself makes the first step, from 5 to 6, without waiting for the timer.
    panel.StepPressed(1000);
    EXPECT_EQ(panel.ExposureBox->currentText(), "6");
    // 150 ms after the press is too early for a repeat, 750 ms is late enough. After the release
    // the same 600 ms change nothing.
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
    // At the first entry a step back stays at 0. The simulator offers three binnings, so three
    // steps forward reach the last one, index 2, after two and stay there.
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
        EXPECT_NE(services.journal.back().find("CCDManual.pdf\" is not installed"), std::string::npos);
        EXPECT_EQ(panel.FilterBox->itemText(0), "No filter wheel");
    }
    // Set after the first panel wrote the file, so this value exists in memory alone. The new
    // panel loads the file again, which brings back "kept".
    PanelValueStore().SetValue("KEY", "gone");
    TFormQCCD again(nullptr, VELMORIX_PANEL_DRIVERS);
    const TStringLines& lines = PanelValueStore().Lines();
    // The store keeps each value as one line, with a percent sign between key and value.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "KEY%kept"), lines.end());
}

TEST_F(FormQCCD, TheSubframeComesFromTheSelection) {
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    panel.CBCCD->setCurrentText("SMALL");
    panel.ButCheckCCDClick(true);
    // Without an image the click explains that one is needed; with an image but no selection it
    // gives a different hint.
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
    // Subframe values are percentages of the image. Columns 20 to 59 of 200 give a start of 10 and
    // a width of 20. The vertical start is counted from the other edge: 100 - 1 - 39 = 60 rows lie
    // beyond the selection.
    EXPECT_DOUBLE_EQ(panel.SubX->GetValue(), 10);
    EXPECT_DOUBLE_EQ(panel.SubY->GetValue(), 60);
    EXPECT_DOUBLE_EQ(panel.SubWidth->GetValue(), 20);
    panel.ButSubFullClick();
    EXPECT_DOUBLE_EQ(panel.SubWidth->GetValue(), 100);
    EXPECT_DOUBLE_EQ(panel.SubX->GetValue(), 0);
}

TEST_F(FormQCCD, TheDownloadGaugeAndTheSynchronisationBoxesFollowTheCamera) {
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    panel.CBCCD->setCurrentText("SIMULATOR");
    panel.CBGuide->setCurrentText("SIMULATOR");
    panel.ButCheckCCDClick(true);
    panel.Background->setChecked(false);
    panel.ExposureBox->setCurrentText("2");
    panel.ButStartClick();
    // 14725248 is 0xE0B080, the gauge's colour during the exposure. After the download it is
    // 8433888, or 0x80B0E0, the same bytes with the outer two exchanged.
    EXPECT_EQ(panel.Gauge->ForeColor(), 14725248u);
    for (int i = 0; i < 1000 && panel.Control().Exposing(); ++i) {
        services.ticks += 150;
        panel.TimerTick();
    }
    ASSERT_FALSE(panel.Control().Exposing());
    EXPECT_EQ(panel.Gauge->ForeColor(), 8433888u);
    EXPECT_EQ(panel.Gauge->MaxValue(), 1000);

    // Both boxes on one entry that is not the simulator's: the same-family box decides.
    panel.CBCCD->addItem("SMALL");
    panel.CBGuide->addItem("SMALL");
    panel.CBCCD->setCurrentText("SMALL");
    panel.CBGuide->setCurrentText("SMALL");
    panel.SyncSameFamily->setChecked(false);
    panel.SyncAlways->setChecked(true);
    // Both boxes name the same driver, so the same-family box overrides the checked SyncAlways.
    EXPECT_FALSE(CameraSyncOn.load());
    panel.SyncSameFamily->setChecked(true);
    EXPECT_TRUE(CameraSyncOn.load());
    // With different entries the same-family box, still checked, has no say and SyncAlways
    // decides.
    panel.CBGuide->setCurrentIndex(0);
    panel.SyncAlways->setChecked(false);
    EXPECT_FALSE(CameraSyncOn.load());
}

TEST_F(FormQCCD, FocusDisplayLevelsStepCoarserWhenHighAndGreyUnderAuto) {
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    struct Case {
        TNumEdit* edit;
        double from;
        bool up;
        double to;
    };
    // The step depends on the value before the click. FocusMax moves by 50 at 5000 but by 200 from
    // 5001, and FocusMin by 10 at 2000 but by 20 at 2500.
    for (const Case& c : {Case{panel.FocusMax, 5000, true, 5050}, Case{panel.FocusMax, 5001, true, 5201},
                          Case{panel.FocusMax, 6000, false, 5800}, Case{panel.FocusMin, 2000, true, 2010},
                          Case{panel.FocusMin, 2500, false, 2480}}) {
        c.edit->SetValue(c.from);
        if (c.up)
            c.edit->UpClick();
        else
            c.edit->DownClick();
        EXPECT_DOUBLE_EQ(c.edit->GetValue(), c.to) << c.from;
    }
    const QColor active = panel.FocusMin->palette().color(QPalette::Text);
    panel.FocusAuto->setChecked(false);
    EXPECT_NE(panel.FocusMin->palette().color(QPalette::Text), active);
    panel.FocusAuto->setChecked(true);
    EXPECT_EQ(panel.FocusMax->palette().color(QPalette::Text), active);
}

TEST_F(FormQCCD, TheOutputBoxTakesTheWindowColourWithLessBlue) {
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    // The palette belongs to the whole application, so it is put back at the end for the tests
    // that follow.
    const QPalette saved = QApplication::palette();
    struct Case {
        QColor window, output;
    };
    // Blue drops by 31: 255 becomes 224 and 31 becomes 0. It stays as it is when less than 31 is
    // there to take, as with 20, and for 0, 0, 31, which would otherwise turn black.
    for (const Case& c : {Case{QColor(255, 255, 255), QColor(255, 255, 224)}, Case{QColor(10, 20, 31), QColor(10, 20, 0)},
                          Case{QColor(0, 0, 31), QColor(0, 0, 31)}, Case{QColor(40, 40, 20), QColor(40, 40, 20)}}) {
        QPalette palette = saved;
        palette.setColor(QPalette::Base, c.window);
        QApplication::setPalette(palette);
        // What the platform sends a window on a system colour change; without a running event
        // loop Qt does not pass it on itself.
        QEvent change(QEvent::ApplicationPaletteChange);
        QCoreApplication::sendEvent(&panel, &change);
        EXPECT_EQ(panel.ScriptOutput->palette().color(QPalette::Base), c.output) << c.window.name().toStdString();
    }
    QApplication::setPalette(saved);
}

TEST_F(FormQCCD, BlackBackgroundShowsTheLinkWindowMaximisedBelowTheHost) {
    // Declared before the panel, so both windows outlive it.
    QWidget host, link;
    PluginHostWindow = &host;
    LinkWindow = &link;
    TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
    panel.BlackBackground->setChecked(true);
    panel.BlackBackgroundClick();
    EXPECT_TRUE(link.isVisible());
    EXPECT_TRUE(link.windowState() & Qt::WindowMaximized);
    panel.BlackBackground->setChecked(false);
    panel.BlackBackgroundClick();
    EXPECT_FALSE(link.isVisible());
    // The two globals outlast this test while host and link are locals, so they are cleared before
    // those go out of scope.
    LinkWindow.clear();
    PluginHostWindow.clear();
    // Without a link window the box does nothing.
    panel.BlackBackground->setChecked(true);
    panel.BlackBackgroundClick();
}

} // namespace
