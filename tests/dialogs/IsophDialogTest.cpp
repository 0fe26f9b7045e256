/*
 * Exercises the isophote dialog in both of its uses: live on a document, where contours or an area
 * count are previewed, and as a modal question that only collects parameters. The live tests check
 * the starting levels, the levels calculated from percentiles, and the offset slider that shifts
 * them. The modal tests queue a timer before entering the dialog's loop, because the call blocks
 * until the form is closed. The remembered values are static and are reset by the fixture before
 * each test.
 */
#include "dialogs/DialogParts.h"
#include "dialogs/combine/fIsoph.h"
#include "dialogs/combine/uCombineDialogs.h"
#include "engine/IPGradient.h"
#include "engine/uFilManHost.h"
#include "tests/dialogs/LiveDialogSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
struct IsophDialog : LiveDialogFixture, ::testing::Test {
    IsophDialog() { TFormIsoph::Remembered() = {}; }

    // An 8-bit image: values 0..255.
    TVelmoDocument& EightBit() {
        TVelmoDocument& document = Windowed(32, 32);
        // The remainder wraps sums above 255: the last pixel gives 31 * 8 + 31 = 279, stored as
        // 23. Rows 0 to 7 alone already hold each value from 0 to 255 once.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) document.Image().Plane1().SetPixel(x, y, static_cast<float>((x * 8 + y) % 256));
        document.UpdateDataRangeRounded();
        return document;
    }
    // Values whose 20th and 98th percentiles are 1234 and 65000 (one darkest pixel).
    TVelmoDocument& Spread() {
        TVelmoDocument& document = Windowed(50, 50);
        for (int i = 0; i < 2500; ++i) {
            // Of 2500 pixels one is 0, 749 are 1234, 1625 are 30000 and 125 are 65000. In sorted
            // order the 20th percentile is near place 500, among the 1234s, and the 98th near
            // place 2450, among the 65000s.
            const float v = i == 0 ? 0 : i < 750 ? 1234 : i < 2375 ? 30000 : 65000;
            document.Image().Plane1().SetPixel(i % 50, i / 50, v);
        }
        document.UpdateDataRangeRounded();
        return document;
    }
};
} // namespace

TEST_F(IsophDialog, AnEightBitImageAtTheFirstUseGetsItsOwnLevelsOnlyOnce) {
    TVelmoDocument& document = EightBit();
    TFormIsoph* form = Open<TFormIsoph>(document);
    EXPECT_EQ(form->EdMin()->GetValue(), 40);
    EXPECT_EQ(form->EdMax()->GetValue(), 200);
    EXPECT_EQ(form->EdStep()->GetValue(), 80);
    // The adapted levels are remembered as soon as the dialog opens, before OK is pressed.
    EXPECT_EQ(TFormIsoph::Remembered().Step, 80);
    Type(form->EdStep(), "30");
    form->ButOKClick();
    Flush();
    TVelmoDocument& later = EightBit();
    form = Open<TFormIsoph>(later);
    // The second image is 8-bit too, but the first use is over, so the user's 30 must survive
    // instead of returning to 80.
    EXPECT_EQ(form->EdStep()->GetValue(), 30);
    form->ButCaClick();
}

TEST_F(IsophDialog, AWideImageAtTheFirstUseKeepsTheDefaults) {
    TVelmoDocument& document = Textured();
    TFormIsoph* form = Open<TFormIsoph>(document);
    EXPECT_EQ(form->EdMax()->GetValue(), 65535);
    // Opening on a document uses up the first time even when the levels were not adapted.
    EXPECT_FALSE(TFormIsoph::Remembered().FirstUse);
    form->ButCaClick();
}

TEST_F(IsophDialog, PreviewDrawsTheContoursOfTheUndoCopy) {
    TVelmoDocument& document = Textured();
    auto original = Copy(document.Image());
    TFormIsoph* form = Open<TFormIsoph>(document);
    Type(form->EdMin(), "150");
    Type(form->EdMax(), "250");
    Type(form->EdStep(), "20");
    form->ButPreviewClick();
    // Previewing twice shows that the contours are drawn from the undo copy: lines drawn over
    // earlier lines would not match one filter run.
    form->ButPreviewClick();
    auto expected = Copy(*original);
    IsoPhotesFilter(*expected, *original, false, 150, 250, 20);
    expected->CalcMinMax();
    EXPECT_TRUE(SameImage(document.Image(), *expected));
    form->ButCaClick();
    EXPECT_TRUE(SameImage(document.Image(), *original));
}

TEST_F(IsophDialog, AreaModeKeepsTheWindowAndCountsIt) {
    TVelmoDocument& document = Textured();
    TFormIsoph* form = Open<TFormIsoph>(document);
    Type(form->EdMin(), "100");
    Type(form->EdMax(), "120");
    form->ButAreaClick();
    EXPECT_TRUE(form->AreaMode());
    EXPECT_TRUE(IsFieldGreyed(*form->EdStep()));
    // Switching to area mode counts nothing yet; the numbers arrive with the preview.
    EXPECT_EQ(form->LabPixels()->text(), "Pixels = 0");
    form->ButPreviewClick();
    // 100 + 3x + 2y within 100..120 on the smooth ramp (no spot reaches there).
    int count = 0;
    double sum = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x)
            if (const int v = 100 + 3 * x + 2 * y; v <= 120) {
                ++count;
                sum += v;
            }
    EXPECT_EQ(form->LabPixels()->text(), QString("Pixels = %1").arg(count));
    EXPECT_EQ(form->LabSum()->text(), QString("Sum = %1").arg(sum));
    form->ButAreaClick();
    EXPECT_FALSE(IsFieldGreyed(*form->EdStep()));
    form->ButCaClick();
}

TEST_F(IsophDialog, CalculateChoosesRoundLevelsFromThePercentiles) {
    TVelmoDocument& document = Spread();
    TFormIsoph* form = Open<TFormIsoph>(document);
    form->ButCalculateClick();
    // The levels are cut to one leading digit: 1234 gives 1000 and 65000 gives 60000.
    EXPECT_EQ(form->EdMin()->GetValue(), 1000);
    EXPECT_EQ(form->EdMax()->GetValue(), 60000);
    EXPECT_EQ(form->EdStep()->GetValue(), 10000);
    // With Realtime up nothing was previewed.
    EXPECT_FALSE(form->Previewed());
    form->ButCaClick();
}

TEST_F(IsophDialog, TheOffsetSliderShowsWithRealtimeAndSlidesTheLevels) {
    TVelmoDocument& document = EightBit();
    TFormIsoph* form = Open<TFormIsoph>(document);
    // Needed before dragging and typing, because the controls must be able to take the focus.
    Activate(form);
    EXPECT_FALSE(form->TbOffset()->isVisibleTo(form));
    form->ButRealtime()->click();
    EXPECT_TRUE(form->TbOffset()->isVisibleTo(form));
    EXPECT_TRUE(form->Previewed());
    Drag(form->TbOffset(), 50);
    // The slider counts in hundredths of a step: 50 with step 80 is 40, so the minimum goes from
    // 40 to 80. With contour lines the maximum stays put.
    EXPECT_EQ(form->EdMin()->GetValue(), 80);
    EXPECT_EQ(form->EdMax()->GetValue(), 200);
    EXPECT_FALSE(form->Dirty());
    // Typing a minimum makes it the new base and puts the slider back.
    Type(form->EdMin(), "50");
    EXPECT_EQ(form->TbOffset()->Value(), 0);
    Drag(form->TbOffset(), -50);
    // Measured from the typed base, not from the earlier position: 50 - 40 = 10.
    EXPECT_EQ(form->EdMin()->GetValue(), 10);
    form->ButRealtime()->click();
    EXPECT_FALSE(form->TbOffset()->isVisibleTo(form));
    form->ButCaClick();
}

TEST_F(IsophDialog, InAreaModeTheOffsetSlidesTheWholeWindow) {
    TVelmoDocument& document = EightBit();
    TFormIsoph* form = Open<TFormIsoph>(document);
    Activate(form);
    form->ButAreaClick();
    form->ButRealtime()->click();
    Drag(form->TbOffset(), 50);
    EXPECT_EQ(form->EdMin()->GetValue(), 80);
    // In area mode both limits move by the same 40, so the window keeps its width of 160: 40..200
    // becomes 80..240.
    EXPECT_EQ(form->EdMax()->GetValue(), 240);
    form->ButCaClick();
}

TEST_F(IsophDialog, ParameterModeOkRemembersTheValuesAndTouchesNoImage) {
    TVelmoDocument& document = Textured();
    auto original = Copy(document.Image());
    auto* form = new TFormIsoph(nullptr);
    // A null document selects the parameter mode, in which the controls that need an image are
    // disabled.
    form->SetDocument(nullptr);
    EXPECT_FALSE(form->ButPreview()->isEnabled());
    EXPECT_FALSE(form->ButCalculate()->isEnabled());
    EXPECT_FALSE(form->ButArea()->isEnabled());
    // ExecuteModal does not return until the form is closed, so the input is queued first and runs
    // inside its event loop.
    QTimer::singleShot(0, form, [form] {
        form->EdMin()->SetValue(7);
        form->CBMonoChrome()->setChecked(true);
        form->ButOKClick();
    });
    EXPECT_TRUE(form->ExecuteModal());
    Flush();
    EXPECT_EQ(TFormIsoph::Remembered().Min, 7);
    EXPECT_TRUE(TFormIsoph::Remembered().Monochrome);
    // The parameter mode must not use up the first time, so that a later 8-bit image can still
    // receive levels of its own.
    EXPECT_TRUE(TFormIsoph::Remembered().FirstUse);
    EXPECT_TRUE(SameImage(document.Image(), *original));
    EXPECT_EQ(DocumentServices().BoundDialog(TBoundDialog::Isophotes), nullptr);
}

TEST_F(IsophDialog, ParameterModeCancelRemembersNothing) {
    auto* form = new TFormIsoph(nullptr);
    form->SetDocument(nullptr);
    QTimer::singleShot(0, form, [form] {
        form->EdMin()->SetValue(7);
        form->ButCaClick();
    });
    EXPECT_FALSE(form->ExecuteModal());
    Flush();
    // The edited 7 is dropped, and the value set by the fixture remains.
    EXPECT_EQ(TFormIsoph::Remembered().Min, 0);
}

TEST_F(IsophDialog, TheCatalogueAsksItsLevelsThroughTheParameterMode) {
    InstallCombineDialogs();
    // The form is created inside AskIsophotes, so there is no pointer to it yet; the callback
    // finds it among the application's windows once the modal loop runs.
    QTimer::singleShot(0, [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TFormIsoph*>(window); form != nullptr && form->isVisible()) {
                form->EdMax()->SetValue(900);
                form->CBMonoChrome()->setChecked(true);
                form->ButOKClick();
            }
    });
    TIsophoteSettings settings;
    ASSERT_TRUE(FilterServices().Dialogs.AskIsophotes(settings));
    Flush();
    // The dialog's maximum arrives as Top, and the monochrome box as MarkOnly.
    EXPECT_EQ(settings.Top, 900);
    EXPECT_TRUE(settings.MarkOnly);
    // The hook is global; clearing it keeps later tests from opening a modal dialog that nobody
    // answers.
    FilterServices().Dialogs.AskIsophotes = nullptr;
}
