/*
 * Drives the live Gauss dialog through preview, compare, cancel, OK, realtime and document
 * closing. The results are compared bit for bit with GaussFilter run directly on a copy taken
 * before the dialog opened. Redraws are counted through the fixture's journal, and ownership of
 * the undo copy is read from its Id. The dialog's last values are static, so the fixture resets
 * them before each test.
 */
#include "dialogs/filters/fGauss.h"
#include "dialogs/filters/LiveFilterRules.h"
#include "engine/IPGauss.h"
#include "tests/dialogs/LiveDialogSupport.h"

#include <gtest/gtest.h>

namespace {
struct GaussDialog : LiveDialogFixture, ::testing::Test {
    GaussDialog() { TFormGauss::Remembered() = {}; }
};

// The Gauss result of the document's undo copy with these values.
std::unique_ptr<TQImage> Expected(const TQImage& original, double sigma, double opacity) {
    auto source = LiveDialogFixture::Copy(original);
    auto target = LiveDialogFixture::Copy(original);
    // The dialog holds opacity in percent, while the filter takes the share of the original that
    // remains: 60 becomes 1 - 0.6 = 0.4, and 100 becomes 0.
    GaussFilter(*target, *source, sigma, 1 - opacity / 100);
    target->CalcMinMax(); // the dialog's data range rounds integer images
    return target;
}
} // namespace

TEST_F(GaussDialog, PreviewIsTheFilterOfTheUndoCopyAndNeverAccumulates) {
    TVelmoDocument& document = Textured();
    auto original = Copy(document.Image());
    TFormGauss* form = Open<TFormGauss>(document);
    form->Parameter(0).Edit->SetValue(3);
    form->Parameter(1).Edit->SetValue(60);
    form->ButPreviewClick();
    // The second preview must start from the undo copy again. If it filtered the already blurred
    // picture, the result would differ from a single pass with sigma 3.
    form->ButPreviewClick();
    EXPECT_TRUE(SameImage(document.Image(), *Expected(*original, 3, 60)));
    EXPECT_TRUE(form->ButCompare()->isVisibleTo(form));
    EXPECT_TRUE(form->Previewed());
    EXPECT_FALSE(form->Dirty());
    form->ButCaClick();
}

TEST_F(GaussDialog, CancelAfterPreviewsRestoresBitForBitAndDisownsTheUndoCopy) {
    TVelmoDocument& document = Textured();
    auto original = Copy(document.Image());
    TFormGauss* form = Open<TFormGauss>(document);
    form->ButPreviewClick();
    form->Parameter(0).Edit->SetValue(7);
    form->ButPreviewClick();
    form->ButCaClick();
    EXPECT_TRUE(SameImage(document.Image(), *original));
    // Once the previewed image is restored the undo copy is given up, so its Id no longer names a
    // document image.
    EXPECT_EQ(UndoImage().Id(), 0);
    EXPECT_FALSE(document.IsModified());
}

TEST_F(GaussDialog, CancelWithoutPreviewTouchesNeitherImageNorUndoCopy) {
    TVelmoDocument& document = Textured();
    auto original = Copy(document.Image());
    TFormGauss* form = Open<TFormGauss>(document);
    form->ButCaClick();
    EXPECT_TRUE(SameImage(document.Image(), *original));
    // With no preview there is nothing to restore, so the undo copy made on opening keeps the
    // image's Id and contents.
    EXPECT_EQ(UndoImage().Id(), document.Image().Id());
    EXPECT_TRUE(SameImage(UndoImage(), *original));
}

TEST_F(GaussDialog, OkUntouchedComputesOnceWithTheRememberedValuesAndMarksModified) {
    // Has to be set before Open, since the form takes its starting values from here.
    TFormGauss::Remembered() = {1.5, 80};
    TVelmoDocument& document = Textured();
    auto original = Copy(document.Image());
    TFormGauss* form = Open<TFormGauss>(document);
    // Opening the dialog may have journalled calls of its own; clearing here leaves only what OK
    // causes.
    journal.Calls.clear();
    form->ButOKClick();
    EXPECT_TRUE(SameImage(document.Image(), *Expected(*original, 1.5, 80)));
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(journal.CountOf("RedrawFromImage"), 1);
    // Unlike Cancel after a preview, OK leaves the undo copy tied to this image, still holding the
    // state before the filter.
    EXPECT_EQ(UndoImage().Id(), document.Image().Id());
}

TEST_F(GaussDialog, OkStoresTheValuesForTheNextDialog) {
    TVelmoDocument& document = Textured();
    TFormGauss* form = Open<TFormGauss>(document);
    form->Parameter(0).Edit->SetValue(4.5);
    form->Parameter(1).Edit->SetValue(30);
    form->ButOKClick();
    // Destroys the closed form before a second one is opened on the same document.
    Flush();
    EXPECT_EQ(TFormGauss::Remembered().Sigma, 4.5);
    EXPECT_EQ(TFormGauss::Remembered().Opacity, 30);
    TFormGauss* next = Open<TFormGauss>(document);
    EXPECT_EQ(next->Parameter(0).Edit->GetValue(), 4.5);
    next->ButCaClick();
}

TEST_F(GaussDialog, ComparePressedTwiceShowsTheResultAgain) {
    TVelmoDocument& document = Textured();
    TFormGauss* form = Open<TFormGauss>(document);
    form->ButPreviewClick();
    auto result = Copy(document.Image());
    journal.Calls.clear();
    form->ButCompareClick();
    EXPECT_FALSE(form->ShowingResult());
    // Compare changes only what is on screen: the document's image holds the filtered pixels even
    // while the original is displayed.
    EXPECT_TRUE(SameImage(document.Image(), *result));
    form->ButCompareClick();
    EXPECT_TRUE(form->ShowingResult());
    EXPECT_EQ(journal.CountOf("RedrawFromImage"), 2);
    // OK while the original is on screen puts the result there first.
    form->ButCompareClick();
    journal.Calls.clear();
    form->ButOKClick();
    // A single redraw brings the result back on screen; the pixels are those of the earlier
    // preview.
    EXPECT_EQ(journal.CountOf("RedrawFromImage"), 1);
    EXPECT_TRUE(SameImage(document.Image(), *result));
}

TEST_F(GaussDialog, ClosingTheDocumentClosesTheDialogAndRestoresNothing) {
    TVelmoDocument& document = Textured();
    TFormGauss* form = Open<TFormGauss>(document);
    form->ButPreviewClick();
    auto result = Copy(document.Image());
    // Closing the document differs from Cancel: the dialog disappears, but the previewed pixels
    // stay as they are.
    document.NotifyClosing();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(SameImage(document.Image(), *result));
    Flush();
    // The binding is checked after Flush, when the deferred deletion of the form has run.
    EXPECT_EQ(DocumentServices().BoundDialog(TBoundDialog::Gauss), nullptr);
}

TEST_F(GaussDialog, SliderAndEditMapOpacityAndSigmaSteps) {
    TVelmoDocument& document = Textured();
    TFormGauss* form = Open<TFormGauss>(document);
    form->activateWindow();
    // Type and Drag rely on keyboard focus, which a control receives only in the active window.
    QApplication::setActiveWindow(form);
    TLiveParameter& opacity = form->Parameter(1);
    Type(opacity.Edit, "57");
    // The opacity slider runs in tenths of a percent, so 57 in the edit is position 570.
    EXPECT_EQ(opacity.Slider->Value(), 570);
    Drag(opacity.Slider, 574);
    EXPECT_EQ(opacity.Edit->GetValue(), 57);
    // Position 574 means 57.4, which the edit shows as 57. That rounded value must not travel back
    // and pull the slider to 570 under the user's hand.
    EXPECT_EQ(opacity.Slider->Value(), 574);
    TLiveParameter& sigma = form->Parameter(0);
    Type(sigma.Edit, "99.5");
    // The edit's step grows with the value: 0.1 just below 100, and 1 from 100 on.
    EXPECT_DOUBLE_EQ(sigma.Edit->Increment(), 0.1);
    Type(sigma.Edit, "100");
    EXPECT_DOUBLE_EQ(sigma.Edit->Increment(), 1);
    EXPECT_EQ(sigma.Slider->Value(), PositionOfExpValue(100, 400, 5));
    form->ButCaClick();
}

TEST_F(GaussDialog, RealtimePreviewsEveryChange) {
    TVelmoDocument& document = Textured();
    auto original = Copy(document.Image());
    TFormGauss* form = Open<TFormGauss>(document);
    form->ButRealtimeClick();
    EXPECT_TRUE(form->ButPreview()->Down());
    EXPECT_TRUE(form->Previewed());
    // No preview click follows: with realtime on, changing the value alone has to recompute the
    // image and clear the dirty flag.
    form->Parameter(0).Edit->SetValue(5);
    EXPECT_FALSE(form->Dirty());
    EXPECT_TRUE(SameImage(document.Image(), *Expected(*original, 5, 100)));
    form->ButCaClick();
}
