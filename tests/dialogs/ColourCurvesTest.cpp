/*
 * Checks the layout, track and drawing rules of the colour curves dialog on plain values, then
 * drives a live TFormCurves on a textured document. Unlike a change of pixels, the dialog's work
 * shows in the document's view bitmap, while its result is a histogram with levels and curve per
 * channel, read from the form after OK. Colour() therefore renders the view bitmap first, Run()
 * queues a lambda and opens the modal dialog, and the lambda acts, compares bitmaps with a normal
 * rendering and closes the form.
 */
#include "dialogs/colour/ColourPanelBox.h"
#include "dialogs/colour/CurvesRules.h"
#include "dialogs/colour/fCurves.h"
#include "tests/dialogs/LiveDialogSupport.h"
#include "views/FormHistoRules.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

struct ColourCurves : LiveDialogFixture, ::testing::Test {
    // A colour document shown between 100 and 300, its window's bitmap rendered as usual.
    TVelmoDocument& Colour() {
        TVelmoDocument& document = Textured(48, 40, true);
        document.SetVisualization(0, 100, 300);
        // The levels are set before rendering because the bitmap depends on them; it is the state
        // that the preview with default tracks must reproduce.
        document.ViewBitmap()->SetSize(48, 40, TPixelFormat::pf32bit);
        document.Image().RenderToBitmap(*document.ViewBitmap());
        return document;
    }
    bool Run(TVelmoDocument& document, const std::function<void()>& inside) {
        // Queued before the blocking show call and run by the dialog's own loop. The lambda must
        // close the form, or the show call does not return.
        QTimer::singleShot(0, &form, inside);
        return form.ShowColorCurves(document, nullptr);
    }
    static TBitmap Normal(const TQImage& image) {
        TBitmap bitmap(image.GetWidth(), image.GetHeight(), TPixelFormat::pf32bit);
        image.RenderToBitmap(bitmap);
        return bitmap;
    }
    static bool SameBitmap(const TBitmap& a, const TBitmap& b) {
        // Sizes are compared first so that the loops stay inside both bitmaps. The top byte of a
        // pixel carries no colour and is masked out.
        if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
                if ((a.GetPixel(x, y) & 0xFFFFFF) != (b.GetPixel(x, y) & 0xFFFFFF)) return false;
        return true;
    }
    // The position is in the panel's own coordinates, the same ones in which the layout gives its
    // add and remove spots.
    void Press(TCurveChannel channel, TPointI at) {
        QTest::mouseClick(form.Panel(channel), Qt::LeftButton, {}, {at.x, at.y});
    }
    TFormCurves form;
};

} // namespace

// The width adds up as 9 + 186 + 12 + 186 + 12 + 186 + 9 = 600. The two spots lie near the right
// edge, one above and one below the panel's middle row, 159 / 2 = 79.
TEST(CurvesRules, LayoutSharesTheAreaBetweenThreePanels) {
    const TCurvesLayout layout = LayoutCurvePanels(600, 200);
    EXPECT_EQ(layout.PanelWidth, 186);
    EXPECT_EQ(layout.PanelHeight, 159);
    EXPECT_EQ(layout.PanelX, (std::array<int, 3>{9, 207, 405}));
    EXPECT_EQ(layout.AddSpot.x, 186 - kSpotGlyphWidth / 2 - 4);
    EXPECT_EQ(layout.AddSpot.y, 79 - kSpotGlyphWidth + 2);
    EXPECT_EQ(layout.RemoveSpot.y, kSpotGlyphWidth + 79 - 4);
}

TEST(CurvesRules, TracksPushEachOtherAndSetTheirLevels) {
    THistogram h(TCurveChannel::Red);
    // With a window from 0 to 1000 a track value and its level are the same number, which keeps
    // the table readable.
    h.Window = {0, 1000};
    const struct {
        bool lowMoved;
        int low, high;
        int lowAfter, highAfter;
        float levelLow, levelHigh;
    } cases[] = {
        {true, 900, 875, 900, 900, 900, 900},  // the low track pushes the high one
        {false, 125, 100, 100, 100, 100, 100}, // the high track pulls the low one
        {true, 300, 875, 300, 875, 300, -1},   // only the moved track's level
        {false, 125, 600, 125, 600, -1, 600},
    };
    for (const auto& c : cases) {
        // The -1 marks a level that was not written, so the table can tell whether one or both
        // levels were set.
        h.Low = h.High = -1;
        int low = c.low, high = c.high;
        MoveCurveTrack(c.lowMoved, low, high, h);
        EXPECT_EQ(low, c.lowAfter);
        EXPECT_EQ(high, c.highAfter);
        EXPECT_EQ(h.Low, c.levelLow);
        EXPECT_EQ(h.High, c.levelHigh);
    }
    int low = 500, high = 510;
    // The wheel moves a track by 20 per notch, or 5 with the fine flag, and stops at the other
    // track instead of pushing it: 510 - 20 would be 490, but the high track halts at 500.
    EXPECT_TRUE(WheelCurveTrack(-1, false, false, low, high));
    EXPECT_EQ(high, 500);
    // Both tracks stand at 500, so the low one cannot rise, and false reports that nothing moved.
    EXPECT_FALSE(WheelCurveTrack(1, true, true, high, high));
    low = 400;
    EXPECT_TRUE(WheelCurveTrack(1, true, true, low, high));
    EXPECT_EQ(low, 405);
    EXPECT_TRUE(WheelCurveTrack(9, false, false, low, high));
    EXPECT_EQ(high, 680);
}

TEST(CurvesRules, CurveSpansTheLevelsAndPlacesAHandlePerPoint) {
    // Two of the 202 columns are border, which leaves 200 for a range of 800. Level 100 falls on
    // column 100 * 200 / 800 = 25, and the 500 up to level 600 take 125 columns.
    EXPECT_EQ(CurveSpan(202, 100, 600, {0, 800}).First, 25);
    EXPECT_EQ(CurveSpan(202, 100, 600, {0, 800}).Count, 125);
    // Equal levels still get one column, so the span is never empty.
    EXPECT_EQ(CurveSpan(202, 100, 100, {0, 800}).Count, 1);
    THistogram h(TCurveChannel::Green);
    h.Bitmap.SetSize(202, 102, TPixelFormat::pf32bit);
    h.Window = {0, 800};
    h.Low = 100;
    h.High = 700;
    h.Curve.Count = 2;
    h.Curve.X[0] = 0.25f;
    h.Curve.Y[0] = 0.25f;
    h.Curve.X[1] = 0.75f;
    h.Curve.Y[1] = 0.75f;
    DrawCurve(h);
    // 150 columns from column 25: the points a quarter and three quarters along, on the diagonal.
    EXPECT_NEAR(h.Handles[0].x, 25 + 150 / 4 + 2, 1);
    // Rows count downward, so a curve value of 0.25 sits three quarters down the 100 inner rows.
    EXPECT_NEAR(h.Handles[0].y, 0.75 * 100 + 1, 2);
    EXPECT_NEAR(h.Handles[1].x, 25 + 150 * 3 / 4 + 2, 1);
    EXPECT_NEAR(h.Handles[1].y, 0.25 * 100 + 1, 2);
    // Slots beyond the curve's point count hold kNoHandle, so that they are not mistaken for a
    // handle.
    EXPECT_EQ(h.Handles[2].x, kNoHandle);
    // The reach is measured per axis: 3 across and 4 up is a hit, while 5 straight across is a
    // miss although both are 5 pixels away.
    EXPECT_EQ(HandleAt(h, h.Handles[0].x + 3, h.Handles[0].y - 4, kHandleReach), 0);
    EXPECT_EQ(HandleAt(h, h.Handles[0].x + 5, h.Handles[0].y, kHandleReach), -1);
    // Points on top of each other: the last one wins.
    h.Handles[1] = h.Handles[0];
    EXPECT_EQ(HandleAt(h, h.Handles[0].x, h.Handles[0].y, kHandleReach), 1);
}

// The levels would span about 3e14 / 64 * 98 = 4.6e14 columns, far more than an int can hold. The
// handle's position is therefore limited to 1e6 before it becomes an int.
TEST(CurvesRules, ZoomedFarInTheCurveDrawsOnlyWhatThePanelShows) {
    THistogram h(TCurveChannel::Blue);
    h.Bitmap.SetSize(100, 50, TPixelFormat::pf32bit);
    h.Window = {1e12, 64};
    h.Low = 0;
    h.High = 3e14f;
    DrawCurve(h);
    EXPECT_EQ(h.Handles[0].x, static_cast<int>(1e6));
}

TEST_F(ColourCurves, DefaultsPreviewTheImageAsTheWindowShowsIt) {
    TVelmoDocument& document = Colour();
    const TBitmap before = Normal(document.Image());
    Run(document, [&] {
        EXPECT_EQ(form.HighTrack(TCurveChannel::Green)->Value(), kCurveHighDefault);
        EXPECT_EQ(form.Histogram(TCurveChannel::Blue).Low, 100);
        EXPECT_EQ(form.Histogram(TCurveChannel::Blue).High, 300);
        Drag(form.HighTrack(TCurveChannel::Red), 500);
        EXPECT_FALSE(SameBitmap(*document.ViewBitmap(), before));
        // Only red differs.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x)
                ASSERT_EQ(document.ViewBitmap()->GetPixel(x, y) & 0x00FFFF, before.GetPixel(x, y) & 0x00FFFF);
        form.ButResetClick();
        EXPECT_EQ(form.HighTrack(TCurveChannel::Red)->Value(), kCurveHighDefault);
        EXPECT_TRUE(SameBitmap(*document.ViewBitmap(), before));
        form.reject();
    });
}

TEST_F(ColourCurves, DraggingTheLowTrackAboveTheHighOnePushesIt) {
    TVelmoDocument& document = Colour();
    Run(document, [&] {
        Drag(form.LowTrack(TCurveChannel::Green), 950);
        EXPECT_EQ(form.HighTrack(TCurveChannel::Green)->Value(), 950);
        const THistogram& green = form.Histogram(TCurveChannel::Green);
        // The window starts at 66.67 and covers 266.67, an eighth of it on each side of 100 to
        // 300, so track 950 means level 320.
        EXPECT_FLOAT_EQ(green.Low, CurveLevelOfTrack(950, green.Window));
        EXPECT_EQ(green.Low, green.High);
        form.reject();
    });
}

TEST_F(ColourCurves, ACurveKeepsOneToFourPoints) {
    TVelmoDocument& document = Colour();
    Run(document, [&] {
        const TCurvesLayout& layout = form.Layout();
        // A curve starts with one point, so three clicks fill it and the other two must do
        // nothing. The removing clicks likewise stop at the last point.
        for (int i = 0; i < 5; ++i) Press(TCurveChannel::Blue, layout.AddSpot);
        EXPECT_EQ(form.Histogram(TCurveChannel::Blue).Curve.Count, 4);
        EXPECT_NE(form.Histogram(TCurveChannel::Blue).Handles[3].x, kNoHandle);
        for (int i = 0; i < 5; ++i) Press(TCurveChannel::Blue, layout.RemoveSpot);
        EXPECT_EQ(form.Histogram(TCurveChannel::Blue).Curve.Count, 1);
        EXPECT_EQ(form.Histogram(TCurveChannel::Red).Curve.Count, 1);
        form.reject();
    });
}

TEST_F(ColourCurves, DraggingAHandleMovesItsPointUpward) {
    TVelmoDocument& document = Colour();
    Run(document, [&] {
        THistogram& red = form.Histogram(TCurveChannel::Red);
        // The curve and the handle are copied because red refers to the live histogram, which
        // changes during the drag.
        const TVisuCurve before = red.Curve;
        const TPointI handle = red.Handles[0];
        ASSERT_NE(handle.x, kNoHandle);
        QWidget* panel = form.Panel(TCurveChannel::Red);
        QTest::mousePress(panel, Qt::LeftButton, {}, {handle.x, handle.y});
        QTest::mouseMove(panel, {handle.x + 10, handle.y - 20});
        QTest::mouseRelease(panel, Qt::LeftButton, {}, {handle.x + 10, handle.y - 20});
        EXPECT_NEAR(red.Curve.X[0], before.X[0] + 10.0 / panel->width(), 1e-6);
        // Moving up lowers the row number, so 20 pixels up add 20 / height to the curve value.
        EXPECT_NEAR(red.Curve.Y[0], before.Y[0] + 20.0 / panel->height(), 1e-6);
        form.reject();
    });
}

TEST_F(ColourCurves, ZoomingTheWindowOutStopsAtItsLimit) {
    TVelmoDocument& document = Colour();
    Run(document, [&] {
        QWidget* panel = form.Panel(TCurveChannel::Green);
        const QPoint from(20, panel->height() - 10);
        QTest::mousePress(panel, Qt::LeftButton, {}, from);
        // The mouse moves on in many steps far past the point where the range reaches its limit,
        // which shows that further movement does not push it beyond.
        for (int i = 1; i <= 40; ++i) QTest::mouseMove(panel, from + QPoint(0, 400 * i));
        QTest::mouseRelease(panel, Qt::LeftButton, {}, from + QPoint(0, 16000));
        const THistogram& green = form.Histogram(TCurveChannel::Green);
        EXPECT_DOUBLE_EQ(green.Window.Range, 3e14);
        // The levels stay; the tracks show where they now lie.
        EXPECT_EQ(green.Low, 100);
        // Zooming changes the window but not the levels, so the track has to be placed anew to
        // stand for level 100 in the wider range.
        EXPECT_EQ(form.LowTrack(TCurveChannel::Green)->Value(),
                  TrackPosition(100, green.Window.Start, green.Window.Range, kCurveTrackMax));
        form.reject();
    });
}

TEST_F(ColourCurves, CancelLeavesThePixelsAndOkHandsOverTheChannels) {
    TVelmoDocument& document = Colour();
    auto original = Copy(document.Image());
    const bool cancelled = Run(document, [&] {
        Drag(form.HighTrack(TCurveChannel::Blue), 600);
        Press(TCurveChannel::Blue, form.Layout().AddSpot);
        form.reject();
    });
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(SameImage(document.Image(), *original));
    EXPECT_FALSE(form.ButPrevious()->isVisibleTo(&form));
    const bool confirmed = Run(document, [&] {
        Drag(form.HighTrack(TCurveChannel::Blue), 500);
        Press(TCurveChannel::Blue, form.Layout().AddSpot);
        form.ButOKClick();
    });
    EXPECT_TRUE(confirmed);
    // OK leaves the pixels alone too; the caller gets the levels and curves through Red() and
    // Blue() and has to apply them itself.
    EXPECT_TRUE(SameImage(document.Image(), *original));
    EXPECT_EQ(form.Blue().Curve.Count, 2);
    // Track 500 is the middle of the window: 66.67 + 266.67 / 2 = 200.
    EXPECT_FLOAT_EQ(form.Blue().High, 200);
    EXPECT_EQ(form.Red().High, 300);
    EXPECT_TRUE(form.ButPrevious()->isVisibleTo(&form));
    Run(document, [&] {
        // A new show starts with the default single point, and the confirmed two come back only
        // through the "Previous values" button.
        EXPECT_EQ(form.Histogram(TCurveChannel::Blue).Curve.Count, 1);
        form.ButPreviousClick();
        EXPECT_EQ(form.Histogram(TCurveChannel::Blue).Curve.Count, 2);
        form.reject();
    });
}

// The selection covers columns 0 to 19. The preview must show the new levels there and keep the
// normal rendering from column 20 on.
TEST_F(ColourCurves, MaskedImageKeepsItsUsualLookOutsideTheSelection) {
    TVelmoDocument& document = Colour();
    TQMask& mask = document.Image().GetMask();
    mask.Allocate();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x) mask.SetValue(x, y, 65535);
    const TBitmap before = Normal(document.Image());
    Run(document, [&] {
        Drag(form.HighTrack(TCurveChannel::Red), 400);
        const TBitmap& view = *document.ViewBitmap();
        bool changedInside = false;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x) {
                if (x >= 20) ASSERT_EQ(view.GetPixel(x, y) & 0xFFFFFF, before.GetPixel(x, y) & 0xFFFFFF);
                else changedInside |= view.GetPixel(x, y) != before.GetPixel(x, y);
            }
        EXPECT_TRUE(changedInside);
        form.reject();
    });
}

TEST_F(ColourCurves, KeypadKeysGoToTheImageWindow) {
    TVelmoDocument& document = Colour();
    Run(document, [&] {
        // Cleared so that the counts below cover just the keys pressed here.
        journal.Calls.clear();
        QTest::keyClick(&form, Qt::Key_4, Qt::KeypadModifier);
        QTest::keyClick(&form, Qt::Key_Plus, Qt::KeypadModifier);
        QTest::keyClick(&form, Qt::Key_4);
        // The window receives Windows virtual key codes: 100 is keypad 4 and 107 keypad plus. The
        // count of one also shows that the 4 of the main keyboard was not passed on.
        EXPECT_EQ(journal.CountOf("FormKeyDown 100"), 1);
        EXPECT_EQ(journal.CountOf("FormKeyDown 107"), 1);
        form.reject();
    });
}
