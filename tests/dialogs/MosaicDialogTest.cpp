/*
 * Builds a mosaic from two overlapping images through its dialog and compares the result with the
 * sources and with the engine's own functions. A test marks a point in both sources, MosaicSize
 * gives the size of the result window, and the dialog then gets all three documents, orders the
 * sources and previews into the result. The offsets the dialog reports turn mosaic coordinates
 * into source coordinates. The dialog is created on the heap and closes through its buttons or
 * when a source closes, so tests that look at what remains call Flush first.
 */
#include "dialogs/combine/fMosaic.h"
#include "engine/IPMosaic.h"
#include "tests/dialogs/LiveDialogSupport.h"

#include <QCheckBox>

#include <gtest/gtest.h>

namespace {
// The dialog remembers its settings in a static object, so it is set back to the defaults before a
// test opens one.
struct MosaicDialog : LiveDialogFixture, ::testing::Test {
    MosaicDialog() { TFormMosaic::Remembered() = {}; }

    // Two marked sources and the result window the command makes for them.
    void MakeSources(int ax, int ay, int bx, int by) {
        a = &Textured(48, 40);
        b = &Textured(48, 40);
        b->Image().Plane1().Fill(0);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x) b->Image().Plane1().SetPixel(x, y, 5000 + 10 * x + y);
        // The pixels were written directly, so the data range has to be brought up to date by
        // hand. In this ramp a shift by one column changes a value by 10 and by one row changes it
        // by 1, so a misplaced image shows.
        b->UpdateDataRangeRounded();
        a->SelectPoint(ax, ay);
        b->SelectPoint(bx, by);
        int32_t width = 0, height = 0;
        // The size follows from the marks as well as from the images, so it is computed before the
        // result window is opened.
        MosaicSize(a->Image(), b->Image(), ax, ay, bx, by, width, height);
        result = &Windowed(width, height);
    }

    TFormMosaic* Open() {
        auto* form = new TFormMosaic(nullptr);
        form->SetDocuments(*result, *a, *b);
        form->show();
        Activate(form);
        // Computes the mosaic once, so callers can look at the result's pixels straight away.
        form->ButPreviewClick();
        return form;
    }

    // The second image's pixel at (x, y) in the mosaic.
    static float SecondAt(const TFormMosaic& form, int x, int y) {
        // Subtracts the second image's place in the mosaic. The second image may be a or b,
        // depending on how the dialog ordered them.
        return form.SecondImage()->Image().Plane1().GetPixel(x - form.Offsets().SecondX, y - form.Offsets().SecondY);
    }

    TVelmoDocument* a = nullptr;
    TVelmoDocument* b = nullptr;
    TVelmoDocument* result = nullptr;
};
} // namespace

TEST_F(MosaicDialog, SameSizeImagesDifferingInXPutTheLargerXFirstAndMeetAtTheMarks) {
    // The marks are 5 in a and 30 in b, so b goes first. The marks must coincide, which puts a 30
    // - 5 = 25 columns to the right of b and 22 - 20 = 2 rows below it.
    MakeSources(5, 20, 30, 22);
    TFormMosaic* form = Open();
    EXPECT_EQ(form->FirstImage(), b);
    EXPECT_EQ(form->SecondImage(), a);
    EXPECT_EQ(result->ShortName(), "Mosaic");
    const TMosaicOffsets& o = form->Offsets();
    EXPECT_EQ(o.SecondX + 5, o.FirstX + 30);
    EXPECT_EQ(o.SecondY + 20, o.FirstY + 22);
    form->ButCaClick();
}

TEST_F(MosaicDialog, ZeroBrightnessAndContrastUseTheSecondImageUnchangedInsideItsRamps) {
    // Now a has the larger x and comes first, so the second image is the ramp made in MakeSources.
    MakeSources(30, 20, 5, 20);
    TFormMosaic* form = Open();
    ASSERT_EQ(form->FirstImage(), a);
    const TQImage& mosaic = result->Image();
    const TMosaicOffsets& o = form->Offsets();
    // Beyond the ramps of 10 pixels the weights are 1.
    for (int y = o.SecondY + 12; y < o.SecondY + 28; ++y)
        for (int x = o.SecondX + 12; x < o.SecondX + 36; ++x)
            ASSERT_EQ(mosaic.Plane1().GetPixel(x, y), SecondAt(*form, x, y)) << x << "," << y;
    // Inside a ramp the seam fades into the first image.
    const int x = o.SecondX + 2, y = o.SecondY + 20;
    // Two columns inside the second image's left edge is well within the ramp of 10, and the first
    // image still lies below it there, since the second starts 25 columns further right.
    EXPECT_NE(mosaic.Plane1().GetPixel(x, y), SecondAt(*form, x, y));
    form->ButCaClick();
}

TEST_F(MosaicDialog, NoFadeGivesAHardSeam) {
    MakeSources(30, 20, 5, 20);
    TFormMosaic* form = Open();
    // The box gets the focus first so that the change counts as one made by the user and marks the
    // preview as outdated.
    form->CBBorder()->setFocus();
    form->CBBorder()->setChecked(false);
    EXPECT_TRUE(form->Dirty());
    form->ButPreviewClick();
    // Inside the second image's outermost ring (the engine's edge weight is 0) it stands unblended.
    const TMosaicOffsets& o = form->Offsets();
    // Rows 1 to 38 of 40 and columns 1 to 46 of 48 are compared, so the ring of one pixel is left
    // out.
    for (int y = o.SecondY + 1; y < o.SecondY + 39; ++y)
        for (int x = o.SecondX + 1; x < o.SecondX + 47; ++x)
            ASSERT_EQ(result->Image().Plane1().GetPixel(x, y), SecondAt(*form, x, y)) << x << "," << y;
    form->ButCaClick();
}

TEST_F(MosaicDialog, ABorderChangeWithRealtimeUpIsUsedOnOkAndRemembered) {
    MakeSources(30, 20, 5, 20);
    TFormMosaic* form = Open();
    // Typed but not previewed: the result still shows the old border, and OK has to compute again
    // with the new one.
    Type(form->EdBX(), "20");
    EXPECT_TRUE(form->Dirty());
    // Copied, and the two documents noted, because the form is gone after OK and Flush.
    const TMosaicOffsets o = form->Offsets();
    TVelmoDocument* first = form->FirstImage();
    TVelmoDocument* second = form->SecondImage();
    form->ButOKClick();
    Flush();
    TBWImage widthRamp, heightRamp;
    // The border that was not touched stays at 10 and the typed one is 20, so swapping the two
    // would show in the comparison.
    MakeMosaicFeatherRamps(second->Image(), widthRamp, heightRamp, 10, 20);
    auto expected = Copy(result->Image());
    // Brightness 0 and contrast factor 1 leave the second image's values as they are, matching the
    // untouched controls.
    MixMosaic(*expected, first->Image(), second->Image(), 0, 1, o.SecondX, o.SecondY, o.FirstX, o.FirstY, heightRamp,
              widthRamp);
    expected->CalcMinMax();
    EXPECT_TRUE(SameImage(result->Image(), *expected));
    EXPECT_TRUE(result->IsModified());
    EXPECT_EQ(TFormMosaic::Remembered().BorderX, 20);
    EXPECT_EQ(DocumentServices().BoundDialog(TBoundDialog::Mosaic), nullptr);
}

TEST_F(MosaicDialog, ABorderChangedByCodeIsNoUserChange) {
    MakeSources(30, 20, 5, 20);
    TFormMosaic* form = Open();
    // Sets the value without any typing, so unlike the test above the form must not become dirty.
    form->EdBY()->SetValue(30);
    EXPECT_FALSE(form->Dirty());
    form->ButCaClick();
}

TEST_F(MosaicDialog, BrightnessShiftsTheSecondImageByItsRange) {
    MakeSources(30, 20, 5, 20);
    TFormMosaic* form = Open();
    const TMosaicOffsets& o = form->Offsets();
    // The point lies 20 pixels inside the second image, beyond the ramps of 10, so its value comes
    // from that image alone.
    const int x = o.SecondX + 20, y = o.SecondY + 20;
    const float before = result->Image().Plane1().GetPixel(x, y);
    Type(form->Parameter(0).Edit, "10");
    form->ButPreviewClick();
    EXPECT_GT(result->Image().Plane1().GetPixel(x, y), before);
    form->ButCaClick();
}

TEST_F(MosaicDialog, CancelClosesTheResultAndLeavesTheSources) {
    MakeSources(30, 20, 5, 20);
    auto firstBefore = Copy(a->Image());
    auto secondBefore = Copy(b->Image());
    TFormMosaic* form = Open();
    // Emptied so that the one close counted below is the one caused by Cancel.
    journal.Calls.clear();
    form->ButCaClick();
    Flush();
    EXPECT_EQ(journal.CountOf("ImageView Close"), 1);
    EXPECT_FALSE(result->IsModified());
    EXPECT_TRUE(SameImage(a->Image(), *firstBefore));
    EXPECT_TRUE(SameImage(b->Image(), *secondBefore));
    EXPECT_EQ(DocumentServices().BoundDialog(TBoundDialog::Mosaic), nullptr);
}

TEST_F(MosaicDialog, ClosingASourceClosesTheDialogAndKeepsTheResult) {
    MakeSources(30, 20, 5, 20);
    TFormMosaic* form = Open();
    // Keeps what the preview computed, since the result must outlive the dialog unchanged.
    auto previewed = Copy(result->Image());
    ASSERT_EQ(DocumentServices().BoundDialog(TBoundDialog::Mosaic), form);
    // Announces that a source is about to close; the dialog has to let go of it, and Flush lets
    // that finish before the checks.
    b->NotifyClosing();
    Flush();
    EXPECT_EQ(DocumentServices().BoundDialog(TBoundDialog::Mosaic), nullptr);
    EXPECT_TRUE(SameImage(result->Image(), *previewed));
}
