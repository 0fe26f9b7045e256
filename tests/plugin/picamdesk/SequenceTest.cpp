// The exposure series of the panel with a driver that exposes at once: the saved files, the
// filter sequence's names, STOP between frames, the refusals, the dither broadcasts and the
// drift correction through the telescope window of an LX200 mount on a pseudo-terminal.
#include "plugin/picamdesk/panel/uSequence.h"

#include "PtyPeer.h"
#include "StillGuideLink.h"
#include "core/ImaColor.h"
#include "core/ImaFits.h"
#include "core/ImaFitsKeys.h"
#include "core/LibUiHooks.h"
#include "plugin/picamdesk/panel/uFormQCCD.h"
#include "plugin/picamdesk/telescope/uFormTele.h"
#include "plugin/picamdesk/wheel/uFormWheel.h"
#include "plugin/picamdesk/common/uPanelCommands.h"
#include "plugin/picamdesk/scripts/uPanelScripts.h"
#include "plugin/picamdesk/telescope/uTeleProtocols.h"
#include "tests/core/TempHome.h"
#include "tests/plugin/picamdesk/LossyDriver.h"
#include "tests/plugin/picamdesk/SeriesPanelTest.h"
#include "tests/views/controls/TestApplication.h"
#include "views/controls/BiSpin.h"
#include "views/platform/RegisteredMessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

struct TSeriesGuide : TPanelGuide {
    QWidget window;
    bool guiding = true;
    int resets = 0;
    QWidget* Window() override { return &window; }
    bool IsOpen() const override { return true; }
    bool Guiding() const override { return guiding; }
    bool UsesImagingCamera() const override { return false; }
    void GuideTick() override {}
    void ResetCycle() override { ++resets; }
    void Close() override {}
};

struct Sequence : TSeriesPanelTest {
    Sequence() : TSeriesPanelTest(VELMORIX_PANEL_DRIVERS, "SMALL") {}
    void SetUp() override {
        TSeriesPanelTest::SetUp();
        if (HasFatalFailure()) return;
        SeriesInto("M31");
    }
    // The panel's messages until the series ends.
    void Run(int rounds = 200) {
        for (int i = 0; i < rounds && series->Running(); ++i) {
            QCoreApplication::processEvents();
            if (series->WaitingForGuider()) panel->TimerTick();
        }
    }
    bool Boxed(const std::string& text) const {
        for (const std::string& line : bed.services.journal)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(Sequence, SavesEachFrameUnderItsNumber) {
    Numbers(8, 12);
    panel->ButStartClick();
    EXPECT_TRUE(series->Running());
    Run();
    EXPECT_FALSE(series->Running());
    EXPECT_EQ(Saved(), (std::vector<std::string>{"M31008.fit", "M31009.fit", "M31010.fit", "M31011.fit", "M31012.fit"}));
    EXPECT_EQ(panel->ButStart->text(), "START SEQ");
}

TEST_F(Sequence, AScriptWaitingForTheCameraGoesOnWhileTheSeriesRunsToItsEnd) {
    auto* scripts = dynamic_cast<TPanelScriptPage*>(panel->Windows().scripts.get());
    ASSERT_NE(scripts, nullptr);
    // The simulator's exposure lasts until the panel's timer has seen a second pass.
    panel->CBCCD->setCurrentText("SIMULATOR");
    panel->ButCheckCCDClick(true);
    panel->ExposureBox->setCurrentText("1");
    Numbers(1, 3);
    panel->ButStartClick();
    ASSERT_TRUE(panel->Control().Exposing());
    panel->SetScriptText("camera.wait\nPRINT 1");
    scripts->ButScriptRunClick();
    ASSERT_EQ(panel->Basic().RunState, rsWaitCamera);
    // The series' own codes go to the series and leave the script waiting.
    scripts->PanelCommand(PC_AFTER_EXPOSURE);
    scripts->PanelCommand(PC_NEXT_EXPOSURE);
    EXPECT_EQ(panel->Basic().RunState, rsWaitCamera);
    for (int i = 0; i < 2000 && series->Running(); ++i) {
        bed.services.ticks += 150;
        bed.cameraMs += 150;
        panel->TimerTick();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(series->Running());
    EXPECT_EQ(panel->Basic().RunState, rsStopped);
    EXPECT_EQ(panel->ScriptOutput->toPlainText(), "1");
    EXPECT_EQ(Saved(), (std::vector<std::string>{"M31001.fit", "M31002.fit", "M31003.fit"}));
    // Without a running series they start nothing.
    panel->PanelCommand(PC_NEXT_EXPOSURE);
    panel->PanelCommand(PC_AFTER_EXPOSURE);
    EXPECT_FALSE(panel->Control().Exposing());
    EXPECT_EQ(Saved().size(), 3u);
}

TEST_F(Sequence, WideNumbersForALastOfAThousandAndStartBetweenFramesEndsTheSeries) {
    Numbers(8, 1000);
    panel->ButStartClick();
    for (int i = 0; i < 50 && Saved().size() < 2; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(series->Running());
    ASSERT_FALSE(panel->Control().Exposing());
    panel->ButStartClick();
    EXPECT_FALSE(series->Running());
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(Saved(), (std::vector<std::string>{"M310008.fit", "M310009.fit"})) << "no frame after STOP";
}

TEST_F(Sequence, AWheelSequencePutsTheFiltersInitialBeforeTheNumber) {
    auto* wheel = dynamic_cast<TFormWheel*>(panel->Windows().wheel->Window());
    ASSERT_NE(wheel, nullptr);
    wheel->ModelList->setCurrentIndex(wmSimulator);
    wheel->AutoSequence->setChecked(true);
    wheel->SequenceEdit->setText("R,G,B");
    ASSERT_TRUE(wheel->Connect(false));
    wheel->StartSequenceStep(false); // a step taken before: START begins the sequence again
    for (int i = 0; i < 100 && wheel->IsTurning(); ++i) {
        bed.services.ticks += 200;
        wheel->CheckTurn();
    }
    Numbers(1, 4);
    panel->ButStartClick();
    // The wheel's turn timer and the panel's on the test's clock.
    for (int i = 0; i < 1000 && series->Running(); ++i) {
        bed.services.ticks += 200;
        wheel->CheckTurn();
        panel->TimerTick();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(Saved(), (std::vector<std::string>{"M31R001.fit", "M31G002.fit", "M31B003.fit", "M31R004.fit"}));
}

TEST_F(Sequence, ABadNameAMissingFolderOrARefusedOverwriteStartsNothing) {
    Numbers(1, 2);
    panel->SeqName->setText("M/31");
    panel->ButStartClick();
    EXPECT_TRUE(Boxed("box Error: Invalid file name"));
    panel->SeqName->setText("M31");
    panel->SeqFolder->setText(QString::fromStdString(folder + "missing/"));
    panel->ButStartClick();
    EXPECT_TRUE(Boxed("box Error: Directory not found"));
    panel->SeqFolder->setText(QString::fromStdString(folder));
    std::ofstream(folder + "M31001.fit") << "old";
    bed.services.boxAnswer = IDCANCEL;
    panel->ButStartClick();
    EXPECT_TRUE(Boxed("box Warning: Overwrite old files ? " + std::to_string(MB_OKCANCEL | MB_ICONWARNING)));
    EXPECT_FALSE(series->Running());
    EXPECT_EQ(panel->Control().FrameImage(), 0) << "no exposure was taken";
    // Answered OK it overwrites.
    bed.services.boxAnswer = IDOK;
    panel->ButStartClick();
    Run();
    EXPECT_EQ(Saved(), (std::vector<std::string>{"M31001.fit", "M31002.fit"}));
}

TEST_F(Sequence, AFailedSaveEndsTheSeriesWithADiskError) {
    Numbers(1, 5);
    TFakeImageHost::saveAnswer = 0;
    panel->ButStartClick();
    Run();
    EXPECT_FALSE(series->Running());
    EXPECT_EQ(Saved().size(), 1u);
    EXPECT_EQ(panel->StatusLabel->text(), "Disk ERROR !");
}

TEST_F(Sequence, DitheringEveryThirdFrameBroadcastsAfterCountersNineAndTwelve) {
    std::vector<std::pair<intptr_t, intptr_t>> got;
    std::vector<int> counters;
    TMessageReceiver listener([&](uint32_t, intptr_t w, intptr_t l) {
        got.emplace_back(w, l);
        counters.push_back(series->Counter());
        return intptr_t{0};
    });
    ASSERT_TRUE(listener.Listen("QZ_GENERIC"));
    Numbers(8, 12);
    series->DitherCheck->setChecked(true);
    series->DitherX->SetValue(3);
    series->DitherY->SetValue(1);
    series->DitherEvery->SetValue(3);
    series->ButDitherOKClick();
    EXPECT_EQ(series->ButDither->text(), "31/3");
    EXPECT_EQ(series->DitherValue(), 256 + 3);
    panel->ButStartClick();
    Run();
    EXPECT_EQ(counters, (std::vector<int>{9, 12}));
    EXPECT_EQ(got, (std::vector<std::pair<intptr_t, intptr_t>>{{1, 259}, {1, 259}}));
    series->DitherCheck->setChecked(false);
    EXPECT_EQ(series->ButDither->text(), "...");
}

TEST_F(Sequence, TheGuideWindowHoldsTheNextFrameUntilItGuides) {
    auto guide = std::make_unique<TSeriesGuide>();
    TSeriesGuide* g = guide.get();
    g->guiding = false;
    panel->Windows().guide = std::move(guide);
    Numbers(1, 2);
    panel->ButStartClick();
    QCoreApplication::processEvents();
    EXPECT_TRUE(series->WaitingForGuider());
    EXPECT_EQ(g->resets, 1);
    panel->TimerTick();
    EXPECT_EQ(panel->StatusLabel->text(), "Waiting for autoguide ...");
    EXPECT_EQ(Saved().size(), 1u);
    g->guiding = true;
    Run();
    EXPECT_EQ(Saved().size(), 2u);
    panel->Windows().guide.reset();
}

TEST_F(Sequence, TheFolderButtonStartsFromTheHomeFolderWhenTheEditNamesNone) {
    panel->SeqFolder->setText(QString::fromStdString(folder + "missing/"));
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
    });
    series->ButDirClick();
    EXPECT_EQ(std::filesystem::path(panel->SeqFolder->text().toStdString()), std::filesystem::path(home.home));
    // Autosave shows the name and folder as editable.
    series->Autosave->setChecked(false);
    EXPECT_NE(panel->SeqName->palette().color(QPalette::Base), QColor(Qt::white));
    series->Autosave->setChecked(true);
    EXPECT_EQ(panel->SeqFolder->palette().color(QPalette::Base), QColor(Qt::white));
}

TEST_F(Sequence, DriftCorrectionNeedsAConnectedMountAnImageAndASelection) {
    series->DriftCheck->click();
    EXPECT_FALSE(series->DriftCheck->isChecked());
    EXPECT_TRUE(Boxed("box Warning: Setup the telescope before activating the drift correction. "));
}

// A star whose light spreads over a few pixels around (x, y).
intptr_t StarImage(double x, double y) {
    const intptr_t image = TFakeImageHost::Add(64, 64, false, 100);
    std::vector<float>& plane = TFakeImageHost::images.at(image).planes[0];
    for (int row = 0; row < 64; ++row)
        for (int column = 0; column < 64; ++column)
            plane[static_cast<size_t>(row) * 64 + column] +=
                static_cast<float>(5000 * std::exp(-((column - x) * (column - x) + (row - y) * (row - y)) / 2.0));
    TFakeImage& star = TFakeImageHost::images.at(image);
    star.x1 = 20;
    star.y1 = 20;
    star.x2 = 43;
    star.y2 = 43;
    return image;
}

TEST_F(Sequence, ADriftOfAThirdAndAHalfPixelMovesOnlyTheSecondAxis) {
    TPtyPeer peer(5);
    TPeerServices lines(peer);
    auto* telescope = dynamic_cast<TFormTele*>(panel->Windows().telescope->Window());
    ASSERT_NE(telescope, nullptr);
    telescope->GotoList->setCurrentIndex(gpLx200);
    telescope->PortList->setCurrentIndex(4);
    peer.replies = {{"\x06", "A"}, {":GZ#", "123*45#"}};
    ASSERT_TRUE(telescope->Connect(true));
    // The corrections go through the open guide window's angle and limits.
    TStillGuideLink link;
    link.settings.pauseSeconds = 0;
    SetOpenGuideLink(&link);
    panel->Windows().guide = std::make_unique<TSeriesGuide>();

    // Without a selection, then with one around the star.
    TFakeImageHost::Add(64, 64, false, 100);
    series->DriftCheck->click();
    EXPECT_FALSE(series->DriftCheck->isChecked());
    StarImage(31, 30);
    series->DriftCheck->click();
    ASSERT_TRUE(series->DriftCheck->isChecked());
    EXPECT_EQ(panel->StatusLabel->text().left(12), "20 20  24 24");

    // Each frame's download leaves the shifted star as the active image.
    lines.onEvents = [] { StarImage(31.3, 30.5); };
    Numbers(1, 2);
    series->Autosave->setChecked(false);
    panel->ButStartClick();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->StatusLabel->text().left(17), "Drift correction:");
    // 0.5 px at 5 px/s is a 100 ms pulse of the Dec axis; the 0.3 px in RA stay below its minimum.
    const std::string sent = peer.Take();
    EXPECT_NE(sent.find(":Mn#"), std::string::npos) << sent;
    EXPECT_EQ(sent.find(":Me#"), std::string::npos) << sent;
    EXPECT_EQ(sent.find(":Mw#"), std::string::npos) << sent;
    lines.onEvents = nullptr;
    Run();
    SetOpenGuideLink(nullptr);
    panel->Windows().guide.reset();
    telescope->DisconnectIfConnected();
}

// The host's save as the program makes it: the frame's plane through the FITS writer, in the
// sample type the plug-in asks for where every value fits it.
intptr_t FitsSavingHost(int32_t code, intptr_t p1, intptr_t p2, intptr_t p3, intptr_t reserved) {
    if (code == HOST_SAVE_IMAGE && TFakeImageHost::images.count(p1) != 0) {
        const TFakeImage& frame = TFakeImageHost::images.at(p1);
        TQImage image;
        image.Allocate(frame.width, frame.height, false);
        std::copy(frame.planes[0].begin(), frame.planes[0].end(), image.Plane1().Data());
        if (!SaveFitsFile(image, reinterpret_cast<const char*>(p2), p3 == HOST_SAVE_UINT16 ? fbUInt16 : 0)) return 0;
    }
    return TFakeImageHost::Callback(code, p1, p2, p3, reserved);
}

struct SeriesFiles : TSeriesPanelTest {
    SeriesFiles() : TSeriesPanelTest(kLossyFolder, "LOSSY", 10) {}
    void TearDown() override {
        FrameValues(nullptr, 0);
        TSeriesPanelTest::TearDown();
    }
};

TEST_F(SeriesFiles, EveryFrameOfASeriesHasTheCamerasSampleTypeWhateverItsValues) {
    HostCallback = FitsSavingHost;
    // Alone these frames would be written with 8 bits, 16 bits, and 16 bits from 32768 on.
    const int32_t values[] = {200, 30000, 60000};
    FrameValues(values, 3);
    SeriesInto("M42_");
    Numbers(1, 3);
    panel->ButStartClick();
    for (int i = 0; i < 2000 && series->Running(); ++i) {
        QCoreApplication::processEvents();
        bed.services.ticks += 150;
        panel->TimerTick();
    }
    ASSERT_EQ(Saved(), (std::vector<std::string>{"M42_001.fit", "M42_002.fit", "M42_003.fit"}));
    for (int n = 0; n < 3; ++n) {
        const std::string path = folder + Saved()[static_cast<size_t>(n)];
        TQImage back;
        LoadFitsFile(back, path);
        ASSERT_NE(back.StatusFlags & sfRecognised, 0u) << path;
        const TFitsGeometry geometry = ParseFitsGeometry(back.Header());
        EXPECT_EQ(geometry.code, 16) << path;
        EXPECT_EQ(geometry.bzero, 32768) << path;
        const TBWImage& plane = back.Plane1();
        EXPECT_EQ(plane.GetPixel(0, 0), values[n]) << path;
        EXPECT_TRUE(std::all_of(plane.Data(), plane.Data() + plane.Count(), [&](float v) { return v == values[n]; })) << path;
    }
}

} // namespace
