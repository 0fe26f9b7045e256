// The guide window on the guider simulator with the simulated mount, whose moves shift the sky:
// the guide cycle, the corrections that bring the star back, the calibration, the dark frame,
// the drift log and its file, the kept settings and the dither message.
#include "core/LibRandom.h"
#include "plugin/picamdesk/guide/uFormGuide.h"
#include "plugin/picamdesk/guide/uFormGuideView.h"

#include "core/LibFolders.h"
#include "core/LibSafeFile.h"
#include "plugin/camera/uCamera.h"
#include "plugin/camera/uSimulState.h"
#include "plugin/picamdesk/image/uCcdStars.h"
#include "plugin/picamdesk/panel/uFormQCCD.h"
#include "plugin/picamdesk/guide/uGuideCorrect.h"
#include "plugin/picamdesk/telescope/uFormTele.h"
#include "plugin/picamdesk/telescope/uFormTelSim.h"
#include "plugin/picamdesk/telescope/uSimulatorTE.h"
#include "plugin/picamdesk/telescope/uTeleProtocols.h"
#include "tests/core/TempHome.h"
#include "tests/plugin/picamdesk/LossyDriver.h"
#include "tests/plugin/picamdesk/PanelTestBed.h"
#include "tests/plugin/picamdesk/TestLogSession.h"
#include "tests/views/controls/ModalProbe.h"
#include "tests/views/controls/TestApplication.h"
#include "views/controls/BiSpin.h"
#include "views/controls/ModalsInFront.h"
#include "views/platform/RegisteredMessages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The panel is held by pointer because a fixture's members are built before SetUp runs, and
// widgets need the Qt application that SetUp provides. Declaration order matters as well: home
// exists before the bed and outlives it, services refers into the bed, and the simulators' random
// source is replaced before any camera connects.
struct FormGuide : ::testing::Test {
    TTempHome home;
    TPanelTestBed bed{10};
    TRecordingServices& services = bed.services;
    // Noise and drift of the simulators at their middle values: the sky stands still.
    TSimulatorRandom previousRandom = SetSimulatorRandom([](int32_t n) { return n / 2; });
    std::unique_ptr<TFormQCCD> panel;
    // Borrowed from the panel's telescope window during SetUp and not deleted here.
    TFormTele* tele = nullptr;

    // A failed ASSERT in here keeps the test body from running, but TearDown still runs, so
    // TearDown must cope with a half-built panel.
    void SetUp() override {
        EnsureTestApplication();
        panel = std::make_unique<TFormQCCD>(nullptr, VELMORIX_PANEL_DRIVERS);
        panel->Background->setChecked(false);
        panel->CBCCD->setCurrentText("SIMULATOR");
        panel->ButCheckCCDClick(true); // the guider is set up after the imaging camera
        panel->CBGuide->setCurrentText("SIMULATOR");
        panel->ButCheckGUDClick(true);
        ASSERT_TRUE(panel->Control().GuideConnected());
        // Frame() expects a finished frame after a single tick, so an exposure must not be left
        // running in the background.
        GuideCamera->SetBackgroundMode(false);
        tele = dynamic_cast<TFormTele*>(panel->Windows().telescope->Window());
        ASSERT_NE(tele, nullptr);
        // Connecting may leave entries of its own; the tests compare the journal exactly and must
        // start from an empty one.
        services.journal.clear();
    }
    // The guide window goes first, because Form() can reach it only through a living panel. The
    // mount simulator's window is deleted separately, and the random source is put back last, once
    // nothing of the fixture's windows is left to draw from it.
    void TearDown() override {
        if (TFormGuide* form = Form()) form->close();
        panel.reset();
        delete SimulatorWindow();
        SetSimulatorRandom(previousRandom);
    }
    // The ASSERT leaves this helper alone, not the calling test, which runs on after a failed
    // connection.
    void ConnectMount() {
        tele->GotoList->setCurrentIndex(gpSimulator);
        ASSERT_TRUE(tele->Connect(true));
    }
    // Looked up anew on each call instead of being stored, since a test may close the window and
    // open another. The result is null without a panel, without a guide window, or when the window
    // is of another type.
    TFormGuide* Form() const {
        return panel && panel->Windows().guide ? dynamic_cast<TFormGuide*>(panel->Windows().guide->Window()) : nullptr;
    }
    // "Guide" takes the guider's full frame; a box around its brightest star starts the window.
    TFormGuide& StartOnStar() {
        panel->ButGuide->click();
        TFakeImage& guider = TFakeImageHost::Active();
        EXPECT_EQ(guider.fileName, "Guider.fit");
        // The plane is stored row by row, so the index of the maximum splits into column and row:
        // in a frame 448 wide, index 900 is column 4 of row 2.
        const auto peak = std::max_element(guider.planes[0].begin(), guider.planes[0].end());
        const int at = static_cast<int>(peak - guider.planes[0].begin());
        const int x = at % guider.width, y = at / guider.width;
        // The box reaches 12 pixels to each side of the peak and is not clipped here, so it relies
        // on the star standing clear of the frame's edges.
        guider.x1 = x - 12, guider.x2 = x + 12, guider.y1 = y - 12, guider.y2 = y + 12;
        panel->ButGuide->click();
        TFormGuide* form = Form();
        EXPECT_NE(form, nullptr);
        for (int i = 0; i < 3; ++i) form->GuideTick(); // the ticks after showing do nothing
        return *form;
    }
    // One tick exposes, reads and measures a frame, and with a reference set it also logs the
    // drift. State 0 afterwards means that the camera is idle again and the next call can start a
    // new frame.
    static void Frame(TFormGuide& form) {
        form.GuideTick();
        ASSERT_EQ(form.SourceCamera().State(), 0) << "the frame was processed";
    }
    // Straight-line distance in pixels: 3 off in x and 2 off in y give the root of 13, about 3.6.
    static double Drift(const TFormGuide& form) {
        return std::hypot(form.StarX() - form.ReferenceX(), form.StarY() - form.ReferenceY());
    }
};

TEST_F(FormGuide, ModalWindowsOpenInFrontOfTheGuideWindowAndThePanel) {
    InstallModalsInFront(); // as the plug-in's start does
    TFormGuide& form = StartOnStar();
    ASSERT_TRUE(form.isVisible());
    ASSERT_FALSE(panel->isVisible());
    QDialog question; // the host's "Save changes to disk ?" at exit has no owner of the plug-in
    // exec() blocks until the dialog ends, so the stacking is probed while it is open and judged
    // later from the returned record.
    const TModalProbe behindGuide = ProbeFirstModal([&] { question.exec(); });
    form.hide();
    panel->show();
    const TModalProbe behindPanel = ProbeFirstModal([&] { question.exec(); });
    // Removed before the assertions, because a fatal one would leave the test with the hook still
    // installed for the tests that follow.
    RemoveModalsInFront();
    ASSERT_TRUE(behindGuide.Shown);
    EXPECT_TRUE(behindGuide.OnTop);
    EXPECT_TRUE(behindGuide.HandleOnTop);
    ASSERT_TRUE(behindPanel.Shown);
    EXPECT_TRUE(behindPanel.OnTop);
    EXPECT_TRUE(behindPanel.HandleOnTop);
}

// Closes the whole loop: a frame measures the drift, the correction moves the simulated mount, the
// mount shifts the simulated sky, and the next frame sees the star nearer to the reference.
TEST_F(FormGuide, TheCorrectionsBringTheStarBackAfterTheReferenceMoved) {
    ConnectMount();
    TFormGuide& form = StartOnStar();
    // A coordinate of -1 stands for "not measured" or "not set", so a real position is 0 or more.
    EXPECT_EQ(form.StarX(), -1);
    form.MarkStar();
    EXPECT_EQ(form.ReferenceX(), -1) << "Mark star needs a measured star";
    Frame(form);
    ASSERT_GE(form.StarX(), 0);
    const double peak = form.Frame().Pixel(static_cast<int>(std::lround(form.StarX())),
                                           static_cast<int>(std::lround(form.StarY())));
    EXPECT_GT(peak, 3000) << "the box holds the star";
    form.MarkStar();
    EXPECT_TRUE(form.CbEnableX->isChecked());
    EXPECT_TRUE(form.CbEnableYP->isChecked());

    // Equal parts need a strictly larger one: nothing is sent.
    form.SetReference(form.StarX() - 2, form.StarY() + 2);
    // The star now stands +2 in x and -2 in y from the reference, a tie of 2 against 2, so neither
    // axis wins and Arrow stays 0.
    form.Correct();
    EXPECT_EQ(form.Arrow(), 0);
    form.SetReference(form.StarX(), form.StarY());

    // Unequal parts avoid the tie above and start with a drift of about 3.6 pixels. The limit of
    // 10 frames ends the loop if the corrections do not converge.
    form.MoveReference(3, 2);
    int frames = 0;
    while (Drift(form) >= 0.5 && frames < 10) {
        Frame(form);
        ++frames;
    }
    EXPECT_LT(Drift(form), 0.5) << frames << " frames";
    // A correction shows only in the following frame: the first one still measures the old drift,
    // so at least two are needed.
    EXPECT_GT(frames, 1);
    // The frame taken before Mark star had no reference and the direct Correct() call adds no
    // sample, so the count equals the loop's frames.
    EXPECT_EQ(form.Log().Count(), frames) << "one sample per frame with a reference";
    EXPECT_FALSE(tele->StarLost);
}

// As the help tells it: calibrate, then Guide starts the corrections on the star.
TEST_F(FormGuide, GuideStartsTheCorrectionsOnTheStarAndTheRmsShowsInPixelsAndArcSeconds) {
    // Guiding is refused for two separate reasons, first for want of a telescope and then for want
    // of a measured star. The steps clear one obstacle at a time so that each refusal is seen
    // alone.
    TFormGuide& form = StartOnStar();
    EXPECT_FALSE(form.StartGuiding()) << "no telescope";
    EXPECT_EQ(form.StatusBar->text(), "Connect the telescope first");
    ConnectMount();
    form.MarkStarForCalibration(false); // as a calibration leaves it: reference set, corrections off
    EXPECT_FALSE(form.StartGuiding()) << "no star measured yet";
    Frame(form);
    ASSERT_GE(form.StarX(), 0);
    form.ButGuide->click();
    EXPECT_EQ(form.ReferenceX(), form.StarX());
    EXPECT_TRUE(form.CbEnableX->isChecked());
    EXPECT_TRUE(form.CbEnableYM->isChecked());
    EXPECT_TRUE(form.CbEnableYP->isChecked());
    EXPECT_EQ(form.StatusBar->text(), "Guiding");

    panel->Micron->setChecked(false);
    form.MoveReference(3, 4);
    // The label is refreshed by a processed frame, which is why a frame follows each change of the
    // drift or the scale.
    Frame(form);
    EXPECT_TRUE(form.LabelRms->text().startsWith("RMS  RA ")) << form.LabelRms->text().toStdString();
    EXPECT_FALSE(form.LabelRms->text().contains("\"")) << "no scale without pixel size and focal length";
    panel->Micron->setChecked(true);
    panel->PixelX->SetValue(5);
    panel->FocalLength->SetValue(1000);
    // Arc seconds per pixel are 206.265 times the pixel size in microns over the focal length in
    // millimetres: 206.265 * 5 / 1000 = 1.0313.
    EXPECT_NEAR(form.PixelScale(), 1.0313, 1e-4);
    Frame(form);
    EXPECT_TRUE(form.LabelRms->text().contains("\"")) << form.LabelRms->text().toStdString();
}

// No GuideTick runs between connecting and checking, so the button and the boxes must follow the
// telescope window's change itself and not wait for the guide cycle.
TEST_F(FormGuide, TheTelescopeButtonAndTheEnableBoxesFollowTheTelescopeWindow) {
    TFormGuide& form = StartOnStar();
    EXPECT_FALSE(form.ButConnectTele->isChecked());
    EXPECT_FALSE(form.CbEnableX->isEnabled());
    ConnectMount();
    EXPECT_TRUE(form.ButConnectTele->isChecked());
    EXPECT_EQ(form.ButConnectTele->text(), "Disconnect telescope") << "what a press does";
    EXPECT_TRUE(form.CbEnableYM->isEnabled());
    tele->DisconnectIfConnected();
    EXPECT_FALSE(form.ButConnectTele->isChecked());
    EXPECT_EQ(form.ButConnectTele->text(), "Connect telescope");
    EXPECT_FALSE(form.CbEnableYP->isEnabled());
}

TEST_F(FormGuide, ADriftBeyondTheMaximumSoundsOnlyWithTheLostGuideStarOption) {
    ConnectMount();
    TFormGuide& form = StartOnStar();
    // Pins the limit that the cases below are built around: 7 lies just beyond it in either
    // direction.
    ASSERT_DOUBLE_EQ(form.Settings().ra.maxDrift, 6.5);
    struct Case {
        bool option;
        double drift;
        bool sound, lost;
    };
    // The sign of the drift does not matter, and the option governs the sound alone: with it off,
    // 7 still marks the star as lost. A drift of 0.1 is within the limit but too small to send a
    // correction, so the calls return false there too.
    for (const Case& c : {Case{true, 7, true, true}, Case{true, -7, true, true}, Case{false, 7, false, true},
                          Case{true, 0.1, false, false}}) {
        // Reset for each case, otherwise the flag left by the case before would answer for this
        // one.
        tele->StarLost = false;
        services.journal.clear();
        panel->LostStarSound->setChecked(c.option);
        EXPECT_FALSE(tele->GuideCorrectX(c.drift));
        EXPECT_FALSE(tele->GuideCorrectY(c.drift));
        // One sound for each of the two axis calls, or an empty list when silence is expected.
        const std::vector<std::string> sounds(c.sound ? 2 : 0, "sound SystemQuestion");
        EXPECT_EQ(services.journal, sounds) << c.option << " " << c.drift;
        EXPECT_EQ(tele->StarLost, c.lost) << c.drift;
    }
}

// The imaging camera's guide port through a driver that reports adaptive optics.
TEST_F(FormGuide, TheViewShowsTheAdaptiveOpticsPositionOfTheTelescopeWindow) {
    TFormGuide& form = StartOnStar();
    EXPECT_EQ(form.AoPositionText(), "") << "no mount";
    // dlopen loads a library once and counts its handles, so the position set through this handle
    // is the one the camera's driver reports.
    void* relays = ::dlopen(VELMORIX_PANEL_DRIVERS "relays/d_relays.so", RTLD_NOW);
    ASSERT_NE(relays, nullptr) << ::dlerror();
    ImagingCamera->Disconnect();
    // The camera closes the library it is bound to when it disconnects: it gets a handle of its own.
    ASSERT_TRUE(ImagingCamera->BindDriver(::dlopen(VELMORIX_PANEL_DRIVERS "relays/d_relays.so", RTLD_NOW)));
    ASSERT_EQ(ImagingCamera->Connect(0, 600), 1);
    tele->GotoList->setCurrentIndex(gpCamera1Relays);
    ASSERT_TRUE(tele->Connect(true));
    const auto position = reinterpret_cast<void (*)(int32_t)>(::dlsym(relays, "relays_set_position"));
    // The set top bit makes the value negative, which marks it as a position. The low bits carry
    // 205 and the bits from 14 up carry 2048; as hundredths of 4096 these are 5 and 50, the two
    // numbers in the text.
    position(static_cast<int32_t>(0x80000000u | 2048u << 14 | 205u));
    EXPECT_EQ(form.AoPositionText(), "AO Pos = 05 50");
    position(5); // a non-negative answer is no position
    EXPECT_EQ(form.AoPositionText(), "");
    // The mount uses the camera's guide port, so it lets go before the camera disconnects. The
    // test's own handle is closed last, because the position function lives in that library.
    tele->DisconnectIfConnected();
    ImagingCamera->Disconnect();
    ::dlclose(relays);
}

// Nobody draws a box here: opening by script takes the full frame and chooses the star itself. The
// helper StartOnStar is bypassed, so the idle ticks after showing are run by hand.
TEST_F(FormGuide, AScriptsAutomaticStartFindsAStarAndMarksItOnTheFirstFrame) {
    panel->OpenFocusOrGuide(true, true, true);
    EXPECT_TRUE(panel->AutomaticGuide);
    EXPECT_EQ(TFakeImageHost::Active().fileName, "Guider.fit");
    TFormGuide* form = Form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Role(), 2);
    for (int i = 0; i < 3; ++i) form->GuideTick();
    Frame(*form);
    EXPECT_GE(form->ReferenceX(), 0);
    EXPECT_EQ(form->ReferenceX(), form->StarX());
    // The reference could equal the star's position on empty sky as well; the bright pixel shows
    // that a star was really found.
    EXPECT_GT(form->Frame().Pixel(static_cast<int>(std::lround(form->StarX())),
                                  static_cast<int>(std::lround(form->StarY()))),
              3000);
}

TEST_F(FormGuide, CalibrationFindsTheSimulatorsSpeedsAndAngle) {
    ConnectMount();
    TFormGuide& form = StartOnStar();
    Frame(form);
    tele->CalibrateGuideRates();
    // The message after << is evaluated only when the check fails, so front() is never called on
    // an empty journal.
    EXPECT_TRUE(services.journal.empty()) << services.journal.front();
    const TGuideSettings s = form.Settings();
    // 4.5 px/s of the simulated mount times 1.05.
    EXPECT_NEAR(s.ra.speed, 4.7, 0.2);
    // 4.5 * 1.05 = 4.725, well within the accepted 4.5 to 4.9.
    EXPECT_NEAR(s.dec.speed, 4.7, 0.2);
    EXPECT_LE(std::fabs(s.angle), 5);
    EXPECT_EQ(form.ReferenceX(), -1) << "the reference is taken away at the end";
    EXPECT_FALSE(form.CbEnableX->isChecked()) << "the calibration's Mark star leaves corrections off";
    // The compared 13 characters are the word and its two spaces; what follows in the title is
    // left open.
    EXPECT_EQ(form.windowTitle().left(13), "Calibration  ");
}

// The option is set before the window opens, since the very first frame is the one kept as dark.
TEST_F(FormGuide, WithTheDarkOptionTheFirstFrameIsDarkAndNotMeasured) {
    panel->GuideDark->setChecked(true);
    TFormGuide& form = StartOnStar();
    Frame(form);
    EXPECT_EQ(form.StarX(), -1);
    uint16_t low = 0, high = 0;
    form.Frame().MinMax(low, high);
    // The kept dark is this same frame, so its maximum must equal the one just read from the
    // frame.
    EXPECT_EQ(form.Frame().DarkMaximum(), high) << "kept as the dark frame";
    // The simulator's quick exposures ignore the shutter: the next frame minus the kept one
    // leaves little of the still sky.
    Frame(form);
    EXPECT_GE(form.StarX(), 0);
    form.Frame().MinMax(low, high);
    EXPECT_LT(high, 100);
}

TEST_F(FormGuide, AUniformFrameCentresOnItsFirstPixel) {
    TFormGuide& form = StartOnStar();
    // The pixels are overwritten in place and measured directly, without an exposure. With equal
    // pixels nothing stands out, yet the result must be the position 0, 0 and not the -1 of an
    // unmeasured star.
    std::fill(form.Frame().Frame(), form.Frame().Frame() + form.Frame().PixelCount(), 1234);
    form.PrepareFrame();
    EXPECT_EQ(form.StarX(), 0);
    EXPECT_EQ(form.StarY(), 0);
}

TEST(DriftLog, StopsAtItsCapacityAndRestartsAtZeroSeconds) {
    TDriftLog log;
    log.Clear(1000);
    // Times are given in milliseconds and kept as seconds since Clear. The last of the 10000
    // samples comes at 9999 * 500 ms, which gives the 4999.5 s checked below.
    for (int i = 0; i < TDriftLog::kCapacity; ++i) ASSERT_TRUE(log.Add(0.5, -0.25, 1000 + 500 * i));
    EXPECT_FALSE(log.Add(1, 1, 0));
    EXPECT_EQ(log.Count(), 10000);
    EXPECT_DOUBLE_EQ(log.Samples().back().seconds, 4999.5);
    log.Clear(7000);
    log.Add(1.234, -0.5, 7000);
    log.Add(-10, 0.125, 8250);
    // Numbers are padded to a fixed width and a longer one such as -10.00 widens its column. The
    // value 0.125 is an exact tie and prints as 0.12, and 8250 - 7000 ms prints as 1.25.
    EXPECT_EQ(log.LogLines(), "RA, DEC, TIME.  [pixels, pixels, seconds]\n\n\n"
                              " 1.23 -0.50    0.00\n"
                              "-10.00  0.12    1.25\n");
    double ra = 0, dec = 0;
    log.MeanAbsolute(ra, dec);
    // Signs are dropped before averaging: 1.234 and -10 give 5.617, where a signed mean would give
    // -4.383.
    EXPECT_DOUBLE_EQ(ra, (1.234 + 10) / 2);
}

TEST_F(FormGuide, ClearDataRestartsTheLogAtZeroSecondsAndThePageDrawsIt) {
    TFormGuide& form = StartOnStar();
    Frame(form);
    form.MarkStar();
    // Moves the test clock on by 90000 ms, so that the sample shows time counted from the log's
    // start and not from the first sample.
    services.ticks += 90000;
    Frame(form);
    ASSERT_EQ(form.Log().Count(), 1);
    EXPECT_GE(form.Log().Samples()[0].seconds, 90);
    form.ClearData();
    EXPECT_EQ(form.Log().Count(), 0);
    // No mount is connected, so the star stays and the next sample holds a drift of +0.3 in RA.
    form.SetReference(form.StarX() - 0.3, form.StarY() + 0.2);
    Frame(form);
    ASSERT_EQ(form.Log().Count(), 1);
    EXPECT_LT(form.Log().Samples()[0].seconds, 1);

    // The RA graph's bar of 0.3 px stands above its centre line.
    QImage page(200, 400, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    form.Statistics->PaintTimeGraph(painter, QRect(0, 200, 200, 100), false);
    painter.end();
    // The graph fills rows 200 to 299 and its centre line is near row 250, so row 248 lies in an
    // upward bar and row 252 below the line stays white.
    EXPECT_EQ(page.pixelColor(5, 248), QColor(192, 96, 96));
    EXPECT_EQ(page.pixelColor(5, 252), QColor(Qt::white));
}

TEST_F(FormGuide, SaveDataReportsOnlyAWrittenFile) {
    TFormGuide& form = StartOnStar();
    const std::string path = GetConfigFolder(kProductFolderName) + "GuideLog.txt";
    {
        // Writing fails for as long as this object lives; the block ends that before the second
        // save.
        TScopedWriteFailure failure;
        form.SaveData();
    }
    ASSERT_EQ(services.journal.size(), 1u);
    EXPECT_NE(services.journal[0].find("Cannot save file"), std::string::npos);
    // A failed save must not leave a file behind, not even a partial one.
    EXPECT_FALSE(std::ifstream(path).good());
    services.journal.clear();
    form.SaveData();
    ASSERT_EQ(services.journal.size(), 1u);
    EXPECT_NE(services.journal[0].find("Saved in the Velmorix directory"), std::string::npos);
    // The per-user folder that stands for the program folder is named.
    EXPECT_NE(services.journal[0].find(path), std::string::npos) << services.journal[0];
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    EXPECT_EQ(text.str(), form.LogLines());
}

TEST_F(FormGuide, TheKeptSettingsComeBackInTheNextWindow) {
    TFormGuide& form = StartOnStar();
    form.EdX[0]->SetValue(3.5);
    form.RGSetup[1]->setChecked(true);
    form.CbSlitMode->setChecked(true);
    form.close();
    QCoreApplication::processEvents(); // the closed window goes
    EXPECT_EQ(Form(), nullptr);
    // The first window is destroyed by now, so form must not be used any more; the settings can
    // reach this new window only through the store.
    TFormGuide& again = StartOnStar();
    EXPECT_DOUBLE_EQ(again.EdX[0]->GetValue(), 3.5);
    EXPECT_TRUE(again.RGSetup[1]->isChecked());
    EXPECT_FALSE(again.CbSlitMode->isChecked()) << "slit mode is not kept";
    // The second set was chosen, so the first set's field keeps its 3.5 but cannot be edited.
    EXPECT_FALSE(again.EdX[0]->isEnabled()) << "the inactive set is greyed";
}

TEST_F(FormGuide, TheGenericMessageDithersTheReferenceAndRestartsTheSettling) {
    // A fixed seed makes the random dither step the same on each run.
    SetRandomSeed(3);
    TFormGuide& form = StartOnStar();
    Frame(form);
    form.MarkStar();
    // Set by hand to a value other than 0, so that the restart of the settling can be seen.
    form.SettleState = 2;
    const double x = form.ReferenceX(), y = form.ReferenceY();
    // The last argument packs a 4 into each of its two low bytes. One answer means that a single
    // window took the message, and 170 is its reply.
    const std::vector<intptr_t> answers = BroadcastSend("QZ_GENERIC", 1, 4 * 256 + 4);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], 170);
    EXPECT_EQ(form.SettleState, 0);
    EXPECT_EQ(form.DitherState().quadrant, 1);
    EXPECT_NE(form.ReferenceX(), x);
    // Each axis may move by up to 3 pixels, so the reference lands at most 3 * 1.414 = 4.24 pixels
    // away.
    EXPECT_LE(std::hypot(form.ReferenceX() - x, form.ReferenceY() - y), 3 * std::sqrt(2.0));
    // Command 2 is answered as well but does not dither: the quadrant stays where command 1 put
    // it.
    EXPECT_EQ(BroadcastSend("QZ_GENERIC", 2, 0), std::vector<intptr_t>{170});
    EXPECT_EQ(form.DitherState().quadrant, 1);
}

TEST_F(FormGuide, AGuideFrameThatDidNotComeIsNotMeasuredAndIsTold) {
    const TTestLogSession log(home.root + "log/", TLogLevel::Info);
    TFormGuide& form = StartOnStar();
    Frame(form);
    // The guider's driver from now on a camera that can lose its frames; the panel unloads it.
    void* lossy = ::dlopen((kLossyFolder + "d_lossy.so").c_str(), RTLD_NOW);
    ASSERT_NE(lossy, nullptr);
    ASSERT_TRUE(GuideCamera->BindDriver(lossy));
    // Counts from the downloads made so far, so exactly the next one is lost and the one after it
    // arrives.
    LoseDownloads(Downloads() + 1, 1);
    const double x = form.StarX(), y = form.StarY();
    form.GuideTick();
    EXPECT_EQ(form.StatusBar->text(), "The guide frame did not come");
    EXPECT_EQ(log.Count("warning guide: The guide frame did not come"), 1) << ::testing::PrintToString(log.Lines());
    // The last good position stays, neither reset to -1 nor measured again from old pixels.
    EXPECT_EQ(form.StarX(), x);
    EXPECT_EQ(form.StarY(), y);
    // The next frame is asked for and taken.
    Frame(form);
    // Still the one warning from before: the good frame adds none.
    EXPECT_EQ(log.Count("warning guide: "), 1);
    EXPECT_NE(form.StatusBar->text(), "The guide frame did not come");
}

} // namespace
