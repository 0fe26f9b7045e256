// The mask palette: its tools, modes and panels, the arrows, Undo/Redo, the modal dialogs it
// runs hidden, and the mask formula dialog.
#include "core/uVelmorix.h"
#include "dialogs/editmodes/fMask.h"
#include "dialogs/editmodes/fMaskFormula.h"
#include "dialogs/editmodes/fMaskSmooth.h"
#include "dialogs/uDialogServices.h"
#include "tests/dialogs/PaletteTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {
// The formula options are shared by the whole program and are set back at both ends, so slot
// number and stored texts of one test do not reach the next.
struct MaskPalette : PaletteFixture, ::testing::Test {
    MaskPalette() { Options().MaskFormula = TMaskFormulaOptions{}; }
    ~MaskPalette() override {
        Options().MaskFormula = TMaskFormulaOptions{};
        // One test installs a function that refers to a form on its own stack, so it has to be
        // removed before anything can call it again.
        DialogServices().MaskFormula = nullptr;
    }
    TFormMask palette{nullptr};
    TQMask& MaskOf(TVelmoDocument& document) { return document.Image().GetMask(); }
};

// Rejects the modal dialog that opens next, after noting what stood at that moment.
template <class TNote> void RejectNextModal(TNote note) {
    // A modal dialog blocks its caller, so this has to be called before the click that opens it.
    // The timer of 0 ms fires once the dialog's own event loop runs, and the reject ends that
    // loop. When no modal dialog stands, the note gets a null pointer and nothing is rejected.
    QTimer::singleShot(0, [note] {
        QWidget* modal = QApplication::activeModalWidget();
        note(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
}
} // namespace

TEST_F(MaskPalette, AToolButtonChoosesItsToolAndItsPanel) {
    // The tools with a panel come first and 0 and 2 last, so the loop also shows that a panel is
    // hidden again when its tool is left.
    for (int tool : {3, 4, 5, 0, 2}) {
        palette.ToolButton(tool)->click();
        EXPECT_EQ(Options().Run.MaskTool, tool);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(palette.ToolButton(k)->isChecked(), k == tool) << tool << " " << k;
        // Asks isHidden because the palette itself is not shown in this test; isVisible would be
        // false for all its children.
        EXPECT_EQ(!palette.FillPanel()->isHidden(), tool == 3) << tool;
        EXPECT_EQ(!palette.MovePanel()->isHidden(), tool == 4) << tool;
        EXPECT_EQ(!palette.BrushPanel()->isHidden(), tool == 5) << tool;
    }
    palette.ModeButton(2)->click();
    EXPECT_EQ(Options().Run.MaskCombineMode, 2);
    // The four mode buttons exclude one another, so choosing 2 must release the others.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(palette.ModeButton(k)->isChecked(), k == 2);
}

TEST_F(MaskPalette, ToleranceAndBrushGoToTheOptionsAndTheBrushRedraws) {
    TVelmoDocument& document = Masked();
    palette.EdTolerance()->setText("35");
    EXPECT_FLOAT_EQ(Options().Misc.FillTolerance, 35);
    // Emptied so that the two DrawView calls counted below belong to the shape and the size of the
    // brush, one for each change.
    journal.Calls.clear();
    palette.CbBrush()->setCurrentIndex(1);
    palette.EdBrushSize()->setText("12");
    EXPECT_TRUE(Options().Run.BrushSquare);
    EXPECT_EQ(Options().Run.BrushSize, 12);
    EXPECT_EQ(journal.CountOf("DrawView"), 2);
    EXPECT_EQ(palette.CbBrush()->itemText(0), "Circle");
    (void)document;
}

TEST_F(MaskPalette, ArrowsMoveTheMaskOnePixelOnlyWhenItIsActive) {
    TVelmoDocument& document = Masked();
    // Moves the mask by (0, 1): the block that started in row 2 now starts in row 3, so (2, 2)
    // becomes 0 and (2, 4) becomes set.
    palette.ArrowClick(0, 1);
    EXPECT_EQ(MaskOf(document).GetValue(2, 4), 40000);
    EXPECT_EQ(MaskOf(document).GetValue(2, 2), 0);
    EXPECT_TRUE(MaskOf(document).Modified());
    EXPECT_EQ(journal.CountOf("DrawView"), 1);
    // With this shading on, a move is shown through RedrawFromImage; with it off the first arrow
    // needed just DrawView.
    Options().Run.MaskShading = 1;
    palette.ArrowClick(-1, 0);
    EXPECT_EQ(MaskOf(document).GetValue(1, 4), 40000);
    EXPECT_EQ(journal.CountOf("RedrawFromImage"), 1);

    // Without a mask the arrow must neither allocate one nor redraw anything.
    document.ClearMask();
    journal.Calls.clear();
    palette.ArrowClick(1, 0);
    EXPECT_FALSE(MaskOf(document).IsAllocated());
    EXPECT_TRUE(journal.Calls.empty());
}

TEST_F(MaskPalette, UndoRedoTwiceGivesBackTheMaskThatHeldData) {
    TVelmoDocument& document = Masked();
    // The backup keeps the block and the fill then sets the whole mask to 7, so the two states
    // differ at (0, 0) as well as at (2, 2).
    MaskOf(document).SaveBackup();
    MaskOf(document).Fill(7);
    palette.UndoRedoClick();
    EXPECT_EQ(MaskOf(document).GetValue(2, 2), 40000);
    EXPECT_EQ(MaskOf(document).GetValue(0, 0), 0);
    EXPECT_EQ(journal.CountOf("UpdateDocumentMenus"), 1);
    // The first click exchanged mask and backup, so a second one brings back the filled mask
    // instead of the block again.
    palette.UndoRedoClick();
    EXPECT_EQ(MaskOf(document).GetValue(2, 2), 7);
    EXPECT_EQ(MaskOf(document).GetValue(0, 0), 7);
}

TEST_F(MaskPalette, UndoRedoOfADeletedMaskTakesTheBackupBack) {
    TVelmoDocument& document = Masked();
    MaskOf(document).SaveBackup();
    // Frees the mask but leaves the backup, from which the click allocates and fills it again.
    document.ClearMask();
    palette.UndoRedoClick();
    ASSERT_TRUE(MaskOf(document).IsAllocated());
    EXPECT_EQ(MaskOf(document).GetValue(3, 3), 40000);
}

TEST_F(MaskPalette, SmoothingRunsWhileThePaletteStepsAsideAndTheOutlineIsOff) {
    TVelmoDocument& document = Masked();
    palette.show();
    bool paletteHidden = false, outlineOff = false;
    bool smoothing = false;
    // The states are noted while the dialog is open and checked afterwards, because SmoothClick
    // turns them back before it returns.
    RejectNextModal([&](QWidget* modal) {
        smoothing = qobject_cast<TFormMaskSmooth*>(modal) != nullptr;
        paletteHidden = palette.isHidden();
        outlineOff = DocumentServices().MaskSmoothing;
        // The dialog opens 40 pixels right of and below the palette that has stepped aside.
        EXPECT_EQ(modal->pos(), palette.pos() + QPoint(40, 40));
    });
    palette.SmoothClick();
    EXPECT_TRUE(smoothing);
    EXPECT_TRUE(paletteHidden);
    EXPECT_TRUE(outlineOff);
    EXPECT_FALSE(DocumentServices().MaskSmoothing);
    EXPECT_TRUE(palette.isVisible());
    // The click leaves a backup of the mask behind, and since the dialog was rejected the mask has
    // its former value.
    EXPECT_TRUE(MaskOf(document).HasBackup());
    EXPECT_EQ(MaskOf(document).GetValue(2, 2), 40000);
    palette.hide();
}

TEST_F(MaskPalette, ClosingThePaletteLeavesMaskMode) {
    std::vector<int> modes;
    // Records the modes asked for instead of switching anything.
    DocumentServices().SetMouseMode = [&](int mode) { modes.push_back(mode); };
    Options().Run.EditMode = 3;
    palette.show();
    palette.close();
    EXPECT_EQ(modes, std::vector<int>{0});
    // Closing in edit mode 3 asked for mode 0; in another edit mode the palette must leave the
    // mode alone, so the count stays at 1.
    Options().Run.EditMode = 2;
    palette.show();
    palette.close();
    EXPECT_EQ(modes.size(), 1u);
}

// The formula dialog

TEST_F(MaskPalette, FormulaOnAnImageWithoutMaskAllocatesAndBacksItUp) {
    TVelmoDocument& document = Windowed(12, 10);
    // The palette works on the registry's active document, so the window has to be made active by
    // hand.
    registry.Active = &document;
    TFormMaskFormula formula;
    // Hands the palette this form, which lives on the stack, so the test can compare it with the
    // modal dialog that appears.
    DialogServices().MaskFormula = [&formula]() -> TMaskFormulaDialog* { return &formula; };
    QWidget* shown = nullptr;
    RejectNextModal([&](QWidget* modal) { shown = modal; });
    palette.FormulaClick();
    EXPECT_EQ(shown, &formula);
    EXPECT_TRUE(MaskOf(document).IsAllocated());
    EXPECT_TRUE(MaskOf(document).HasBackup());
}

TEST_F(MaskPalette, FormulaPreviewWritesTheMaskFromTheBackup) {
    TVelmoDocument& document = Masked();
    // The preview computes from the backup and reject restores from it, so it has to exist before
    // the form gets the document.
    MaskOf(document).SaveBackup();
    TFormMaskFormula form;
    form.SetDocument(document);
    // In a formula m runs from 0 to 1 over the mask's 0 to 65535, so 1-m turns 40000 into 25535
    // and 0 into 65535.
    form.Memo()->setPlainText("1-m");
    form.Preview();
    EXPECT_EQ(MaskOf(document).GetValue(2, 2), 65535 - 40000);
    EXPECT_EQ(MaskOf(document).GetValue(0, 0), 65535);
    EXPECT_FALSE(form.Dirty());
    EXPECT_TRUE(form.Previewed());
    form.reject();
    EXPECT_EQ(MaskOf(document).GetValue(0, 0), 0);
    EXPECT_EQ(MaskOf(document).GetValue(2, 2), 40000);
    // Reject also gives up the backup: its id is back at 0.
    EXPECT_EQ(MaskBackup().Id(), 0);
}

TEST_F(MaskPalette, AFormulaWithASyntaxErrorKeepsMaskAndDialogWithTheFocusInTheMemo) {
    TVelmoDocument& document = Masked();
    MaskOf(document).SaveBackup();
    TFormMaskFormula form;
    form.SetDocument(document);
    form.show();
    Activate(&form);
    form.Memo()->setPlainText("1-*m");
    // Puts the focus elsewhere first, so that finding it in the memo afterwards is the work of
    // accept.
    form.CbLayer()->setFocus();
    form.accept();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "Formula|Syntax error");
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), form.Memo());
    EXPECT_EQ(MaskOf(document).GetValue(2, 2), 40000);
    EXPECT_EQ(MaskOf(document).GetValue(0, 0), 0);
    // A formula that could not be evaluated still counts as not applied, and the mask keeps the
    // values it had.
    EXPECT_TRUE(form.Dirty());
    form.reject();
}

TEST_F(MaskPalette, FormulaSlotsStepWithinEightAndOkStoresTheMemo) {
    // The options hold a formula on one line with its line breaks escaped; the memo shows it with
    // real ones.
    Options().MaskFormula.F1 = EscapeLineBreaks("m\n0.5");
    TVelmoDocument& document = Masked();
    MaskOf(document).SaveBackup();
    TFormMaskFormula form;
    // The slots have the ids 0 to 7, so stepping back from 0 stays there. The title counts from 1
    // and shows id 1 as [2].
    form.StepSlot(-1);
    EXPECT_EQ(Options().MaskFormula.ID, 0);
    form.StepSlot(1);
    EXPECT_EQ(form.windowTitle(), "Mask - Formula [2]");
    EXPECT_EQ(form.Memo()->toPlainText(), "m\n0.5");
    // Nine steps from id 1 would lead to 10; the id stops at 7, and accept therefore stores the
    // memo in F7.
    for (int k = 0; k < 9; ++k) form.StepSlot(1);
    EXPECT_EQ(Options().MaskFormula.ID, 7);
    form.SetDocument(document);
    form.Memo()->setPlainText("m\n1");
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Options().MaskFormula.F7, EscapeLineBreaks("m\n1"));
}

TEST_F(MaskPalette, TheShadingBoxesSwitchTheDisplayUntilTheDialogCloses) {
    TVelmoDocument& document = Masked();
    MaskOf(document).SaveBackup();
    // Shading 2 checks the transparency box, 1 checks the layer box and 0 neither of them.
    Options().Run.MaskShading = 2;
    TFormMaskFormula form;
    form.SetDocument(document);
    EXPECT_TRUE(form.CbTransparency()->isChecked());
    EXPECT_FALSE(form.CbLayer()->isChecked());
    form.CbLayer()->click();
    EXPECT_EQ(Options().Run.MaskShading, 1);
    EXPECT_FALSE(form.CbTransparency()->isChecked());
    // Clicking the checked box again clears it without bringing the other one back, so the shading
    // becomes 0.
    form.CbLayer()->click();
    EXPECT_EQ(Options().Run.MaskShading, 0);
    // Closing puts back the value 2 that stood when the form got its document.
    form.reject();
    EXPECT_EQ(Options().Run.MaskShading, 2);
}
