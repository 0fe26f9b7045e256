/*
 * Checks the colour balance arithmetic and the histogram helpers on plain numbers, then drives a
 * live TFormBalance on a textured colour document. The live tests share one path: Colour() builds
 * a document shown from 100 to 300, Run() queues a lambda and opens the modal dialog, and the
 * lambda moves tracks, looks at the planes and closes the form. Indexes 0, 1 and 2 of the tracks
 * and edits stand for red, Plane1 and blue. Pixels are compared with a copy of the image, which
 * has to be taken before Run().
 */
#include "dialogs/colour/BalanceRules.h"
#include "core/LibNumeric.h"
#include "dialogs/colour/ColourPanelBox.h"
#include "dialogs/colour/fBalance.h"
#include "tests/dialogs/LiveDialogSupport.h"

#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

double TanDegrees(double degrees) { return std::tan(degrees * kDegree); }

// Googletest builds a new fixture for every test, so values confirmed in one test cannot reach the
// next. Within a test the form outlives a single Run(), which lets a second show find what the
// first one confirmed.
struct ColourBalance : LiveDialogFixture, ::testing::Test {
    // A colour document shown between the levels 100 and 300.
    TVelmoDocument& Colour() {
        TVelmoDocument& document = Textured(48, 40, true);
        document.SetVisualization(0, 100, 300);
        return document;
    }
    // Shows the dialog modally on the document; inside runs in its loop and closes it.
    bool Run(TVelmoDocument& document, const std::function<void()>& inside) {
        // The show call blocks in its own event loop, so the lambda must be queued first; the
        // timer fires once that loop runs. The lambda has to end with reject() or ButOKClick(), as
        // nothing else here closes the dialog.
        QTimer::singleShot(0, &form, inside);
        return form.ShowColorBalance(document, nullptr);
    }
    // As the user types: the edit has the focus and tells of the edit.
    static void TypeText(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->setText(text);
        // QLineEdit emits textEdited for user input but not for setText(), so the signal is sent
        // by hand.
        emit edit->textEdited(text);
    }
    static float Pixel(const TBWImage& plane, int x, int y) { return plane.GetPixel(x, y); }
    TFormBalance form;
};

} // namespace

// One percent is five track steps around the centre 500: 640 gives (640 - 500) / 5 = +28, and "7"
// gives 500 + 7 * 5 = 535. Numbers beyond the scale are clamped, so "+900" lands on 1000.
TEST(BalanceRules, EditTextsAndTypedTextsMapOntoTheTracks) {
    EXPECT_EQ(BalanceEditText(500), "+0");
    EXPECT_EQ(BalanceEditText(1000), "+100");
    EXPECT_EQ(BalanceEditText(0), "-100");
    EXPECT_EQ(BalanceEditText(640), "+28");
    const struct {
        const char* text;
        bool taken;
        int track;
    } cases[] = {{"+20", true, 600}, {"-100", true, 0}, {"7", true, 535}, {"+900", true, 1000},
                 {"", false, -1},    {"1.5", false, -1}, {"abc", false, -1}, {"12x", false, -1}};
    for (const auto& c : cases) {
        // The -1 shows that a refused text leaves the caller's track untouched.
        int track = -1;
        EXPECT_EQ(BalanceTrackOfText(c.text, track), c.taken) << c.text;
        EXPECT_EQ(track, c.track) << c.text;
    }
}

// The gain is the tangent of an angle: 1 degree at track 0, 45 degrees at 500 and 89 degrees at
// 1000. The centre must give exactly 1.0, or an untouched contrast track would alter pixels.
TEST(BalanceRules, GainRunsFromTanOneDegreeOverOneToTanEightyNine) {
    EXPECT_NEAR(BalanceGain(1000), 57.29, 0.01);
    EXPECT_NEAR(BalanceGain(1000), TanDegrees(89), 1e-9);
    EXPECT_NEAR(BalanceGain(0), 0.017455, 1e-6);
    EXPECT_EQ(BalanceGain(500), 1.0);
    EXPECT_GT(BalanceGain(600), 1.0);
    EXPECT_LT(BalanceGain(400), 1.0);
}

TEST(BalanceRules, BrightnessOffsetsByUpToTheDisplayRange) {
    EXPECT_DOUBLE_EQ(BalanceOffset(0, 100, 1100), -1000);
    EXPECT_DOUBLE_EQ(BalanceOffset(1000, 100, 1100), 1000);
    EXPECT_DOUBLE_EQ(BalanceOffset(500, 100, 1100), 0);
    // With t = (750 - 500) / 500 = 0.5 the share of the range is (t + t^3) / 2 = 0.3125, so the
    // offset is 312.5. The cubic part makes the track gentler near its centre while its ends still
    // reach the full range.
    EXPECT_DOUBLE_EQ(BalanceOffset(750, 100, 1100), 1000 * (0.5 + 0.125) / 2);
}

// These tracks run from 0 down to -900, and a more negative value means a higher level. For the
// levels 100 and 1100 the scale covers -1900 to 3100, so the middle, -450, gives 600.
TEST(BalanceRules, DisplayTrackDefaultsGiveBackTheStartingLevels) {
    EXPECT_NEAR(DisplayTrackLevel(kVisuMinDefault, 100, 1100), 100, 1e-9);
    EXPECT_NEAR(DisplayTrackLevel(kVisuMaxDefault, 100, 1100), 1100, 1e-9);
    // The ends reach twice the range beyond the levels.
    EXPECT_NEAR(DisplayTrackLevel(0, 100, 1100), 100 - 2000, 1e-9);
    EXPECT_NEAR(DisplayTrackLevel(-900, 100, 1100), 1100 + 2000, 1e-9);
    EXPECT_NEAR(DisplayTrackLevel(-450, 100, 1100), 600, 1e-9);
}

// Because levels rise as tracks fall, the maximum's track must not lie above the minimum's. The
// flag names the track that was moved: true for the maximum, false for the minimum, and the other
// one follows when they cross.
TEST(BalanceRules, DisplayTracksCoupleOnlyWhenMovedByHand) {
    int maxTrack = -200, minTrack = -300;
    CoupleDisplayTracks(true, maxTrack, minTrack);
    EXPECT_EQ(minTrack, -200);
    maxTrack = -600;
    minTrack = -700;
    CoupleDisplayTracks(false, maxTrack, minTrack);
    EXPECT_EQ(maxTrack, -700);
    maxTrack = -600;
    minTrack = -300;
    // A notch is 10 steps, or 2 with the fine flag. A positive turn lowers the maximum's track but
    // raises the minimum's, so on either track it widens the displayed range.
    WheelDisplayTracks(1, false, false, maxTrack, minTrack);
    EXPECT_EQ(maxTrack, -610);
    WheelDisplayTracks(-2, false, true, maxTrack, minTrack);
    EXPECT_EQ(maxTrack, -606);
    WheelDisplayTracks(1, true, false, maxTrack, minTrack);
    EXPECT_EQ(minTrack, -290);
    // 200 notches would lead to -290 + 2000; the track stops at its end, 0.
    WheelDisplayTracks(200, true, false, maxTrack, minTrack);
    EXPECT_EQ(minTrack, 0);
}

// The arguments 2, 100 and 5 are gain, pivot and offset. Results are computed from the backup
// instead of the plane, so repeated changes in the dialog do not add up.
TEST(BalanceRules, ApplyingAChannelKeepsPixelsOutsideTheSelection) {
    TQMask mask;
    mask.SetSize(6, 4);
    mask.Allocate();
    TBWImage plane, backup;
    plane.SetSize(6, 4);
    backup.SetSize(6, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) backup.SetPixel(x, y, 100.0f + 10 * x + y);
    for (int x = 0; x < 3; ++x) mask.SetValue(x, 1, 65535);
    plane.SetMask(&mask);
    const auto expectChanged = [&](const TBWImage& before) {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                const float v = before.GetPixel(x, y);
                // At (2, 1) the backup holds 121, which becomes (121 - 100) * 2 + 100 + 5 = 147.
                // The plane was not filled before the first call, so matching values outside the
                // mask show that those pixels are written from the backup too.
                const float expected = y == 1 && x < 3 ? (v - 100) * 2 + 105 : v;
                EXPECT_EQ(plane.GetPixel(x, y), expected) << x << " " << y;
            }
    };
    ApplyBalanceChannel(plane, backup, false, 2, 100, 5);
    expectChanged(backup);
    // The first change fills the backup from the plane in the same pass.
    TBWImage original, empty;
    original.SetSize(6, 4);
    empty.SetSize(6, 4);
    // An independent copy is needed here, since the call below overwrites the plane and fills the
    // empty backup.
    backup.CopyDataTo(original);
    backup.CopyDataTo(plane);
    ApplyBalanceChannel(plane, empty, true, 2, 100, 5);
    expectChanged(original);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(empty.GetPixel(x, y), original.GetPixel(x, y));
}

// The distance between the levels takes six eighths of the window: 600 / 6 = 100 is added on each
// side, which gives 0 to 800.
TEST(ColourHistogram, WindowPutsTheLevelsAtAnEighthFromEachEnd) {
    const THistoWindow window = WindowAroundLevels(100, 700);
    EXPECT_DOUBLE_EQ(window.Start, 0);
    EXPECT_DOUBLE_EQ(window.Range, 800);
    // Equal levels count as a distance of 1, which keeps the range above zero for later divisions.
    const THistoWindow flat = WindowAroundLevels(50, 50);
    EXPECT_DOUBLE_EQ(flat.Range, 8.0 / 6);
}

TEST(ColourHistogram, ScaleTicksStepByNiceValuesAndThinLongLabels) {
    // Step 200 (log10 of 1000/3 has fraction 0.52); 0 lies on the left edge and is left out.
    const std::vector<TScaleTick> ticks = ScaleTicks({0, 1000}, 301, 3);
    ASSERT_EQ(ticks.size(), 5u);
    // The 300 steps between the first and last column cover the range 1000, so 200 lies at 200 /
    // 1000 * 300 = 60.
    EXPECT_EQ(ticks[0].X, 60);
    EXPECT_EQ(ticks[0].Label, "200");
    EXPECT_EQ(ticks[3].Label, "800");
    EXPECT_EQ(ticks[4].X, 300);
    // Of the labels of 4 characters only every other one is written, counted from 0.
    EXPECT_EQ(ticks[4].Label, "");
    // Thousands are divided away: 1020 is "1.02".
    const std::vector<TScaleTick> fine = ScaleTicks({1000, 60}, 301, 3);
    // Ticks run from 1010 to 1060 in steps of 10. Which labels are written depends on the multiple
    // of the step, not on the place in the list: 1020 is the 102nd multiple and gets one, 1010 is
    // the 101st and stays blank.
    ASSERT_EQ(fine.size(), 6u);
    EXPECT_EQ(fine[0].Label, "");
    EXPECT_EQ(fine[1].Label, "1.02");
    EXPECT_EQ(fine[4].Label, "");
    EXPECT_EQ(fine[5].Label, "1.06");
    EXPECT_EQ(ScaleLabel(0), "0");
    // Division by 1000 goes on only while the value is above 1000: 2500000 passes through 2500 to
    // 2.5, while 1000000 stops at 1000.
    EXPECT_EQ(ScaleLabel(2500000), "2.5");
    EXPECT_EQ(ScaleLabel(1000000), "1000");
    // A narrow window far up the scale still has only its own few ticks.
    EXPECT_EQ(ScaleTicks({1e12, 64}, 301, 3).size(), 6u);
}

TEST(ColourHistogram, DragPansOrZoomsOnceItsDirectionIsClear) {
    THistoDrag drag;
    THistoWindow window{1000, 800};
    drag.Press(50, 50, window);
    // Two pixels across and one down are too little to tell a direction, so the window stays put
    // and Move() returns false.
    EXPECT_FALSE(drag.Move(52, 51, 200, 100, window));
    EXPECT_TRUE(drag.Move(90, 52, 200, 100, window));
    EXPECT_DOUBLE_EQ(window.Start, 1000 - 40.0 / 200 * 800);
    EXPECT_DOUBLE_EQ(window.Range, 800);
    // Decided: a vertical movement now pans back rather than zooming.
    EXPECT_TRUE(drag.Move(50, 90, 200, 100, window));
    EXPECT_DOUBLE_EQ(window.Start, 1000);

    window = {1000, 800};
    drag.Press(50, 50, window);
    EXPECT_TRUE(drag.Move(50, 75, 200, 100, window));
    // Moving by a quarter of the height, 25 of 100 pixels, multiplies the range by e.
    EXPECT_DOUBLE_EQ(window.Range, 800 * std::exp(1.0));
    // The value an eighth into the window, 1000 + 800 / 8 = 1100, keeps its place while zooming.
    // That is where the low level sits in a fresh window.
    EXPECT_DOUBLE_EQ(window.Start, 1000 + 100 - window.Range / 8);
    EXPECT_TRUE(drag.Move(50, 50 + 10000, 200, 100, window));
    // However far the mouse goes, the range stays between 64 and 3e14.
    EXPECT_DOUBLE_EQ(window.Range, 3e14);
    EXPECT_TRUE(drag.Move(50, 50 - 10000, 200, 100, window));
    EXPECT_DOUBLE_EQ(window.Range, 64);
}

// The pivot is the document's low level, 100, so a pixel at 100 keeps its value at either extreme.
TEST_F(ColourBalance, ContrastExtremesScaleTheDistanceFromTheLowLevel) {
    TVelmoDocument& document = Colour();
    auto original = Copy(document.Image());
    for (const auto& [track, gain] : {std::pair{1000, TanDegrees(89)}, std::pair{0, TanDegrees(1)}}) {
        Run(document, [&, track = track] {
            Drag(form.ContrastTrack(0), track);
            EXPECT_EQ(form.ContrastEdit(0)->text(), track == 1000 ? "+100" : "-100");
            for (int x : {0, 5, 30})
                EXPECT_FLOAT_EQ(Pixel(document.Image().RedPlane(), x, 4),
                                static_cast<float>((Pixel(original->RedPlane(), x, 4) - 100) * gain + 100));
            EXPECT_EQ(Pixel(document.Image().Plane1(), 5, 4), Pixel(original->Plane1(), 5, 4));
            // Cancelling restores the pixels, so the second pass starts from the same image as the
            // first.
            form.reject();
        });
    }
}

// Track 0 subtracts the whole displayed range, 300 - 100 = 200.
TEST_F(ColourBalance, BrightnessDownOnBlueSubtractsTheDisplayRange) {
    TVelmoDocument& document = Colour();
    auto original = Copy(document.Image());
    Run(document, [&] {
        Drag(form.BrightnessTrack(2), 0);
        for (int x : {0, 5, 47}) EXPECT_EQ(Pixel(document.Image().BluePlane(), x, 4), Pixel(original->BluePlane(), x, 4) - 200);
        form.reject();
    });
}

TEST_F(ColourBalance, CancelAfterSeveralChangesLeavesEveryPlaneAndTheDisplayAsTheyWere) {
    TVelmoDocument& document = Colour();
    auto original = Copy(document.Image());
    const bool confirmed = Run(document, [&] {
        Drag(form.ContrastTrack(0), 730);
        Drag(form.BrightnessTrack(1), 120);
        TypeText(form.ContrastEdit(2), "-37");
        Drag(form.ContrastTrack(0), 910);
        Drag(form.TBVisuMax(), -750);
        form.ResetPicture(3)->click();
        // A change after the reset click makes sure that the image differs from the original when
        // the dialog is cancelled.
        Drag(form.BrightnessTrack(0), 880);
        EXPECT_FALSE(SameImage(document.Image(), *original));
        form.reject();
    });
    EXPECT_FALSE(confirmed);
    EXPECT_TRUE(SameImage(document.Image(), *original));
    EXPECT_EQ(document.VisualLow(), 100);
    EXPECT_EQ(document.VisualHigh(), 300);
}

TEST_F(ColourBalance, TypedEditMovesItsTrackAndApplies) {
    TVelmoDocument& document = Colour();
    auto original = Copy(document.Image());
    Run(document, [&] {
        TypeText(form.BrightnessEdit(1), "+20");
        EXPECT_EQ(form.BrightnessTrack(1)->Value(), 600);
        // Here t is 0.2 and the range 200, so the offset is 200 * (0.2 + 0.008) / 2 = 20.8.
        const double offset = BalanceOffset(600, 100, 300);
        EXPECT_FLOAT_EQ(Pixel(document.Image().Plane1(), 3, 3), static_cast<float>(Pixel(original->Plane1(), 3, 3) + offset));
        // Text that is no number must leave the track where the last valid entry put it.
        TypeText(form.BrightnessEdit(1), "x");
        EXPECT_EQ(form.BrightnessTrack(1)->Value(), 600);
        form.reject();
    });
}

TEST_F(ColourBalance, WithASelectionPixelsOutsideKeepTheirValues) {
    TVelmoDocument& document = Colour();
    TQMask& mask = document.Image().GetMask();
    mask.Allocate();
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 30; ++x) mask.SetValue(x, y, 65535);
    auto original = Copy(document.Image());
    Run(document, [&] {
        Drag(form.ContrastTrack(1), 800);
        Drag(form.BrightnessTrack(1), 300);
        form.reject();
    });
    // Cancel restores; now look at the change itself with OK.
    Run(document, [&] {
        Drag(form.ContrastTrack(1), 800);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x) {
                const bool inside = x >= 10 && x < 30 && y >= 10 && y < 20;
                const float before = Pixel(original->Plane1(), x, y);
                // Contrast leaves a pixel at the pivot 100 unchanged, so this check needs a
                // texture without that value inside the selection.
                if (inside) EXPECT_NE(Pixel(document.Image().Plane1(), x, y), before) << x << " " << y;
                else EXPECT_EQ(Pixel(document.Image().Plane1(), x, y), before) << x << " " << y;
            }
        form.ButOKClick();
    });
}

TEST_F(ColourBalance, OkKeepsTheChangeWithTheImageBeforeTheDialogAsUndo) {
    TVelmoDocument& document = Colour();
    auto original = Copy(document.Image());
    // isVisibleTo() is asked because the form itself is hidden between shows, when isVisible()
    // would be false for any child.
    EXPECT_FALSE(form.ButPrevious()->isVisibleTo(&form));
    const bool confirmed = Run(document, [&] {
        Drag(form.ContrastTrack(0), 700);
        Drag(form.BrightnessTrack(2), 420);
        form.ButOKClick();
    });
    EXPECT_TRUE(confirmed);
    EXPECT_FALSE(SameImage(document.Image(), *original));
    EXPECT_EQ(UndoImage().Id(), document.Image().Id());
    EXPECT_TRUE(SameImage(UndoImage(), *original));
    EXPECT_TRUE(form.ButPrevious()->isVisibleTo(&form));
    // The next show starts neutral; "Previous values" brings back the confirmed tracks.
    auto changed = Copy(document.Image());
    Run(document, [&] {
        EXPECT_EQ(form.ContrastTrack(0)->Value(), 500);
        form.ButPreviousClick();
        EXPECT_EQ(form.ContrastTrack(0)->Value(), 700);
        // The confirmed track 420 reads as (420 - 500) / 5 = -16.
        EXPECT_EQ(form.BrightnessEdit(2)->text(), "-16");
        form.reject();
    });
    EXPECT_TRUE(SameImage(document.Image(), *changed));
}

TEST_F(ColourBalance, DisplayTracksSetTheLevelsAndPushEachOther) {
    TVelmoDocument& document = Colour();
    Run(document, [&] {
        // The maximum moves below the minimum's level here, so the minimum has to follow and both
        // levels become equal.
        Drag(form.TBVisuMax(), -200);
        EXPECT_EQ(form.TBVisuMin()->Value(), -200);
        EXPECT_EQ(document.VisualLow(), document.VisualHigh());
        Drag(form.TBVisuMin(), -300);
        EXPECT_EQ(form.TBVisuMax()->Value(), -300);
        form.ButResetClick();
        EXPECT_EQ(form.TBVisuMax()->Value(), kVisuMaxDefault);
        EXPECT_EQ(form.TBVisuMin()->Value(), kVisuMinDefault);
        EXPECT_EQ(document.VisualLow(), 100);
        EXPECT_EQ(document.VisualHigh(), 300);
        form.reject();
    });
}

TEST_F(ColourBalance, PanelShowsTheHistogramsAndPansWithTheMouse) {
    TVelmoDocument& document = Colour();
    Run(document, [&] {
        const TBitmap& picture = form.HistogramPicture();
        ASSERT_EQ(picture.Width(), form.PBHisto()->width());
        // The window about the levels 100..300.
        EXPECT_DOUBLE_EQ(form.HistogramWindow().Start, 100 - 200.0 / 6);
        // Top band grey 104, left edge black.
        EXPECT_EQ(picture.GetPixel(3, picture.Height() - 2) & 0xFFFFFF, 0x686868u);
        EXPECT_EQ(picture.GetPixel(0, picture.Height() / 2) & 0xFFFFFF, 0u);
        const double start = form.HistogramWindow().Start;
        QWidget* box = form.PBHisto();
        QTest::mousePress(box, Qt::LeftButton, {}, {100, 60});
        QTest::mouseMove(box, {160, 61});
        QTest::mouseRelease(box, Qt::LeftButton, {}, {160, 61});
        // Dragging 60 pixels right with hardly any vertical movement counts as a pan, and the
        // content follows the mouse, so the window starts at a lower value.
        EXPECT_LT(form.HistogramWindow().Start, start);
        form.reject();
    });
}

TEST_F(ColourBalance, KeypadPlusAndMinusZoomTheImageWindowUnlessAnEditHasTheFocus) {
    TVelmoDocument& document = Colour();
    Run(document, [&] {
        const int zoom = document.GetZoom();
        form.ContrastTrack(0)->setFocus();
        QTest::keyClick(&form, Qt::Key_Plus, Qt::KeypadModifier);
        EXPECT_GT(document.GetZoom(), zoom);
        QTest::keyClick(&form, Qt::Key_Minus, Qt::KeypadModifier);
        EXPECT_EQ(document.GetZoom(), zoom);
        form.ContrastEdit(0)->setFocus();
        // The key goes to the form as before; only the focus has changed, and it alone keeps the
        // zoom as it is, so that a plus can be typed into an edit.
        QTest::keyClick(&form, Qt::Key_Plus, Qt::KeypadModifier);
        EXPECT_EQ(document.GetZoom(), zoom);
        form.reject();
    });
}
