/*
 * Replays recorded operations on a small image and drives the dialog that defines macros, checking
 * pixels, undo, titles, messages and the bytes of the macro file. Records are built by hand and
 * put into the program-wide slots; ApplyMacroToDocument then runs a slot on a document, or
 * TFormDefMacro edits the slots, with accept writing them to the file and reject reading them
 * back. Slots, titles and options are shared by the whole program, so the fixture resets them
 * before and after a test. Cases that loop inside one test must reset the slots and delete the
 * window themselves.
 */
#include "dialogs/macros/fDefMacro.h"
#include "dialogs/macros/uMacroProcessor.h"

#include "core/LibLog.h"
#include "core/LibSafeFile.h"
#include "core/uVelmorix.h"
#include "engine/uMacros.h"
#include "tests/core/TempHome.h"
#include "tests/dialogs/MacroTestSupport.h"
#include "tests/views/MainChildTestSupport.h"
#include "views/FilterHost.h"

#include <QLineEdit>
#include <QTreeWidget>

namespace {

// The one-number questions answer 5; the two-number ones (Shift) are cancelled.
struct MacroFixture : MainChildFixture {
    // The body runs after home, ask and host are constructed, so the folders are forgotten and the
    // slots emptied with those three already in place.
    MacroFixture() {
        DocumentServices().Ask = &ask;
        ask.Answer = 5;
        Options().ForgetFolders();
        ResetMacros();
    }
    // The body runs before the members are destroyed, so home still exists while the slots are
    // emptied and the folders forgotten.
    ~MacroFixture() override {
        ResetMacros();
        Options().ForgetFolders();
    }
    // A 40 x 30 ramp x + 40 y in a window.
    TVelmoDocument& Ramp() {
        // Pixel (1, 1) holds 1 + 40 = 41, the value the tests take as untouched, and the last
        // pixel (39, 29) holds 39 + 1160 = 1199.
        Open(40, 30, [](int x, int y) { return static_cast<float>(x + 40 * y); });
        // Cleared so that a later IsModified() tells what the macro did and not what opening the
        // window did.
        document->SetModified(false);
        return *document;
    }
    float Pixel(const TQImage& image, int x, int y) const { return image.Plane1().GetPixel(x, y); }

    TTempHome home;
    TAnsweringAsk ask;
    TFilterHostInstall host;
};

} // namespace

// One record turns 41 into 46 and three turn it into 56, yet Undo holds 41 in both cases. With an
// undo saved at each step the second case would leave 51 there.
TEST_F(MacroFixture, UndoGoesBackToBeforeTheWholeMacro) {
    const struct {
        int records;
        float result;
    } cases[] = {{1, 5 + 41}, {3, 15 + 41}};
    for (const auto& c : cases) {
        ResetMacros();
        for (int i = 0; i < c.records; ++i) PutRecord(1, Record(kAddOffset, {5}));
        TVelmoDocument& doc = Ramp();
        ApplyMacroToDocument(&doc, 1);
        EXPECT_EQ(Pixel(doc.Image(), 1, 1), c.result) << c.records;
        EXPECT_EQ(Pixel(UndoImage(), 1, 1), 41) << c.records;
        // Equal ids tie the saved undo to this document's image.
        EXPECT_EQ(UndoImage().Id(), doc.Image().Id());
        EXPECT_TRUE(doc.IsModified());
        // The status line ends with the number of steps in the slot and the name of the operation,
        // for example " / 3   Add offset".
        EXPECT_NE(mainWindow.LastStatus.find(" / " + std::to_string(c.records) + "   Add offset"), std::string::npos)
            << mainWindow.LastStatus;
        // Ramp opens a new window on the next round, so the one of this case has to go first.
        delete window.data();
    }
}

// Runs the same four records once as a macro and once by hand through ApplyOperation. Shift gets
// both its numbers here; without them the question would be cancelled and the comparison would
// stop.
TEST_F(MacroFixture, FourStepsEqualFourOperations) {
    for (const int code : {kAddOffset, kMultiply, kFlipHorizontal, kShift})
        PutRecord(2, Record(code, code == kShift ? std::initializer_list<double>{3, -2} : std::initializer_list<double>{5}));
    auto expected = CreateEmptyDocument(40, 30, false, true);
    TVelmoDocument& doc = Ramp();
    // The ramp is copied before the macro runs, so both sides start from the same pixels.
    doc.Image().CopyTo(expected->Image());
    TVelmoFilterDocument direct(*expected);
    for (int i = 0; i < 4; ++i) {
        // Works on a copy, so whatever ApplyOperation writes into the record does not reach the
        // slot that the macro replays afterwards.
        TFilterManager record = *Macros().Slot(2)->Objects(i);
        expected->SaveUndo();
        ApplyOperation(record, direct);
        ASSERT_FALSE(record.Cancelled) << i;
    }
    ApplyMacroToDocument(&doc, 2);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(Pixel(doc.Image(), x, y), Pixel(expected->Image(), x, y)) << x << " " << y;
}

TEST_F(MacroFixture, CancelledQuestionPutsTheImageBack) {
    // The steps before the cancelled Shift; Undo then holds the image before the macro.
    const std::vector<int> cases[] = {{}, {kAddOffset}, {kAddOffset, kResize}, {kBinning22, kAddOffset}};
    // The four cases cancel at the first step, after a step that keeps the size, after a resize to
    // 20 x 10 and after a binning, so both pixels and dimensions have to come back.
    for (const auto& before : cases) {
        ResetMacros();
        for (const int code : before)
            PutRecord(3, code == kResize ? Record(kResize, {20, 10}) : code == kBinning22 ? Record(kBinning22, {}) : Record(code, {5}));
        // No parameters and the ask flag set: the macro has to put the two-number question, which
        // the fixture's answerer cancels.
        PutRecord(3, Record(kShift, {}, true));
        TVelmoDocument& doc = Ramp();
        ApplyMacroToDocument(&doc, 3);
        // Stops the test when the size is wrong, because the pixel at (39, 29) read below exists
        // only in the 40 x 30 image.
        ASSERT_EQ(doc.Width(), 40) << before.size();
        ASSERT_EQ(doc.Height(), 30);
        EXPECT_EQ(Pixel(doc.Image(), 1, 1), 41);
        EXPECT_EQ(Pixel(doc.Image(), 39, 29), 39 + 40 * 29);
        EXPECT_EQ(Pixel(UndoImage(), 1, 1), 41);
        // A cancelled macro leaves the flag as it was, even when earlier steps had already changed
        // pixels.
        EXPECT_FALSE(doc.IsModified());
        // The panel keeps a width of its own, which has to follow the image back after a resize or
        // binning step.
        EXPECT_EQ(window->ImPanel()->ImageWidth(), 40);
        delete window.data();
    }
}

TEST_F(MacroFixture, ResizeStepRefitsTheWindowAndKeepsUndo) {
    PutRecord(4, Record(kAddOffset, {5}));
    // The sizes are rounded to the nearest integer: 20.4 gives 20 and 9.6 gives 10, where cutting
    // off the fraction would give 9.
    PutRecord(4, Record(kResize, {20.4, 9.6}));
    TVelmoDocument& doc = Ramp();
    ApplyMacroToDocument(&doc, 4);
    EXPECT_EQ(doc.Width(), 20);
    EXPECT_EQ(doc.Height(), 10);
    // Undo still has the width from before the first step, although the resize came second and
    // changed the image's dimensions.
    EXPECT_EQ(UndoImage().GetWidth(), 40);
    EXPECT_EQ(UndoImage().Id(), doc.Image().Id());
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(MacroFixture, NothingHappensWithoutDocumentSlotOrRecords) {
    TVelmoDocument& doc = Ramp();
    PutRecord(1, Record(kAddOffset, {5}));
    ApplyMacroToDocument(nullptr, 1);
    // Slots are numbered from 1 to 4, so 0 and 5 lie just outside, while slot 2 below is valid but
    // empty.
    ApplyMacroToDocument(&doc, 0);
    ApplyMacroToDocument(&doc, 5);
    ApplyMacroToDocument(&doc, 2);
    EXPECT_EQ(Pixel(doc.Image(), 1, 1), 41);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(MacroFixture, CancelReadsTheSlotsBackAndKeepsTheTitles) {
    PutRecord(2, Record(kAddOffset, {5}));
    Macros().MacrosModified = true;
    // The file now holds one record in slot 2, which is the state reject has to read back.
    ASSERT_TRUE(SaveMacros(Macros(), MacroFilePath()));
    TFormDefMacro dialog;
    dialog.show();
    EXPECT_EQ(dialog.List(2)->topLevelItemCount(), 1);
    dialog.AddOperation(2, kShift); // its question cancelled: added all the same, asking at run time
    ASSERT_EQ(Macros().Slot(2)->Count(), 2);
    EXPECT_EQ(Macros().Slot(2)->Objects(1)->AskAtRun, 1);
    EXPECT_EQ(dialog.List(2)->topLevelItem(1)->text(1), "?");
    // The new title stands in the edit alone until accept; after reject the title of slot 2 is
    // still "Macro 2".
    dialog.Title(2)->setText("Stretch");
    // Rereads the file, so the second record is dropped and the count falls from 2 to 1, with the
    // modified flag cleared.
    dialog.reject();
    EXPECT_EQ(Macros().Slot(2)->Count(), 1);
    EXPECT_FALSE(Macros().MacrosModified);
    EXPECT_EQ(MacroTitle(2), "Macro 2");
}

// With no file to read, reject still has to empty the slot, or the added record would stay behind
// and could be saved later.
TEST_F(MacroFixture, CancelWithoutAFileLeavesNothingToWriteBack) {
    TFormDefMacro dialog;
    dialog.show();
    dialog.AddOperation(1, kAddOffset);
    dialog.reject();
    EXPECT_EQ(Macros().Slot(1)->Count(), 0);
}

TEST_F(MacroFixture, OkWritesTheSlotsAndRetitlesTheCommands) {
    PutRecord(1, Record(kAddOffset, {5}));
    PutRecord(3, Record(kAddOffset, {5}));
    TFormDefMacro dialog;
    dialog.show();
    // DeleteSelected works on the list's current item, so a row has to be chosen first.
    dialog.List(1)->setCurrentItem(dialog.List(1)->topLevelItem(0));
    dialog.DeleteSelected(1);
    dialog.Title(3)->setText("Dark and flat");
    dialog.accept();
    EXPECT_EQ(MacroTitle(3), "Dark and flat");
    EXPECT_EQ(journal.CountOf("UpdateMacroCaptions"), 1);
    const std::string bytes = TTempHome::ReadBytes(MacroFilePath());
    // The file starts with 16 bytes, four for each of the four slots, followed by 84 bytes for the
    // one record left. Slot 1 was emptied, so bytes 0 to 3 are zero; the entry of slot 3 begins at
    // 4 * (3 - 1) = 8.
    ASSERT_EQ(bytes.size(), 16u + 84u);
    EXPECT_EQ(bytes.substr(0, 4), std::string(4, '\0'));
    EXPECT_EQ(bytes[8], 1); // slot 3 holds its record
}

TEST_F(MacroFixture, OkOnAFullDiskSaysSoAndKeepsTheDialogAndItsEdits) {
    // The log goes below the temporary home so that its lines can be read back further down.
    ASSERT_TRUE(OpenLogSession(home.root + "log/"));
    PutRecord(1, Record(kAddOffset, {5}));
    Macros().MacrosModified = true;
    TFormDefMacro dialog;
    dialog.show();
    dialog.Title(1)->setText("Offset");
    {
        // Writes fail only within this block; the second accept further down runs after it has
        // ended and succeeds with the same edits.
        TScopedWriteFailure full;
        dialog.accept();
    }
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(home.messages.size(), 1u);
    EXPECT_EQ(home.messages[0], "The macros could not be saved to " + MacroFilePath());
    // The failed save must not lose the record or clear the modified flag, since the user can
    // still try again from the open dialog.
    EXPECT_EQ(Macros().Slot(1)->Count(), 1);
    EXPECT_TRUE(Macros().MacrosModified);
    // Path and contents are taken while the session is still open.
    const std::string log = TTempHome::ReadBytes(LogSessionFile());
    CloseLogSession();
    // The failure is logged twice: as a warning where the file is written and as an error where
    // the macros are saved.
    EXPECT_NE(log.find("warning files: Cannot write"), std::string::npos) << log;
    EXPECT_NE(log.find("error general: Macros: The macros could not be saved to"), std::string::npos) << log;
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(MacroTitle(1), "Offset");
}

TEST_F(MacroFixture, FullSlotTakesNoMore) {
    // Fills the slot to one below the limit, so the first AddOperation reaches it and the second
    // has to be ignored, in the slot as well as in the list.
    for (int i = 0; i < kMacroRecordLimit - 1; ++i) PutRecord(4, Record(kAddOffset, {5}));
    TFormDefMacro dialog;
    dialog.show();
    dialog.AddOperation(4, kAddOffset);
    dialog.AddOperation(4, kAddOffset);
    EXPECT_EQ(Macros().Slot(4)->Count(), kMacroRecordLimit);
    EXPECT_EQ(dialog.List(4)->topLevelItemCount(), kMacroRecordLimit);
    dialog.DeleteAll(4);
    EXPECT_EQ(Macros().Slot(4)->Count(), 0);
    EXPECT_TRUE(Macros().MacrosModified);
}
