/*
 * Drives the star compression and saturation dialogs on live documents and compares the previewed
 * pixels with the engine filter run directly on a copy. That copy has to be taken before the
 * dialog opens, because opening can already preview into the document's image. Both fixtures clear
 * the remembered values of their dialog, which are shared by successive dialogs and would
 * otherwise leak from one test into the next. The last test checks the sky band arithmetic without
 * any dialog.
 */
#include "core/ImaBW.h"
#include "dialogs/filters/LiveFilterRules.h"
#include "dialogs/filters/fCompress.h"
#include "dialogs/colour/fSaturation.h"
#include "engine/IPColor.h"
#include "engine/IPCosmetic.h"
#include "tests/dialogs/LiveDialogSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>

#include <cmath>

namespace {

struct CompressDialog : LiveDialogFixture, ::testing::Test {
    CompressDialog() { TFormCompress::Remembered() = {}; }

    // A textured image with one round star, listed.
    TVelmoDocument& StarDocument() {
        TVelmoDocument& document = Textured();
        for (int y = 14; y <= 26; ++y)
            for (int x = 24; x <= 36; ++x) {
                // The vertical distance counts half, which stretches the star along y. Its peak is
                // 3200 at (30, 20), and at x = 36 in the same row only about 7 above the base of
                // 200 is left.
                const double r2 = (x - 30) * (x - 30) + 0.5 * (y - 20) * (y - 20);
                document.Image().Plane1().SetPixel(x, y, static_cast<float>(200 + 3000 * std::exp(-r2 / 6)));
            }
        document.UpdateDataRangeRounded();
        // The listed position has to match the painted peak, since the filter is given this star
        // list along with the image.
        document.Stars().AddStar(30, 20, 200, 8, 12, 16);
        return document;
    }

    // Runs the filter from the untouched original, as a preview must. An angle of -1 stands for
    // the angle box being unchecked.
    static std::unique_ptr<TQImage> Expected(TVelmoDocument& document, const TQImage& original,
                                             float strength, float angle) {
        auto target = Copy(original);
        CompressStars(*target, original, document.Stars(), strength, angle);
        target->CalcMinMax();
        return target;
    }
};

} // namespace

TEST_F(CompressDialog, BindingPreviewsAtOnceAndCancelAlwaysRestores) {
    TVelmoDocument& document = StarDocument();
    auto original = Copy(document.Image());
    auto* form = Open<TFormCompress>(document);
    EXPECT_TRUE(form->ButCompare()->isVisibleTo(form));
    EXPECT_EQ(form->ButPreview(), nullptr);
    // With nothing remembered, the dialog starts at strength 100 with the angle off, and the first
    // preview appears without any input.
    EXPECT_TRUE(SameImage(document.Image(), *Expected(document, *original, 100, -1)));
    EXPECT_FALSE(SameImage(document.Image(), *original));
    form->ButCaClick();
    EXPECT_TRUE(SameImage(document.Image(), *original));
    EXPECT_EQ(UndoImage().Id(), 0);
}

TEST_F(CompressDialog, EveryChangePreviewsAndTheAngleCountsOnlyWhenEnabled) {
    TVelmoDocument& document = StarDocument();
    auto original = Copy(document.Image());
    auto* form = Open<TFormCompress>(document);
    Activate(form);
    Type(form->Parameter(1).Edit, "45");
    // The typed 45 has no effect yet: the expected image still uses -1.
    EXPECT_TRUE(SameImage(document.Image(), *Expected(document, *original, 100, -1)));
    form->CbEnable()->setChecked(true);
    EXPECT_TRUE(SameImage(document.Image(), *Expected(document, *original, 100, 45)));
    Drag(form->Parameter(0).Slider, 40);
    EXPECT_EQ(form->Parameter(0).Edit->AsInteger(), 40);
    // The preview restarts from the original each time. Compressing the earlier preview by 40
    // would stack two strengths and fail here.
    EXPECT_TRUE(SameImage(document.Image(), *Expected(document, *original, 40, 45)));
    form->ButCaClick();
}

TEST_F(CompressDialog, OkKeepsTheResultRemembersAndDropsTheStarsUnlessMarked) {
    for (bool mark : {false, true}) {
        // The previous pass ended with OK and stored its angle and boxes, so they are cleared
        // again for the second pass.
        TFormCompress::Remembered() = {};
        TVelmoDocument& document = StarDocument();
        auto original = Copy(document.Image());
        auto* form = Open<TFormCompress>(document);
        form->CbEnable()->setChecked(true);
        Type(form->Parameter(1).Edit, "90");
        form->CbMarkStars()->setChecked(mark);
        // Copied after the last change, so the comparison below proves that OK keeps exactly the
        // pixels already on screen.
        auto shown = Copy(document.Image());
        form->ButOKClick();
        Flush();
        EXPECT_TRUE(SameImage(document.Image(), *shown));
        EXPECT_TRUE(document.IsModified());
        // Without the mark box OK empties the star list; with it the single star stays.
        EXPECT_EQ(document.Stars().Count(), mark ? 1 : 0);
        const TCompressValues& kept = TFormCompress::Remembered();
        EXPECT_EQ(kept.Angle, 90);
        EXPECT_TRUE(kept.Enable);
        EXPECT_EQ(kept.MarkStars, mark);
    }
}

TEST_F(CompressDialog, StarMarksAreLeftOutOnlyWhileTheDialogSaysSo) {
    EXPECT_FALSE(CompressStarsHideMarks());
    TVelmoDocument& document = StarDocument();
    auto* form = Open<TFormCompress>(document);
    EXPECT_TRUE(CompressStarsHideMarks());
    form->CbMarkStars()->setChecked(true);
    EXPECT_FALSE(CompressStarsHideMarks());
    // Hidden, the dialog answers with the remembered choice.
    form->hide();
    // True although the box is checked: no OK has stored that check, so the remembered MarkStars
    // is still false.
    EXPECT_TRUE(CompressStarsHideMarks());
    form->show();
    auto shown = Copy(document.Image());
    // Closing the document hides the dialog without a restore, unlike Cancel: the previewed pixels
    // remain. The form pointer is not used after the Flush below.
    document.NotifyClosing();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(SameImage(document.Image(), *shown));
    Flush();
    EXPECT_FALSE(CompressStarsHideMarks());
}

namespace {

// Saturation counterpart of the fixture above. Its helpers rebuild the dialog's default sky band
// and its preview from the original image alone.
struct SaturationDialog : LiveDialogFixture, ::testing::Test {
    SaturationDialog() { TFormSaturation::Remembered() = {}; }

    // The band comes from the 10% and 60% percentiles of the first plane. The false asks for ends
    // rounded to whole numbers, as opposed to fractional data.
    static TSkyRange Band(const TQImage& image) {
        float p10 = 0, p60 = 0;
        GetPercentileRange(image.Plane1(), p10, p60, 0.10, 0.60);
        return SaturationSkyRange(p10, p60, false);
    }
    static std::unique_ptr<TQImage> Expected(const TQImage& original, double saturation, double hue, bool sky,
                                             double low, double high) {
        auto target = Copy(original);
        // The dialog works in degrees and percent, the filter in fractions: a hue of 90 becomes
        // 0.25 and a saturation of 40 becomes 0.4.
        HueSaturateFilter(*target, original, sky, static_cast<float>(hue / 360),
                          static_cast<float>(saturation / 100), static_cast<float>(low),
                          static_cast<float>(high));
        target->CalcMinMax();
        return target;
    }
};

} // namespace

TEST_F(SaturationDialog, EachChangePreviewsAtOnceAndCancelRestores) {
    TVelmoDocument& document = Textured(48, 40, true);
    auto original = Copy(document.Image());
    auto* form = Open<TFormSaturation>(document);
    EXPECT_EQ(form->ButPreview(), nullptr);
    EXPECT_FALSE(form->ButCompare()->isVisibleTo(form));
    // Zero hue and saturation leave the image as it was, so there is nothing to compare and the
    // button stays hidden until a value is typed.
    EXPECT_TRUE(SameImage(document.Image(), *original));
    const TSkyRange band = Band(*original);
    EXPECT_EQ(form->EdLow()->GetValue(), band.Low);
    EXPECT_EQ(form->EdHigh()->GetValue(), band.High);
    Type(form->Parameter(0).Edit, "40");
    Type(form->Parameter(1).Edit, "-30");
    EXPECT_TRUE(SameImage(document.Image(), *Expected(*original, 40, -30, false, band.Low, band.High)));
    EXPECT_TRUE(form->ButCompare()->isVisibleTo(form));
    form->ButCaClick();
    EXPECT_TRUE(SameImage(document.Image(), *original));
    EXPECT_EQ(UndoImage().Id(), 0);
}

TEST_F(SaturationDialog, RememberedValuesPreviewAtShowAndOkComputesNothingMore) {
    TSaturationValues& remembered = TFormSaturation::Remembered();
    remembered = {30, 20, false};
    TVelmoDocument& document = Textured(48, 40, true);
    auto original = Copy(document.Image());
    const TSkyRange band = Band(*original);
    auto* form = Open<TFormSaturation>(document);
    auto expected = Expected(*original, 30, 20, false, band.Low, band.High);
    EXPECT_TRUE(SameImage(document.Image(), *expected));
    Type(form->Parameter(0).Edit, "-50");
    // The reference aliases the store the dialog writes to. Emptying it now proves that OK fills
    // it, and that the hue of 20 lives on in the form.
    remembered = {};
    form->ButOKClick();
    EXPECT_TRUE(SameImage(document.Image(), *Expected(*original, -50, 20, false, band.Low, band.High)));
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(remembered.Saturation, -50);
    EXPECT_EQ(remembered.Hue, 20);
}

TEST_F(SaturationDialog, TheSkyBandMovesWithItsSliderAndPreviewsOnlyWhileProtected) {
    TVelmoDocument& document = Textured(48, 40, true);
    auto original = Copy(document.Image());
    const TSkyRange band = Band(*original);
    // With an empty span the slider would shift the ends by nothing, and the checks below would
    // pass without proving anything.
    ASSERT_GT(band.Span, 0);
    auto* form = Open<TFormSaturation>(document);
    Activate(form);
    EXPECT_FALSE(form->RangeGroup()->isVisibleTo(form));
    form->ButSkyClick();
    Drag(form->TbRange(), 50);
    EXPECT_EQ(form->EdLow()->GetValue(), ShiftedSkyEnd(band.Low, 50, band.Span, false));
    EXPECT_EQ(form->EdHigh()->GetValue(), ShiftedSkyEnd(band.High, 50, band.Span, false));
    // While protection is off the band plays no part in the filter, so moving it must not touch
    // the image.
    EXPECT_TRUE(SameImage(document.Image(), *original));
    form->CbSky()->setFocus();
    form->CbSky()->click();
    const double low = form->EdLow()->GetValue(), high = form->EdHigh()->GetValue();
    EXPECT_TRUE(SameImage(document.Image(), *Expected(*original, 0, 0, true, low, high)));
    // A typed end replaces the one the slider offsets.
    Type(form->Parameter(0).Edit, "60");
    Type(form->EdLow(), "150");
    EXPECT_TRUE(SameImage(document.Image(), *Expected(*original, 60, 0, true, 150, high)));
    Drag(form->TbRange(), 0);
    // The typed 150 became the base itself, although the slider stood at 50 at the time. Back at 0
    // the low end is therefore 150, while the high end returns to its own base.
    EXPECT_EQ(form->EdLow()->GetValue(), 150);
    EXPECT_EQ(form->EdHigh()->GetValue(), band.High);
    form->ButCaClick();
    Flush();
    // Opened again with the box checked (after an OK), the band's group shows.
    TFormSaturation::Remembered().ProtectSky = true;
    auto* again = Open<TFormSaturation>(document);
    EXPECT_TRUE(again->RangeGroup()->isVisibleTo(again));
    again->ButSkyClick();
    EXPECT_FALSE(again->RangeGroup()->isVisibleTo(again));
    again->ButCaClick();
}

TEST(LiveFilterRules, SaturationSkyBand) {
    // The low end lies two thirds of the way from the first value to the second, and the high end
    // 1.5 spans above it. Only the results are rounded, not the values in between.
    const TSkyRange whole = SaturationSkyRange(100, 161, false);
    EXPECT_EQ(whole.Span, 61);
    EXPECT_EQ(whole.Low, 141);  // (2 * 161 + 100) / 3 = 140.67
    EXPECT_EQ(whole.High, 232); // 140.67 + 91.5
    const TSkyRange fractional = SaturationSkyRange(0.1, 0.4, true);
    EXPECT_NEAR(fractional.Low, 0.3, 1e-12);
    EXPECT_NEAR(fractional.High, 0.75, 1e-12);
    // The slider moves an end by a percentage of the span: 141 - 61 = 80.
    EXPECT_EQ(ShiftedSkyEnd(141, -100, 61, false), 80);
    EXPECT_EQ(ShiftedSkyEnd(141, 25, 61, false), 156); // 156.25
    EXPECT_NEAR(ShiftedSkyEnd(0.3, 50, 0.3, true), 0.45, 1e-12);
}
