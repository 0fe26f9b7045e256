/*
 * Runs the live filter commands on test documents and checks the dialogs they leave in the slots
 * of DocumentServices(). A command that goes ahead gives the undo image the Id of the document's
 * image and puts its dialog in its slot; while a live slot is filled, further commands are
 * refused. Each test therefore calls a command, fetches the dialog from the slot and ends it with
 * ButCaClick. Where a test goes on to use the commands again, Flush must follow, as the lock lasts
 * until the dialog is destroyed.
 */
#include "app/commands/uLiveFilter.h"
#include "dialogs/filters/fCompress.h"
#include "dialogs/filters/fGauss.h"
#include "dialogs/combine/fIsoph.h"
#include "dialogs/combine/fPasteInto.h"
#include "dialogs/filters/fLarSek.h"
#include "dialogs/colour/fSaturation.h"
#include "tests/dialogs/LiveDialogSupport.h"

#include <gtest/gtest.h>

namespace {
// The fixture base is built before command and destroyed after it, so the services the command
// works with are there for its whole life.
struct LiveFilterCommand : LiveDialogFixture, ::testing::Test {
    TQZMasterLiveFilter command;

    template <class TForm> static TForm* OpenDialog(TBoundDialog slot) {
        // The cast gives null both for an empty slot and for a dialog of another class, so one
        // null check in a test covers presence and type.
        return dynamic_cast<TForm*>(DocumentServices().BoundDialog(slot));
    }
};

// A window that holds a slot without being one of the live dialogs' kind.
class TOtherBound : public TDocumentBoundDialog {
public:
    // It keeps no document, so there is nothing to let go.
    void ForgetDocument(TVelmoDocument&) override {}
};
} // namespace

TEST_F(LiveFilterCommand, OpensOnAPreparedDocumentAndLocksUntilDestroyed) {
    TVelmoDocument& document = Textured();
    command.Gauss(&document);
    auto* gauss = OpenDialog<TFormGauss>(TBoundDialog::Gauss);
    ASSERT_NE(gauss, nullptr);
    EXPECT_EQ(gauss->Document(), &document);
    // Equal Ids tie the undo image to this document, which is what preparation has to achieve
    // before a filter changes any pixels.
    EXPECT_EQ(UndoImage().Id(), document.Image().Id());
    EXPECT_TRUE(TQZMasterLiveFilter::IsAnyOpen());
    // The refusal holds even for the document the open dialog already works on.
    EXPECT_EQ(command.PrepareDocument(&document), nullptr);
    gauss->ButCaClick();
    // The click alone does not free the slot; the dialog's destruction has to be carried out
    // before IsAnyOpen is asked.
    Flush();
    EXPECT_FALSE(TQZMasterLiveFilter::IsAnyOpen());
    EXPECT_EQ(command.PrepareDocument(&document), &document);
}

TEST_F(LiveFilterCommand, ASecondLiveCommandWhileOneIsOpenDoesNothing) {
    TVelmoDocument& document = Textured();
    TVelmoDocument& other = Textured();
    command.Gauss(&document);
    auto* first = OpenDialog<TFormGauss>(TBoundDialog::Gauss);
    command.Gauss(&other);
    // The same pointer means the second call neither replaced the dialog nor built another. The
    // undo image must also still belong to the first document, or cancelling would restore the
    // wrong picture.
    EXPECT_EQ(OpenDialog<TFormGauss>(TBoundDialog::Gauss), first);
    EXPECT_EQ(UndoImage().Id(), document.Image().Id());
    first->ButCaClick();
}

TEST_F(LiveFilterCommand, TheTrichromySlotIsNotALiveDialog) {
    TOtherBound trichromy;
    DocumentServices().BoundDialog(TBoundDialog::Trichromy) = &trichromy;
    EXPECT_FALSE(TQZMasterLiveFilter::IsAnyOpen());
    TOtherBound mosaic;
    DocumentServices().BoundDialog(TBoundDialog::Mosaic) = &mosaic;
    // The Trichromy slot is still filled, so the change from false to true comes from Mosaic
    // alone. The class of the window does not matter, just the slot it sits in.
    EXPECT_TRUE(TQZMasterLiveFilter::IsAnyOpen());
}

TEST_F(LiveFilterCommand, NoDocumentOpensNothing) {
    command.Gauss(nullptr);
    EXPECT_FALSE(TQZMasterLiveFilter::IsAnyOpen());
}

TEST_F(LiveFilterCommand, LarsonSekaninaMarksTheBrightestPixelOfAnUnmarkedImage) {
    TVelmoDocument& document = Textured();
    // The coordinates differ from each other, so swapped axes would show up in the checks below.
    document.Image().Plane1().SetPixel(17, 22, 60000);
    command.LarsonSekanina(&document);
    int x = 0, y = 0;
    ASSERT_EQ(document.MarkCount(), 1);
    ASSERT_TRUE(document.GetMarkPixel(0, x, y));
    EXPECT_EQ(x, 17);
    EXPECT_EQ(y, 22);
    auto* form = OpenDialog<TFormLarSek>(TBoundDialog::LarsonSekanina);
    ASSERT_NE(form, nullptr);
    form->ButCaClick();
    // Without this the lock would still hold and the second LarsonSekanina call would do nothing.
    Flush();
    // A marked image keeps its mark.
    document.SelectPoint(3, 4);
    command.LarsonSekanina(&document);
    ASSERT_TRUE(document.GetMarkPixel(0, x, y));
    // A new search for the brightest pixel would give 17 here.
    EXPECT_EQ(x, 3);
    OpenDialog<TFormLarSek>(TBoundDialog::LarsonSekanina)->ButCaClick();
}

TEST_F(LiveFilterCommand, IsophotesOpensItsDialogOnThePreparedDocument) {
    TVelmoDocument& document = Textured();
    command.Isophotes(&document);
    auto* form = OpenDialog<TFormIsoph>(TBoundDialog::Isophotes);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Document(), &document);
    EXPECT_EQ(UndoImage().Id(), document.Image().Id());
    form->ButCaClick();
}

TEST_F(LiveFilterCommand, PasteIntoImageNeedsSomethingToPasteAndThenPastesAtTheGivenCentre) {
    // An empty handler keeps the desktop's clipboard out of the test, leaving ImageClipboard() as
    // the source.
    const TClipboardHandler previous = SetClipboardHandler({});
    TVelmoDocument& document = Textured();
    // Id 0 marks the image clipboard as holding nothing to paste; it is set to 1 below once there
    // are pixels.
    ImageClipboard().SetId(0);
    command.PasteIntoImage(10, 10, &document);
    EXPECT_FALSE(TQZMasterLiveFilter::IsAnyOpen());
    ImageClipboard().Allocate(4, 4, false);
    ImageClipboard().Plane1().Fill(9000);
    ImageClipboard().SetId(1);
    command.PasteIntoImage(10, 10, &document);
    auto* form = OpenDialog<TFormPasteInto>(TBoundDialog::PasteInto);
    ASSERT_NE(form, nullptr);
    // The given point is the centre: 10 - 4 / 2 = 8 is the left edge. The pasted block covers 8 to
    // 11, so pixel (8, 8) is its first corner.
    EXPECT_EQ(form->EdX()->AsInteger(), 8);
    EXPECT_EQ(document.Image().Plane1().GetPixel(8, 8), 9000);
    EXPECT_EQ(UndoImage().Id(), document.Image().Id());
    form->ButCaClick();
    ImageClipboard().SetId(0);
    SetClipboardHandler(previous);
}

TEST_F(LiveFilterCommand, CompressStarsNeedsStarsAndThenPreviewsAtOnce) {
    TVelmoDocument& document = Textured();
    command.CompressStars(&document);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "Compress stars|Please select one or more stars ");
    EXPECT_FALSE(TQZMasterLiveFilter::IsAnyOpen());
    // One star is enough to get past the check that raised the box above.
    document.Stars().AddStar(5, 4, 100, 6, 8, 10);
    command.CompressStars(&document);
    auto* form = OpenDialog<TFormCompress>(TBoundDialog::CompressStars);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->Previewed());
    form->ButCaClick();
}

TEST_F(LiveFilterCommand, SaturationOpensOnTheColourImage) {
    TVelmoDocument& document = Textured(48, 40, true);
    command.Saturation(&document);
    auto* form = OpenDialog<TFormSaturation>(TBoundDialog::Saturation);
    ASSERT_NE(form, nullptr);
    // Sitting in the slot does not prove that the dialog is on screen, so its visibility is
    // checked separately.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(UndoImage().Id(), document.Image().Id());
    form->ButCaClick();
}
