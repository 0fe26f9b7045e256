/*
 * Runs real image windows through drawing, zooming, sizing, resizing, the mask outline and the
 * question asked on closing. A test usually calls Open, acts on the window or its document, and
 * then reads the result from the window, a grabbed picture or the fakes. Painting and deletion do
 * not happen by themselves at a known moment, so Grab forces the first and ProcessDeletes the
 * second before anything that depends on them is checked. Prompts are answered by installed
 * handlers, which keeps a modal dialog from stopping the run.
 */
#include "tests/views/MainChildTestSupport.h"

#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "views/FormSave.h"
#include "views/MaskOutline.h"
#include "views/controls/FCButton.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

// The image keeps the FITS order: row 0 is the lowest row on the screen.
TEST_F(MainChildFixture, ShowsRowZeroAtTheBottom) {
    // Row 0 is white, column 0 grey and the rest black, so a flipped or mirrored picture fails at
    // one of the three probes. With levels 0 to 255 a pixel value is its grey tone.
    Open(40, 30, [](int x, int y) { return y == 0 ? 255.0f : (x == 0 ? 128.0f : 0.0f); });
    const QImage shown = Grab();
    ASSERT_EQ(shown.size(), QSize(40, 30));
    EXPECT_EQ(QColor(shown.pixel(20, 29)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(shown.pixel(20, 0)), QColor(0, 0, 0));
    EXPECT_EQ(QColor(shown.pixel(0, 10)).red(), 128);
    EXPECT_EQ(window->windowTitle(), "#1 m42.fit");
    EXPECT_FALSE(window->LabStat()->text().isEmpty());
}

TEST_F(MainChildFixture, ZoomCaptionsShowThePercentageExceptAtOneToOne) {
    Open(40, 30);
    // Level 9 is beyond the range and is cut to 7, which is 768 / 48 = 16 times the size, or
    // 1600%.
    window->SetZoom(9);
    EXPECT_EQ(window->GetZoom(), 7);
    EXPECT_EQ(window->GetZoom48th(), 768);
    EXPECT_EQ(window->windowTitle(), "#1 m42.fit  [1600%]");
    window->SetZoom(-2);
    EXPECT_EQ(window->windowTitle(), "#1 m42.fit  [33%]");
    window->SetZoom(0);
    EXPECT_EQ(window->windowTitle(), "#1 m42.fit");
    window->UpdateTitleAsSelected();
    EXPECT_EQ(window->windowTitle(), "<< Selected >>  #1 m42.fit");
}

// The fake main window has an 800 x 800 client area.
TEST_F(MainChildFixture, SizesItsClientAreaToTheImageWithinTheMainWindow) {
    struct Case {
        int Width, Height, Zoom, Cascade;
        QSize Client;
    };
    const Case cases[] = {
        {40, 30, 0, 0, {166, 124}},       // the smallest window
        {300, 200, 0, 0, {308, 224}},     // image + 8, + status panel + 8
        {300, 200, 1, 0, {608, 424}},     // at 200 %
        {2000, 1500, 0, 0, {756, 730}},   // room: 800 - 44, 800 - 70
        {2000, 1500, 0, 3, {666, 730}},   // the cascade takes 30 per step
    };
    for (const Case& c : cases) {
        Options().Run.CascadeIndex = c.Cascade;
        // Open is not used here because it fixes the zoom at 0 and shows the window, while this
        // loop needs other zooms and the size given at creation. At zoom 1 that is 300 * 2 + 8 =
        // 608 by 200 * 2 + 16 + 8 = 424.
        auto created = CreateEmptyDocument(c.Width, c.Height, false, true);
        ASSERT_TRUE(created->CreateView(c.Zoom));
        TVelmoDocument* owned = created.release();
        auto* shown = static_cast<TMainChild*>(owned->ImageView());
        EXPECT_EQ(shown->ClientSize(), c.Client) << c.Width << "x" << c.Height << " zoom " << c.Zoom;
        EXPECT_EQ(shown->ViewBitmap()->Width(), c.Width);
        EXPECT_EQ(shown->GetZoom(), c.Zoom);
        delete shown;
    }
    // A window made without a document must refuse to size itself. The exception is caught by hand
    // because its text is checked too.
    TMainChild empty;
    try {
        empty.SetGuiDims(0);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ADocument is null");
    }
}

TEST_F(MainChildFixture, CascadesNewWindowsAndFitsTheZoomToTheWindow) {
    // Must be set before Open, since the window takes its place in the cascade while it is being
    // opened.
    Options().Run.CascadeIndex = 6;
    Open(300, 200);
    // The seventh step, 190 right and down, pulled left as far as the window needs to end at the
    // right edge of the work area.
    EXPECT_EQ(window->pos(), QPoint(160, 190));
    // Opening at index 6 leaves 0 behind, so the next window starts the cascade again.
    EXPECT_EQ(Options().Run.CascadeIndex, 0);
    window->SetClientSize(166, 124);
    window->FitToWindow();
    // (166 - 7) * 48 / 300 = 25, (124 - 16 - 7) * 48 / 200 = 24: 50 %.
    EXPECT_EQ(window->GetZoom(), -1);
    // FitToImage works from the current zoom, so the 50 % left by FitToWindow has to go first for
    // 300 + 8 by 200 + 16 + 8 to come out.
    window->SetZoom(0);
    window->FitToImage();
    EXPECT_EQ(window->ClientSize(), QSize(308, 224));
}

TEST_F(MainChildFixture, ResizesAndBinsTheImage) {
    Open(40, 30, [](int x, int y) { return static_cast<float>(x + y); });
    // A width of 20001 is refused without an error, and the image keeps its size.
    window->AutoResize(20001, 100);
    EXPECT_EQ(document->Width(), 40);
    window->AutoResize(80, 60);
    ASSERT_EQ(document->Width(), 80);
    EXPECT_EQ(document->Height(), 60);
    // The document, the view bitmap and the panel each report a size of their own, and all of them
    // have to follow a resize.
    EXPECT_EQ(window->ViewBitmap()->Width(), 80);
    EXPECT_EQ(window->ImPanel()->ImageWidth(), 80);
    // Pixel (10, 20) of the doubled image lies at (5, 10) of the old one, where x + y is 15.
    // Interpolated values are compared with a tolerance.
    EXPECT_NEAR(document->Image().Plane1().GetPixel(10, 20), 5 + 10, 1e-4);
    window->AutoBinning22();
    ASSERT_EQ(document->Width(), 40);
    // The sum of (20, 40), (21, 40), (20, 41), (21, 41) of the doubled image: 30, 30.5, 30.5, 31,
    // whole numbers after the data range of integer data rounded them to even.
    EXPECT_EQ(document->Image().Plane1().GetPixel(10, 20), 30 + 30 + 30 + 31);
    EXPECT_EQ(window->ImPanel()->ImageHeight(), 30);
}

namespace {
// A 40 x 30 image whose mask is a square of 11 x 11 pixels: 40 edge points.
void OpenWithMaskedSquare(MainChildFixture& fixture) {
    fixture.Open(40, 30);
    TQMask& mask = fixture.document->Image().GetMask();
    mask.Allocate();
    // Both corners belong to the square, so a side has 11 pixels and the edge 4 * 11 - 4 = 40,
    // each corner being counted once.
    mask.FillShape(10, 10, 20, 20, 65535, false);
    mask.UpdateBounds();
    mask.SetModified();
}
} // namespace

TEST_F(MainChildFixture, TheMaskOutlineAdvancesOnItsTimer) {
    OpenWithMaskedSquare(*this);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.data()));
    window->DrawView();
    Grab();
    // The edge points exist only after a paint, so this stops the test before a null pointer is
    // used.
    ASSERT_NE(window->MaskEdgePoints(), nullptr);
    EXPECT_EQ(window->MaskEdgePoints()->Count(), 40);
    EXPECT_TRUE(window->TimerMask()->isActive());
    // The phase is read first and then polled until it grows, which does not depend on how fast
    // the timer runs on a busy machine.
    const int phase = window->MaskEdgeTracer()->Phase;
    EXPECT_TRUE(WaitFor([&] { return window->MaskEdgeTracer()->Phase > phase; }, 10000));

    // Clearing the mask need not stop the timer at once, so its end is waited for as well.
    document->ClearMask();
    EXPECT_TRUE(WaitFor([&] { return !window->TimerMask()->isActive(); }, 10000));
}

TEST_F(MainChildFixture, NoOutlineIsDrawnWhileTheMaskIsSmoothed) {
    OpenWithMaskedSquare(*this);
    DocumentServices().MaskSmoothing = true;
    window->DrawView();
    Grab();
    // The flag sits in the shared document services and is cleared before the checks. The next
    // Grab then builds the points with no further DrawView, which shows that the tracing is done
    // while painting.
    DocumentServices().MaskSmoothing = false;
    EXPECT_EQ(window->MaskEdgePoints(), nullptr);
    Grab();
    ASSERT_NE(window->MaskEdgePoints(), nullptr);
    EXPECT_EQ(window->MaskEdgePoints()->Count(), 40);
}

// Close question

TEST_F(MainChildFixture, AnUnchangedImageClosesWithoutAsking) {
    Open(40, 30);
    bool asked = false;
    SetSavePromptRunner([&](TFormSave&) {
        asked = true;
        // If the question were asked after all, this answer would keep the window open and the
        // null check below would fail too.
        return int(SaveAnswerCancel);
    });
    window->close();
    ProcessDeletes();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(journal.CountOf("RemoveWindowMenuItem"), 1);
}

TEST_F(MainChildFixture, TheCloseQuestionDecidesWhetherTheWindowCloses) {
    struct Case {
        const char* Button;
        bool SaveSucceeds;
        bool Closes;
    };
    const Case cases[] = {
        {"ButCancel", true, false},
        {"ButDontSave", true, true},
        {"ButSaveAs", true, true},
        {"ButSaveAs", false, false}, // a cancelled dialog or a failed save keeps the changes on screen
        {"ButSave", true, true},
        {"ButSave", false, false},
    };
    for (const Case& c : cases) {
        Open(40, 30);
        document->SetModified(true);
        // The fake remembers earlier calls, so each row needs a fresh one, or a save from the
        // previous row would count for this one.
        saving = TFakeSaving{};
        saving.Succeed = c.SaveSucceeds;
        bool saveEnabled = false;
        QString caption;
        SetSavePromptRunner([&](TFormSave& prompt) {
            saveEnabled = prompt.ButSave()->isEnabled();
            caption = prompt.windowTitle();
            // The button is found by its object name, so the names in the table must match those
            // in the form.
            prompt.findChild<TXMButton*>(c.Button)->click();
            return prompt.result();
        });
        window->close();
        ProcessDeletes();
        EXPECT_TRUE(saveEnabled) << c.Button;
        EXPECT_EQ(caption, "#1 m42.fit");
        EXPECT_EQ(window.isNull(), c.Closes) << c.Button << " " << c.SaveSucceeds;
        const std::string button = c.Button;
        // Only the direct save records a file name; the way through the dialog sets DialogShown
        // instead. This tells the two apart although both set SavedData.
        EXPECT_EQ(saving.SavedAs, button == "ButSave" ? "/tmp/velmorix-tests/m42.fit" : "");
        EXPECT_EQ(saving.DialogShown, button == "ButSaveAs");
        EXPECT_EQ(saving.SavedData, button == "ButSave" || button == "ButSaveAs");
        // After a refused close the window is still there and must go before Open replaces the
        // pointer. After a real close the pointer is null and the delete does nothing.
        delete window.data();
        // Without this the next window would not be #1 and the caption check would fail.
        ResetDocumentNumbering();
    }
}

TEST_F(MainChildFixture, SavingANeverSavedDefaultNameAsksBeforeOverwritingAFile) {
    QTemporaryDir folder;
    Open(40, 30);
    document->SetFileName(QDir(folder.path()).filePath("x.fit").toStdString());
    document->AssignDefaultName(dnNoName);
    document->SetModified(true);
    // AssignDefaultName may change the name set above, so the file to collide with is created
    // under the name read back here.
    const std::string name = document->FileName();
    QFile existing(QString::fromStdString(name));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    SetSavePromptRunner([](TFormSave& prompt) {
        prompt.ButSave()->click();
        return prompt.result();
    });
    // The handler captures this by reference, so changing it to IDOK later alters the reply to the
    // second close.
    int answer = IDCANCEL;
    std::string question;
    const TMessageBoxHandler previous = SetMessageBoxHandler([&](const std::string&, const std::string& text, int) {
        question = text;
        return answer;
    });
    window->close();
    ProcessDeletes();
    EXPECT_FALSE(window.isNull());
    EXPECT_TRUE(saving.SavedAs.empty());
    EXPECT_NE(question.find(name), std::string::npos);

    answer = IDOK;
    window->close();
    ProcessDeletes();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(saving.SavedAs, name);
    // The handler refers to local variables of this test and must not outlive them.
    SetMessageBoxHandler(previous);
}
