/*
 * Runs the live formula dialog against the formula engine and the stored formula options. A
 * preview has to match FormulaFilter run on copies of the untouched image, and cancelling has to
 * bring that image back. Formulas that do not compile have to leave one recorded message box and
 * an unchanged picture. The formula slots live in the global options, so the fixture resets them
 * around each test.
 */
#include "core/uVelmorix.h"
#include "dialogs/filters/fFormula.h"
#include "engine/IPTransform.h"
#include "tests/dialogs/LiveDialogSupport.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

namespace {
// The options outlive a test, so they are reset on both sides: the constructor shields this test
// from earlier ones, the destructor shields later ones from slots stored here.
struct FormulaDialog : LiveDialogFixture, ::testing::Test {
    FormulaDialog() { Options().Formula = TFormulaOptions{}; }
    ~FormulaDialog() { Options().Formula = TFormulaOptions{}; }
};
} // namespace

TEST_F(FormulaDialog, PreviewEqualsTheFormulaOfTheUndoCopy) {
    TVelmoDocument& document = Textured();
    auto original = Copy(document.Image());
    TFormFormula* form = Open<TFormFormula>(document);
    form->Memo()->setPlainText("v*2+1");
    form->ButPreviewClick();
    // The filter writes its target while reading its source, so each gets a copy of its own and
    // the original stays available for the check after Cancel.
    auto source = Copy(*original);
    auto expected = Copy(*original);
    std::string error;
    FormulaFilter(*expected, *source, "v*2+1", error);
    expected->CalcMinMax();
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(SameImage(document.Image(), *expected));
    EXPECT_FALSE(form->Dirty());
    form->ButCaClick();
    EXPECT_TRUE(SameImage(document.Image(), *original));
    // After a cancelled preview the undo copy belongs to no document, which shows as Id 0.
    EXPECT_EQ(UndoImage().Id(), 0);
}

TEST_F(FormulaDialog, SyntaxErrorsShowTheirBoxAndRestoreTheImage) {
    // The engine reports no math errors of its own; a formula that does not compile is the case.
    const std::pair<const char*, const char*> cases[] = {{"v*(", "Formula|Syntax error"}, {"2+*v", "Formula|Syntax error"}};
    for (const auto& [formula, box] : cases) {
        Boxes.clear();
        TVelmoDocument& document = Textured();
        auto original = Copy(document.Image());
        TFormFormula* form = Open<TFormFormula>(document);
        form->Memo()->setPlainText(formula);
        form->ButPreviewClick();
        // An assertion rather than an expectation, because the next line indexes the first box.
        ASSERT_EQ(Boxes.size(), 1u) << formula;
        EXPECT_EQ(Boxes[0], box);
        EXPECT_TRUE(SameImage(document.Image(), *original)) << formula;
        // A formula that did not compile leaves the dialog dirty, in contrast to a successful
        // preview, which clears the flag.
        EXPECT_TRUE(form->Dirty());
        form->ButCaClick();
        Flush();
    }
}

TEST_F(FormulaDialog, SlotsStepWithinEightAndOkStoresTheMemo) {
    // The doubled backslash puts a backslash and an n into the option, not a line break. The memo
    // has to show the unescaped form, two lines.
    Options().Formula.F1 = "v+1\\nv";
    TVelmoDocument& document = Textured();
    TFormFormula* form = Open<TFormFormula>(document);
    form->StepSlot(-1);
    EXPECT_EQ(Options().Formula.ID, 0);
    form->StepSlot(1);
    // The title counts slots from 1 while ID counts from 0, so ID 1 shows field F1 under the
    // caption "[2]".
    EXPECT_EQ(form->windowTitle(), "Formula [2]");
    EXPECT_EQ(form->Memo()->toPlainText(), QString::fromStdString(UnescapeLineBreaks("v+1\\nv")));
    // Nine steps up from ID 1 would reach 10; stepping stops at 7, the last of the eight slots.
    for (int k = 0; k < 9; ++k) form->StepSlot(1);
    EXPECT_EQ(Options().Formula.ID, 7);
    form->Memo()->setPlainText("v");
    form->ButOKClick();
    EXPECT_EQ(Options().Formula.F7, "v");
    EXPECT_TRUE(document.IsModified());
}
