// The annotation editor on a windowed document: derived edits both ways, Delete and Undelete,
// the memo, the keys that move all annotations, the swatches, the popup and the layout.
#include "core/uVelmorix.h"
#include "dialogs/editmodes/ColourSwatch.h"
#include "dialogs/editmodes/fAnnotate.h"
#include "tests/dialogs/PaletteTestSupport.h"
#include "tests/views/AnnotationTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {
// Answers the form's colour and folder questions at once, so a swatch press runs to its end
// without a modal dialog. The folder question is answered with false and leaves the output string
// untouched.
class TFakeChoosers : public TChooserDialogs {
public:
    bool ChooseFolder(const std::string&, const std::string&, std::string&) override { return false; }
    bool ChooseColour(uint32_t initial, uint32_t& colour) override {
        // Kept so that a test can check which colour the form offered as the starting one. It
        // stays 0 until the first question.
        Initial = initial;
        colour = Answer;
        return true;
    }
    uint32_t Initial = 0;
    uint32_t Answer = 0x112233;
};

// Members are built before the constructor's body runs, so the form already exists when the
// document and the choosers are registered. The form is declared last and is therefore destroyed
// before the choosers it asks.
struct AnnotationEditor : PaletteFixture, ::testing::Test {
    AnnotationEditor() {
        // The size matters to the mirroring test: columns run from 0 to 199 and rows from 0 to
        // 149.
        document = &Windowed(200, 150);
        registry.Active = document;
        DocumentServices().Choosers = &choosers;
        DocumentServices().AnnotationEditor = &form;
        form.show();
        Activate(&form);
    }
    ~AnnotationEditor() override { form.hide(); }

    // Appends an annotation to the current document and refreshes the editor, even when nothing
    // gets selected. The raw pointer is taken before the move, because the unique_ptr is empty
    // afterwards; the returned reference lives only as long as the list keeps the annotation.
    TAnnotation& Add(uint8_t kind, TAnnotRect rect, bool selected = true) {
        auto annotation = std::make_unique<TAnnotation>();
        annotation->Kind = kind;
        annotation->Rect = rect;
        TAnnotation* added = annotation.get();
        document->Annotations().Add(std::move(annotation));
        if (selected) document->Annotations().Select(added);
        document->ShowSelectedAnnotation();
        return *added;
    }
    // Typed into a coordinate edit that has the focus.
    void Type(int edit, const char* text) {
        // The focus comes first, so that the text change arrives while this edit is the focused
        // one.
        form.Coordinate(edit)->setFocus();
        form.Coordinate(edit)->setText(text);
    }

    TVelmoDocument* document = nullptr;
    TFakeChoosers choosers;
    TFormAnnotate form{nullptr};
};
} // namespace

// The corners differ by 4 and 3, a distance of 5, which an arrow shows as length 4; the angle is
// atan(3/4), rounded to 36.9. Going back, 1 is added again: length 10 at angle 0 ends at 100 + 11
// = 111. Length 4 at 36.9 gives offsets of 3.998 and 3.002, which round to the old corner.
TEST_F(AnnotationEditor, AnArrowShowsLengthAndAngleAndTakesThemBack) {
    TAnnotation& arrow = Add(akArrow, {100, 100, 104, 103});
    EXPECT_DOUBLE_EQ(form.Coordinate(6)->GetValue(), 4);
    EXPECT_DOUBLE_EQ(form.Coordinate(7)->GetValue(), 36.9);
    EXPECT_EQ(form.SizeGroup()->title(), "Length, Angle");
    EXPECT_EQ(form.CentreGroup()->title(), "Base X-Y");
    Type(6, "10");
    Type(7, "0");
    EXPECT_EQ(arrow.Rect, (TAnnotRect{100, 100, 111, 100}));
    Type(6, "4");
    Type(7, "36.9");
    EXPECT_EQ(arrow.Rect, (TAnnotRect{100, 100, 104, 103}));
    EXPECT_TRUE(document->AnnotationsModified());
}

// Edit 4 holds the centre and edit 6 the width. Width 5 around 10 starts at 10 - 5/2 = 8 and ends
// at 12; width 4 also starts at 8 and ends at 11, as an even width has no middle pixel. The Y
// corners must stay as they were, and edit 1, the right corner, must follow the derived edits.
TEST_F(AnnotationEditor, ARectangleTakesItsSpanFromCentreAndWidth) {
    TAnnotation& box = Add(akRectangle, {0, 20, 3, 29});
    Type(4, "10");
    Type(6, "5");
    EXPECT_EQ(box.Rect.X1, 8);
    EXPECT_EQ(box.Rect.X2, 12);
    Type(6, "4");
    EXPECT_EQ(box.Rect.X1, 8);
    EXPECT_EQ(box.Rect.X2, 11);
    EXPECT_EQ(box.Rect.Y1, 20);
    EXPECT_EQ(form.Coordinate(1)->AsInteger(), 11);
}

// After the delete, the selection goes to the annotation that moved up into the freed index, here
// the point. Undelete appends instead of inserting at the old index, so the order changes to
// circle, point, ellipse.
TEST_F(AnnotationEditor, DeleteThenUndeleteRestoresTheAnnotationAtTheEndSelected) {
    Add(akCircle, {1, 1, 9, 9}, false);
    Add(akEllipse, {20, 20, 40, 30});
    Add(akPoint, {60, 60, 60, 60}, false);
    document->Annotations().Select(document->Annotations().Item(1));
    form.DeleteClick();
    ASSERT_EQ(document->Annotations().Count(), 2);
    EXPECT_EQ(document->Annotations().Selected(), document->Annotations().Item(1));
    form.UndeleteClick();
    ASSERT_EQ(document->Annotations().Count(), 3);
    const TAnnotation* back = document->Annotations().Last();
    EXPECT_EQ(back->Kind, akEllipse);
    EXPECT_EQ(back->Rect, (TAnnotRect{20, 20, 40, 30}));
    EXPECT_EQ(document->Annotations().Selected(), back);
    EXPECT_TRUE(form.Deleted().IsEmpty());
}

// Deleted annotations are kept in list order, circle before point, and each Undelete takes the
// last one. The point therefore returns first, and the list ends as ellipse, point, circle.
TEST_F(AnnotationEditor, TwoSelectedAnnotationsDeletedBothComeBack) {
    Add(akCircle, {1, 1, 9, 9}, false);
    Add(akEllipse, {20, 20, 40, 30}, false);
    Add(akPoint, {60, 60, 60, 60}, false);
    // The flags are set directly to have two annotations marked at the same time.
    document->Annotations().Item(0)->Selected = true;
    document->Annotations().Item(2)->Selected = true;
    form.DeleteClick();
    ASSERT_EQ(document->Annotations().Count(), 1);
    ASSERT_EQ(form.Deleted().Count(), 2);
    EXPECT_EQ(form.Deleted().Item(0)->Kind, akCircle);
    form.UndeleteClick();
    form.UndeleteClick();
    ASSERT_EQ(document->Annotations().Count(), 3);
    EXPECT_EQ(document->Annotations().Item(1)->Kind, akPoint);
    EXPECT_EQ(document->Annotations().Item(2)->Kind, akCircle);
}

// The form keeps the deletions of one image at a time. The delete on the second image drops the
// circle, so an Undelete with the first image active has nothing to give back to it.
TEST_F(AnnotationEditor, DeletingOnASecondImageForgetsTheFirstImagesDeletions) {
    Add(akCircle, {1, 1, 9, 9});
    form.DeleteClick();
    TVelmoDocument* first = document;
    TVelmoDocument& second = Windowed(50, 50);
    // Both have to change: the form works on the registry's active document, while Add uses the
    // fixture's pointer.
    registry.Active = &second;
    document = &second;
    Add(akSquare, {5, 5, 9, 9});
    form.DeleteClick();
    ASSERT_EQ(form.Deleted().Count(), 1);
    EXPECT_EQ(form.Deleted().Item(0)->Kind, akSquare);
    registry.Active = first;
    form.UndeleteClick();
    EXPECT_EQ(first->Annotations().Count(), 0);
}

// A single line must reach the annotation without a trailing line break, and several lines must
// keep the break between them.
TEST_F(AnnotationEditor, TheMemoGivesItsOnlyLineOrItsWholeText) {
    TAnnotation& text = Add(akTextBox, {10, 10, 60, 30});
    EXPECT_EQ(form.TransparencyLabel()->text(), "Opacity");
    form.MeText()->setFocus();
    form.MeText()->setPlainText("M 42");
    EXPECT_EQ(text.Text, "M 42");
    form.MeText()->setPlainText("M 42\nglobular");
    EXPECT_EQ(text.Text, "M 42\nglobular");
}

// Page Down mirrors X as 199 - X for all annotations, so 10 and 30 become 189 and 169. The corners
// are not sorted afterwards, which is why a second press restores them exactly. The keys go to the
// focused memo, which must not keep them as cursor movements.
TEST_F(AnnotationEditor, CtrlShiftPageDownTwiceLeavesEveryAnnotationWhereItWas) {
    TAnnotation& a = Add(akRectangle, {10, 20, 30, 40});
    TAnnotation& b = Add(akArrow, {0, 0, 199, 5});
    form.MeText()->setFocus();
    QTest::keyClick(form.MeText(), Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(a.Rect, (TAnnotRect{189, 20, 169, 40}));
    QTest::keyClick(form.MeText(), Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(a.Rect, (TAnnotRect{10, 20, 30, 40}));
    EXPECT_EQ(b.Rect, (TAnnotRect{0, 0, 199, 5}));
    // Up adds 1 to Y, giving 21 and 41, and Page Up then mirrors with 149 - Y to 128 and 108. In
    // the reverse order the result would be 130 and 110.
    QTest::keyClick(form.MeText(), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(form.MeText(), Qt::Key_PageUp, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(a.Rect, (TAnnotRect{10, 128, 30, 108}));
    EXPECT_TRUE(document->AnnotationsModified());
    EXPECT_EQ(form.ButCoordinates()->text(), "Coordinates ...");
}

// The left button puts the chosen colour into the pressed swatch's own field, the right button
// into both fields, and the middle button copies the other field's colour without using the
// chooser's answer.
TEST_F(AnnotationEditor, SwatchesTakeTheChosenColourOrTheOtherOne) {
    TAnnotation& a = Add(akCircle, {10, 10, 20, 20});
    a.TextColor = 0x0000FF;
    a.ShapeColor = 0x00FF00;
    document->ShowSelectedAnnotation();
    form.SwatchPressed(*form.ShColShape(), Qt::LeftButton);
    EXPECT_EQ(choosers.Initial, 0x00FF00u);
    EXPECT_EQ(a.ShapeColor, 0x112233u);
    EXPECT_EQ(a.TextColor, 0x0000FFu);
    choosers.Answer = 0x445566;
    form.SwatchPressed(*form.ShColText(), Qt::RightButton);
    EXPECT_EQ(a.TextColor, 0x445566u);
    EXPECT_EQ(a.ShapeColor, 0x445566u);
    // The right press left both colours equal, so one must differ again for the copy to show.
    a.TextColor = 0x010203;
    document->ShowSelectedAnnotation();
    form.SwatchPressed(*form.ShColShape(), Qt::MiddleButton);
    EXPECT_EQ(a.ShapeColor, 0x010203u);
}

// The second annotation would cover the first exactly, so it is moved by 6 in X and -6 in Y.
TEST_F(AnnotationEditor, NewCentresOnTheWindowAndStepsOffAnOverlap) {
    form.NewClick();
    form.NewClick();
    ASSERT_EQ(document->Annotations().Count(), 2);
    const TAnnotRect first = document->Annotations().Item(0)->Rect;
    const TAnnotRect second = document->Annotations().Item(1)->Rect;
    // The fake window's centre is (7, 7).
    EXPECT_EQ(AnnotRectCenterX(first), 7);
    EXPECT_EQ(AnnotRectCenterY(first), 7);
    EXPECT_EQ(second.X1 - first.X1, 6);
    EXPECT_EQ(second.Y1 - first.Y1, -6);
    EXPECT_EQ(document->Annotations().Selected(), document->Annotations().Item(1));
    EXPECT_EQ(form.windowTitle(), "Annotations  [2/2]");
    EXPECT_TRUE(form.ButDelete()->isEnabled());
}

// The enabled states are checked after UpdatePopup, which brings them up to date. Paste uses the
// same step of 6 and -6 as New, so the copy of 10, 10, 20, 20 lands on 16, 4, 26, 14. The list
// commands only have to appear as clicks in the journal.
TEST_F(AnnotationEditor, ThePopupFollowsTheStateAndHandsTheListCommandsToTheMainWindow) {
    form.UpdatePopup();
    EXPECT_FALSE(form.PopupItem("Undelete1")->isEnabled());
    EXPECT_FALSE(form.PopupItem("Copy1")->isEnabled());
    EXPECT_FALSE(form.PopupItem("Paste1")->isEnabled());
    EXPECT_FALSE(form.PopupItem("DeleteAll1")->isEnabled());
    Add(akCircle, {10, 10, 20, 20});
    form.CopyClick();
    form.UpdatePopup();
    EXPECT_TRUE(form.PopupItem("Copy1")->isEnabled());
    EXPECT_TRUE(form.PopupItem("Paste1")->isEnabled());
    EXPECT_TRUE(form.PopupItem("DeleteAll1")->isEnabled());
    form.PasteClick();
    ASSERT_EQ(document->Annotations().Count(), 2);
    EXPECT_EQ(document->Annotations().Item(1)->Rect, (TAnnotRect{16, 4, 26, 14}));
    for (const char* item : {"CopyAllTo1", "DeleteAll1", "HideAnnotations1"}) form.PopupItem(item)->trigger();
    EXPECT_EQ(journal.CountOf("Click AnnCopyTo1"), 1);
    EXPECT_EQ(journal.CountOf("Click AnnDeleteAll1"), 1);
    EXPECT_EQ(journal.CountOf("Click AnnHideAll1"), 1);
}

// The ruler comes first so that its tick edit is shown and there is a filled state to clear. With
// nothing selected, a step forward starts at the first annotation.
TEST_F(AnnotationEditor, WithoutASelectionTheControlsShowTheEmptyState) {
    Add(akRuler, {10, 10, 50, 10});
    EXPECT_FALSE(form.EdTicks()->isHidden());
    document->Annotations().Unselect();
    document->ShowSelectedAnnotation();
    EXPECT_FALSE(form.ButDelete()->isEnabled());
    EXPECT_EQ(form.windowTitle(), "Annotations");
    EXPECT_TRUE(form.ShColText()->EmptyStyle());
    EXPECT_EQ(form.CBKind()->palette().color(QPalette::Text), QColor(112, 112, 112));
    form.StepClick(true);
    EXPECT_EQ(document->Annotations().Selected(), document->Annotations().Item(0));
}
