/*
 * Checks the live filter dialogs against the engine routines they drive. A table of cases tells
 * how to build a dialog, which values to change and which direct engine call must give the same
 * picture. The parameterised tests save an undo copy, bind the dialog to a textured document, then
 * press its buttons and compare images. The remembered values of the dialogs are static and pass
 * from one dialog to the next, so they are cleared before each parameterised test. Separate tests
 * cover the slider mappings and the DDP dialog, whose threshold depends on the image.
 */
#include "dialogs/filters/LiveFilterRules.h"
#include "dialogs/filters/fDdp.h"
#include "dialogs/filters/fDenoise.h"
#include "dialogs/filters/fHot.h"
#include "dialogs/filters/fLarSek.h"
#include "dialogs/filters/fLowPass.h"
#include "dialogs/filters/fUMask.h"
#include "engine/IPConvolve.h"
#include "engine/IPGauss.h"
#include "engine/IPGradient.h"
#include "engine/IPRepair.h"
#include "engine/IPTransform.h"
#include "tests/dialogs/LiveDialogSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

namespace {

// One dialog: how it is made, its values set for a test, and the engine call a preview must equal.
struct TLiveCase {
    // Becomes the suffix of the test's name, so it must be unique and hold just letters, digits or
    // underscores.
    const char* Name;
    std::function<TLiveFilterForm*()> Make;
    std::function<void(TLiveFilterForm&)> Touch;
    // The target arrives as a copy of the source, not as an empty image.
    std::function<void(TQImage& target, const TQImage& source)> Expected;
    // When true, the expected image gets CalcMinMax after the engine call. The low and high pass
    // cases turn it off and compare the image as their filter left it.
    bool RoundsDataRange = true;
};

// The remembered values outlive the dialogs. Without this an OK in one test would shift the
// starting values that the expected calls of a later test count on.
void Reset() {
    TFormUMask::Remembered() = {};
    TFormDenoise::Remembered() = {};
    TFormHot::Remembered() = {};
    TFormLowPass::Remembered(false) = {};
    TFormLowPass::Remembered(true) = {};
    TFormDdp::Remembered() = {};
    TFormLarSek::Remembered() = {};
    TFormGradient::Remembered() = {};
}

std::vector<TLiveCase> Cases() {
    return {
        {"UnsharpMask", [] { return new TFormUMask(nullptr); },
         [](TLiveFilterForm& f) {
             f.Parameter(0).Edit->SetValue(2.5);
             static_cast<TFormUMask&>(f).CbAdaptive()->setChecked(true);
         },
         [](TQImage& t, const TQImage& s) { UnsharpMaskFilter(t, s, true, 2.5, 2.6); }},
        {"Denoise", [] { return new TFormDenoise(nullptr); },
         [](TLiveFilterForm& f) {
             f.Parameter(0).Edit->SetValue(3);
             static_cast<TFormDenoise&>(f).CbKernel()->setCurrentIndex(1);
         },
         [](TQImage& t, const TQImage& s) { DenoiseFilter(t, s, 2, 3, 0.8f); }},
        {"HotPixels", [] { return new TFormHot(nullptr); },
         [](TLiveFilterForm& f) {
             f.Parameter(0).Edit->SetValue(60);
             // The kind chosen here must lead to the adaptive median, with the 60 of the edit as
             // its argument.
             static_cast<TFormHot&>(f).ChooseKind(2);
         },
         [](TQImage& t, const TQImage& s) { MedianAdaptiveFilter(t, s, 60); }},
        {"LowPass", [] { return new TFormLowPass(nullptr, false); },
         [](TLiveFilterForm& f) {
             f.Parameter(0).Edit->SetValue(8);
             f.Parameter(1).Edit->SetValue(0);
         },
         [](TQImage& t, const TQImage& s) {
             TBWImage kernel;
             LowPassFilter(t, s, kernel, 8, 0, 0);
         },
         false},
        {"HighPass", [] { return new TFormLowPass(nullptr, true); },
         [](TLiveFilterForm& f) { f.Parameter(2).Edit->SetValue(40); },
         [](TQImage& t, const TQImage& s) {
             // The edit's 40 must reach the routine as 60, so the dialog converts this value
             // before the call. 20 and 0 are untouched starting values.
             TBWImage kernel;
             HighPassFilter(t, s, kernel, 20, 0, 60);
         },
         false},
        {"LarsonSekanina",
         [] { return new TFormLarSek(nullptr); },
         [](TLiveFilterForm& f) {
             // The centre comes from a point selected in the document, not from an edit, so the
             // dialog must already be bound when Touch runs.
             f.Document()->SelectPoint(16, 13);
             f.Parameter(1).Edit->SetValue(25);
         },
         [](TQImage& t, const TQImage& s) { LarSekFilter(t, s, 16, 13, 1, 25); }},
        {"Gradient", [] { return new TFormGradient(nullptr); },
         [](TLiveFilterForm& f) {
             // Radius 2 at 90 degrees gives the offsets 2 * cos 90 = 0 and 2 * sin 90 = 2 of the
             // expected call.
             f.Parameter(0).Edit->SetValue(2);
             f.Parameter(1).Edit->SetValue(90);
         },
         [](TQImage& t, const TQImage& s) { GradientFilter(t, s, 0, 2); }},
    };
}

// The test parameter is an index into Cases().
struct LiveDialogs : LiveDialogFixture, ::testing::TestWithParam<int> {
    LiveDialogs() { Reset(); }
    const TLiveCase& Case() const {
        // Built once and kept, so the returned reference stays valid between calls.
        static const std::vector<TLiveCase> cases = Cases();
        return cases[static_cast<size_t>(GetParam())];
    }
    // SaveUndo comes before the dialog is bound, because the preview is computed from the undo
    // copy. The tests don't delete the returned form: they end it with OK, Cancel or the closing
    // of the document.
    TLiveFilterForm* OpenCase(TVelmoDocument& document) {
        document.SaveUndo();
        TLiveFilterForm* form = Case().Make();
        form->SetDocument(document);
        form->show();
        return form;
    }
    std::unique_ptr<TQImage> Expected(const TQImage& original) const {
        auto source = Copy(original);
        auto target = Copy(original);
        Case().Expected(*target, *source);
        if (Case().RoundsDataRange) target->CalcMinMax();
        return target;
    }
};

} // namespace

TEST_P(LiveDialogs, PreviewEqualsTheRoutineOnTheUndoCopy) {
    TVelmoDocument& document = Textured();
    auto original = Copy(document.Image());
    TLiveFilterForm* form = OpenCase(document);
    Case().Touch(*form);
    form->ButPreviewClick();
    // The second preview must start from the undo copy again. If it started from the picture on
    // screen, the filter would be applied twice and the comparison below would fail.
    form->ButPreviewClick();
    EXPECT_TRUE(SameImage(document.Image(), *Expected(*original)));
    // Guards against a filter that changes nothing, which would make the equality above worthless.
    EXPECT_FALSE(SameImage(document.Image(), *original));
    form->ButCaClick();
    EXPECT_TRUE(SameImage(document.Image(), *original));
    // Cancel after a preview uses up the undo copy, leaving Id 0. Without a preview the copy stays
    // and keeps the document's Id, as the next test checks.
    EXPECT_EQ(UndoImage().Id(), 0);
}

TEST_P(LiveDialogs, CancelWithoutPreviewLeavesImageAndUndoCopy) {
    TVelmoDocument& document = Textured();
    auto original = Copy(document.Image());
    TLiveFilterForm* form = OpenCase(document);
    Case().Touch(*form);
    form->ButCaClick();
    EXPECT_TRUE(SameImage(document.Image(), *original));
    EXPECT_EQ(UndoImage().Id(), document.Image().Id());
}

TEST_P(LiveDialogs, OkComputesOnceRemembersAndClosingTheDocumentRestoresNothing) {
    TVelmoDocument& document = Textured();
    auto original = Copy(document.Image());
    TLiveFilterForm* form = OpenCase(document);
    Case().Touch(*form);
    form->ButOKClick();
    EXPECT_TRUE(document.IsModified());
    auto first = Copy(document.Image());
    Flush();
    // The next dialog starts from the values of that OK, and gives the same result untouched.
    original->CopyTo(document.Image());
    // Touch is left out on purpose: equal results then prove that the values came from the
    // previous OK.
    TLiveFilterForm* next = OpenCase(document);
    next->ButOKClick();
    Flush();
    EXPECT_TRUE(SameImage(document.Image(), *first));
    TLiveFilterForm* third = OpenCase(document);
    third->ButPreviewClick();
    auto shown = Copy(document.Image());
    // Unlike Cancel, closing the document hides the dialog but leaves the previewed picture in
    // place.
    document.NotifyClosing();
    EXPECT_FALSE(third->isVisible());
    EXPECT_TRUE(SameImage(document.Image(), *shown));
    Flush();
    // Compares with an empty value of the same type: no dialog may stay registered once its
    // document is gone.
    EXPECT_EQ(DocumentServices().BoundDialogs, decltype(DocumentServices().BoundDialogs){});
}

TEST_P(LiveDialogs, OkAndCancelKeepTheirPlacesWhenRealtimeShowsCompare) {
    TVelmoDocument& document = Textured();
    TLiveFilterForm* form = OpenCase(document);
    // Lets the layout settle, or the positions taken below would not be the final ones.
    QCoreApplication::processEvents();
    QWidget* ok = form->findChild<QWidget*>("ButOK");
    QWidget* cancel = form->findChild<QWidget*>("ButCa");
    ASSERT_TRUE(ok != nullptr && cancel != nullptr);
    const QPoint okAt = ok->mapTo(form, QPoint()), cancelAt = cancel->mapTo(form, QPoint());
    const QSize size = form->size();
    ASSERT_NE(form->ButRealtime(), nullptr);
    form->ButRealtimeClick();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Previewed(), true);
    // A dialog may have no compare button, as the DDP dialog shows, so a null pointer is no
    // failure here.
    if (form->ButCompare() != nullptr) { EXPECT_TRUE(form->ButCompare()->isVisibleTo(form)); }
    EXPECT_EQ(ok->mapTo(form, QPoint()), okAt);
    EXPECT_EQ(cancel->mapTo(form, QPoint()), cancelAt);
    EXPECT_EQ(form->size(), size);
    form->ButCaClick();
}

// The range is half open: indices 0 to 6 for the seven entries of Cases(). A new case needs a
// higher end, or it won't run.
INSTANTIATE_TEST_SUITE_P(EachDialog, LiveDialogs, ::testing::Range(0, 7),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(Cases()[static_cast<size_t>(info.param)].Name);
                         });

TEST(LiveFilterRules, Mappings) {
    // Positions count tenths of a percent and round to the nearest: 57.4 gives 57, 57.5 gives 58.
    EXPECT_EQ(PercentOfPosition(574), 57);
    EXPECT_EQ(PercentOfPosition(575), 58);
    EXPECT_EQ(PositionOfPercent(57), 570);
    // The values fit a square law, 10 * (position / 1000)^2: half way gives 10 * 0.25 = 2.5.
    EXPECT_EQ(DenoiseSigmaOfPosition(1000), 10);
    EXPECT_EQ(DenoiseSigmaOfPosition(500), 2.5);
    EXPECT_EQ(PositionOfDenoiseSigma(2.5), 500);
    EXPECT_DOUBLE_EQ(ExpValueOfPosition(1000, 400, 5), 400);
    EXPECT_EQ(PositionOfExpValue(ExpValueOfPosition(321, 400, 5), 400, 5), 321);
}

TEST(LiveFilterRules, DdpThresholdNeverPassesTheDataMaximum) {
    // The results fit these sums: default 200 + 3 * 800 = 2600, increment (5000 - 100) / 50 = 98.
    // The maximum 200 + 40 * 800 = 32200 is cut to 5000. In the narrow case the difference is 1,
    // giving 240 and 203 with no cut.
    const TDdpThresholdRange wide = DdpThresholdRange(100, 200, 1000, 5000);
    EXPECT_EQ(wide.Max, 5000);
    EXPECT_EQ(wide.Default, 2600);
    EXPECT_EQ(wide.Min, 100);
    EXPECT_EQ(wide.Increment, 98);
    const TDdpThresholdRange narrow = DdpThresholdRange(100, 200, 201, 65535);
    EXPECT_EQ(narrow.Max, 240);
    EXPECT_EQ(narrow.Default, 203);
}

TEST(LiveFilterRules, GradientPolarAndCartesianAgree) {
    double dx = 0, dy = 0, r = 0, a = 0;
    // Results are rounded to three decimals, so 2 * cos 30 is exactly 1.732. Angles run upwards
    // from 0, so straight down is 270 and not -90.
    GradientOffsets(2, 30, dx, dy);
    EXPECT_DOUBLE_EQ(dx, 1.732);
    EXPECT_DOUBLE_EQ(dy, 1);
    GradientPolar(-1, 1, r, a);
    EXPECT_DOUBLE_EQ(r, 1.414);
    EXPECT_DOUBLE_EQ(a, 135);
    GradientPolar(0, -2, r, a);
    EXPECT_DOUBLE_EQ(a, 270);
}

// Has no Reset of its own, so tests that depend on remembered values clear them first.
struct DdpDialog : LiveDialogFixture, ::testing::Test {};

TEST_F(DdpDialog, ThresholdSliderStopsAtTheImageMaximum) {
    TVelmoDocument& document = Textured();
    document.SaveUndo();
    auto* form = new TFormDdp(nullptr);
    form->SetDocument(document);
    EXPECT_LE(form->Parameter(0).Slider->MaxValue(), document.Image().Maximum);
    EXPECT_EQ(form->ButCompare(), nullptr);
    form->ButCaClick();
}

TEST_F(DdpDialog, PreviewEqualsTheRoutine) {
    TVelmoDocument& document = Textured();
    auto original = Copy(document.Image());
    document.SaveUndo();
    auto* form = new TFormDdp(nullptr);
    form->SetDocument(document);
    // Read from the dialog because it depends on the image. The 3.5 and 60 of the call below are
    // untouched starting values.
    const double threshold = form->Parameter(0).Edit->GetValue();
    form->ButPreviewClick();
    auto source = Copy(*original);
    auto expected = Copy(*original);
    DDPFilterAndCalcStats(*expected, *source, static_cast<float>(threshold), 3.5f, 60);
    EXPECT_TRUE(SameImage(document.Image(), *expected));
    form->ButCaClick();
    EXPECT_TRUE(SameImage(document.Image(), *original));
}

TEST_F(DdpDialog, LowAndHighPassKeepSeparateValues) {
    TFormLowPass::Remembered(false) = {};
    TFormLowPass::Remembered(true) = {};
    TVelmoDocument& document = Textured();
    document.SaveUndo();
    auto* low = new TFormLowPass(nullptr, false);
    low->SetDocument(document);
    low->Parameter(0).Edit->SetValue(7);
    low->ButOKClick();
    Flush();
    auto* high = new TFormLowPass(nullptr, true);
    EXPECT_EQ(high->Parameter(0).Edit->GetValue(), 20);
    EXPECT_EQ(TFormLowPass::Remembered(false).Frequency, 7);
    // This dialog was never bound to a document or closed by a button, so the test deletes it
    // itself.
    delete high;
}

TEST_F(DdpDialog, GradientOffsetsFollowRadiusAndAngleAndBack) {
    TFormGradient::Remembered() = {};
    TVelmoDocument& document = Textured();
    document.SaveUndo();
    auto* form = new TFormGradient(nullptr);
    form->SetDocument(document);
    form->show();
    form->Parameter(0).Edit->SetValue(2);
    form->Parameter(1).Edit->SetValue(30);
    EXPECT_DOUBLE_EQ(form->EdDeltaX()->GetValue(), 1.732);
    EXPECT_DOUBLE_EQ(form->EdDeltaY()->GetValue(), 1);
    form->activateWindow();
    QApplication::setActiveWindow(form);
    Type(form->EdDeltaX(), "0");
    // The typed 0 leaves the offsets (0, 1), which is radius 1 at 90 degrees.
    EXPECT_DOUBLE_EQ(form->Parameter(0).Edit->GetValue(), 1);
    EXPECT_DOUBLE_EQ(form->Parameter(1).Edit->GetValue(), 90);
    form->ButCaClick();
}
