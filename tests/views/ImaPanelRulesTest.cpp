/*
 * Checks the arithmetic of the image panel without a widget: zoom scales, placing of the paint box
 * and scroll bars, scrolling, pixel conversion, frames and blit plans. Many tests start from
 * LaidOut, which stores the image size, sets the zoom and runs the layout; after a later zoom
 * change they call Layout again before reading positions. Scroll offsets count image pixels from
 * the top left while image rows count from the bottom, so screen row 0 of an unscrolled image
 * shows row height - 1.
 */
#include "views/ImaPanelRules.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
TImaPanelGeometry LaidOut(int width, int height, int level, int clientWidth, int clientHeight) {
    TImaPanelGeometry g;
    g.StoreGeometry(width, height, level);
    g.SetZoom(level);
    g.Layout(clientWidth, clientHeight, true);
    return g;
}
} // namespace

TEST(ImaPanelRules, ZoomTablesGiveScalesPercentagesAndMagnifications) {
    struct Row {
        int level, scale, percent, magnification;
    };
    // The scale is in 48ths of a screen pixel per image pixel: level -2 gives 16/48, a third, and
    // level 2 gives 144/48, three times. Percentages are cut, not rounded, as 6/48 = 12.5 %
    // becomes 12. Reduced levels have magnification 1, and the last two rows show levels beyond
    // the ends taking the values of 7 and -7.
    const Row rows[] = {{-7, 3, 6, 1},    {-6, 4, 8, 1},     {-5, 6, 12, 1},   {-4, 8, 16, 1},   {-3, 12, 25, 1},
                        {-2, 16, 33, 1},  {-1, 24, 50, 1},   {0, 48, 100, 1},  {1, 96, 200, 2},  {2, 144, 300, 3},
                        {3, 192, 400, 4}, {4, 288, 600, 6},  {5, 384, 800, 8}, {6, 576, 1200, 12}, {7, 768, 1600, 16},
                        {9, 768, 1600, 16}, {-12, 3, 6, 1}};
    for (const Row& r : rows) {
        EXPECT_EQ(ZoomScale48(r.level), r.scale) << r.level;
        EXPECT_EQ(ZoomPercent(r.level), r.percent) << r.level;
        EXPECT_EQ(ZoomMagnification(r.level), r.magnification) << r.level;
    }
}

TEST(ImaPanelRules, SmallImageIsCentredWithoutBars) {
    const TImaPanelGeometry g = LaidOut(100, 80, 0, 300, 200);
    // The free space is halved on each side: (300 - 100) / 2 = 100 and (200 - 80) / 2 = 60.
    EXPECT_EQ(g.PaintBox(), RectOfSize(100, 60, 100, 80));
    EXPECT_FALSE(g.HBar().Visible);
    EXPECT_FALSE(g.VBar().Visible);
    EXPECT_EQ(g.ScrollX(), 0);
    EXPECT_EQ(g.ScrollY(), 0);
}

TEST(ImaPanelRules, LargeImageGetsBarsAlongTheEdgesAndWholeMagnifiedPixels) {
    // Level 3 (x4): 1000 x 800 image pixels are 4000 x 3200 screen pixels.
    const TImaPanelGeometry g = LaidOut(1000, 800, 3, 403, 302);
    // The 6 is a margin of 3 pixels on both sides and the 16 the thickness of a bar, which leaves
    // 381 x 280. Cut to whole blocks of 4 the paint box is 380 x 280.
    const int cw = 403 - 6 - 16, ch = 302 - 6 - 16;
    EXPECT_TRUE(g.HBar().Visible);
    EXPECT_TRUE(g.VBar().Visible);
    EXPECT_EQ(g.PaintBox().Width() % 4, 0);
    EXPECT_EQ(g.PaintBox().Height() % 4, 0);
    EXPECT_EQ(g.PaintBox().Width(), cw / 4 * 4);
    EXPECT_EQ(g.PaintBox().Height(), ch / 4 * 4);
    EXPECT_EQ(g.HBar().Bounds, RectOfSize(1, 302 - 18, 403 - 1 - 18, 16));
    EXPECT_EQ(g.VBar().Bounds, RectOfSize(403 - 18, 1, 16, 302 - 1 - 18));
    EXPECT_EQ(g.HBar().Logic.Max(), 4000 - g.PaintBox().Width());
    // A view that starts scrolling starts at the middle of the image.
    EXPECT_EQ(g.ScrollX(), g.HBar().Logic.Max() / 2 * 48 / 192);
    // The bar's maximum is 4000 - 380 = 3620, and its middle, 1810, is 452 image pixels after
    // division by 4. Adding half the box, 47.5 image pixels, comes just short of 500, hence the
    // tolerance of 1.
    EXPECT_NEAR(g.CenterInImage().X, 500, 1);
    EXPECT_NEAR(g.CenterInImage().Y, 400, 1);
}

TEST(ImaPanelRules, TheVerticalBarCanMakeTheHorizontalOneNecessary) {
    // 290 pixels fit across in 300 - 6 until the vertical bar takes 16 of them.
    const TImaPanelGeometry both = LaidOut(290, 400, 0, 300, 200);
    EXPECT_TRUE(both.VBar().Visible);
    EXPECT_TRUE(both.HBar().Visible);
    EXPECT_EQ(both.PaintBox(), RectOfSize(3, 3, 278, 178));
    const TImaPanelGeometry one = LaidOut(270, 400, 0, 300, 200);
    EXPECT_TRUE(one.VBar().Visible);
    EXPECT_FALSE(one.HBar().Visible);
    EXPECT_EQ(one.PaintBox(), RectOfSize((278 - 270) / 2 + 3, 3, 270, 194));
}

TEST(ImaPanelRules, HiddenBarsLeaveTheirRoomWhenShowBarsIsOff) {
    TImaPanelGeometry g;
    g.SetZoom(0);
    g.StoreGeometry(1000, 1000, 0);
    g.Layout(300, 200, false);
    EXPECT_FALSE(g.HBar().Visible);
    // The layout was told to show no bars, so the box takes the full 300 - 6 by 200 - 6, although
    // the image is larger.
    EXPECT_EQ(g.PaintBox(), RectOfSize(3, 3, 294, 194));
}

TEST(ImaPanelRules, ZoomingKeepsTheCentrePixelAtTheCentre) {
    // Far enough from the edges that the view never reaches them.
    TImaPanelGeometry g = LaidOut(8000, 6000, 0, 500, 400);
    g.ScrollTo(3000, 2500, false, false);
    const TPanelPoint centre = g.CenterInImage();
    for (int level = 1; level <= 7; ++level) {
        ASSERT_TRUE(g.SetZoom(level));
        g.Layout(500, 400, true);
        EXPECT_EQ(g.CenterInImage(), centre) << level;
    }
    for (int level = 6; level >= -3; --level) {
        // Each step is measured against the one before it, so rounding from earlier steps does not
        // add up in the comparison.
        const TPanelPoint before = g.CenterInImage();
        ASSERT_TRUE(g.SetZoom(level));
        g.Layout(500, 400, true);
        // Below 1:1 the scroll position moves in steps of 48/scale image pixels.
        const int step = 48 / ZoomScale48(level);
        EXPECT_LE(std::abs(g.CenterInImage().X - before.X), step) << level;
        EXPECT_LE(std::abs(g.CenterInImage().Y - before.Y), step) << level;
    }
}

TEST(ImaPanelRules, ScreenToImageCountsRowsFromTheBottom) {
    const TImaPanelGeometry g = LaidOut(100, 80, 0, 300, 200);
    EXPECT_EQ(g.ScreenToImage(0, 0), (TPanelPoint{0, 79}));
    EXPECT_EQ(g.ScreenToImage(99, 79), (TPanelPoint{99, 0}));
    const TImaPanelGeometry six = LaidOut(100, 80, 4, 3000, 3000);
    // At six times magnification the result is the middle of the pixel's block: 0 + 3 for the
    // first column and row, 6 + 3 for the second.
    EXPECT_EQ(six.ImageToScreen(0, 79), (TPanelPoint{3, 3}));
    EXPECT_EQ(six.ImageToScreen(1, 78), (TPanelPoint{9, 9}));
}

TEST(ImaPanelRules, ScreenAndImagePixelsConvertBothWaysAtEveryLevel) {
    for (int level = -7; level <= 7; ++level) {
        TImaPanelGeometry g = LaidOut(4000, 3000, level, 640, 480);
        g.ScrollTo(1234, 987, false, true);
        const int s = ZoomScale48(level), m = ZoomMagnification(level);
        if (s <= 48) {
            // Each screen pixel shows one image pixel.
            for (const TPanelPoint screen : {TPanelPoint{0, 0}, TPanelPoint{17, 33}, TPanelPoint{101, 7}}) {
                const TPanelPoint p = g.ScreenToImage(screen.X, screen.Y);
                EXPECT_EQ(g.ImageToScreen(p.X, p.Y), screen) << level;
            }
            continue;
        }
        // Magnified levels start from image pixels instead. The second point lies 5 columns and 7
        // rows inside the top left corner of the view.
        for (const TPanelPoint p : {g.CenterInImage(), TPanelPoint{g.ScrollX() + 5, 3000 - 1 - g.ScrollY() - 7}}) {
            const TPanelPoint screen = g.ImageToScreen(p.X, p.Y);
            EXPECT_EQ(g.ScreenToImage(screen.X, screen.Y), p) << level;
            // Every screen pixel of a magnified image pixel belongs to it, and no other does.
            const TPanelRect r = g.ImageRectToScreen(p.X, p.Y, p.X, p.Y);
            EXPECT_EQ(r.Width(), m) << level;
            EXPECT_EQ(r.Height(), m) << level;
            EXPECT_EQ(g.ScreenToImage(r.Left, r.Top), p) << level;
            EXPECT_EQ(g.ScreenToImage(r.Right - 1, r.Bottom - 1), p) << level;
            // Right and Bottom are exclusive, so this point already belongs to the diagonal
            // neighbour, as does the one before Left and Top.
            EXPECT_NE(g.ScreenToImage(r.Right, r.Bottom), p) << level;
            EXPECT_NE(g.ScreenToImage(r.Left - 1, r.Top - 1), p) << level;
        }
    }
}

TEST(ImaPanelRules, RealPositionsRoundHalfToEven) {
    const TImaPanelGeometry half = LaidOut(100, 80, -1, 300, 200);
    EXPECT_EQ(half.ImageToScreenF(1, 79).X, 0);  // 0.5
    EXPECT_EQ(half.ImageToScreenF(3, 79).X, 2);  // 1.5
    EXPECT_EQ(half.ImageToScreenF(2.4, 76).Y, 2); // (79 - 76) / 2
    const TImaPanelGeometry two = LaidOut(100, 80, 1, 300, 200);
    // 10.25 * 2 = 20.5 is rounded to the even 20 first, then 1, half the block, is added; rounding
    // the sum 21.5 would give 22.
    EXPECT_EQ(two.ImageToScreenF(10.25, 79).X, 1 + 20);
}

TEST(ImaPanelRules, ScreenRectanglesCoverWholePixelsUpToTheExclusiveEdge) {
    struct Row {
        int level;
        TPanelRect expected;
    };
    // Image pixels (2, 77) to (4, 79) of a 100 x 80 image, no scrolling.
    const Row rows[] = {{0, {2, 0, 5, 3}}, {1, {4, 0, 10, 6}}, {2, {6, 0, 15, 9}}, {3, {8, 0, 20, 12}}, {-1, {1, 0, 3, 2}}};
    for (const Row& r : rows) {
        const TImaPanelGeometry g = LaidOut(100, 80, r.level, 3000, 3000);
        // The columns are passed in reverse, 4 before 2; the order of the corners must not matter.
        EXPECT_EQ(g.ImageRectToScreen(4, 77, 2, 79), r.expected) << r.level;
    }
}

TEST(ImaPanelRules, ZoomStopsAtItsLimits) {
    TImaPanelGeometry g;
    // The result tells whether the level changed: 8 is held at 7, which is still a change from 0,
    // while the second call changes nothing and leaves the previous zoom at 0.
    EXPECT_TRUE(g.SetZoom(8));
    EXPECT_EQ(g.ZoomLevel(), 7);
    EXPECT_FALSE(g.SetZoom(8));
    EXPECT_EQ(g.PreviousZoom(), 0);
    EXPECT_TRUE(g.SetZoom(-8));
    EXPECT_EQ(g.ZoomLevel(), -7);
    EXPECT_FALSE(g.SetZoom(-20));
    EXPECT_EQ(g.HBar().Logic.SmallChange(), 1);
    EXPECT_TRUE(g.SetZoom(4));
    // A small step of a bar is one image pixel in screen pixels: 6 at level 4, and 1 at reduced
    // levels.
    EXPECT_EQ(g.VBar().Logic.SmallChange(), 6);
}

TEST(ImaPanelRules, ScrollingFollowsTheBarsAndTheirLimits) {
    TImaPanelGeometry small = LaidOut(100, 80, 0, 300, 200);
    // A call that moves nothing returns false unless the last argument forces it.
    EXPECT_FALSE(small.ScrollTo(10, 10, false, false));
    // Nothing to scroll even when asked to: the whole image is shown.
    EXPECT_TRUE(small.ScrollTo(10, 10, false, true));
    EXPECT_EQ(small.ScrollX(), 0);
    EXPECT_EQ(small.ScrollY(), 0);

    TImaPanelGeometry g = LaidOut(1000, 800, 1, 300, 200);
    g.SetLinkOffset(5, -3);
    // The third argument adds the link offset: 100 + 5 and 50 - 3. The bar counts screen pixels,
    // so at double size it stands at 105 * 2 = 210.
    EXPECT_TRUE(g.ScrollTo(100, 50, true, false));
    EXPECT_EQ(g.ScrollX(), 105);
    EXPECT_EQ(g.ScrollY(), 47);
    EXPECT_EQ(g.HBar().Logic.Position(), 210);
    g.ScrollTo(5000, -20, false, false);
    EXPECT_EQ(g.HBar().Logic.Position(), g.HBar().Logic.Max());
    EXPECT_EQ(g.ScrollX() + g.PaintBox().Width() / 2, 1000);
    EXPECT_EQ(g.ScrollY(), 0);
    // The false picks the vertical bar; 31 screen pixels at double size are cut to 15 image
    // pixels.
    g.BarMoved(false, 31);
    EXPECT_EQ(g.ScrollY(), 15);
}

TEST(ImaPanelRules, ZoomingOutAtTheEdgeKeepsTheViewInsideTheImage) {
    TImaPanelGeometry g = LaidOut(1000, 800, 2, 300, 200);
    g.ScrollTo(1000, 800, false, false);
    // At double size the same box shows more image pixels than at triple size, so the old offset
    // at the far corner would reach beyond the image.
    ASSERT_TRUE(g.SetZoom(1));
    g.Layout(300, 200, true);
    EXPECT_LE(g.ScrollX() + g.PaintBox().Width() / 2, 1000);
    EXPECT_LE(g.ScrollY() + g.PaintBox().Height() / 2, 800);
}

TEST(ImaPanelRules, FrameSidesArePulledInAtTheBoxEdges) {
    const TFrameSides inside = FrameSides({2, 3, 10, 8}, 20, 20);
    // The sides come in the order left, right, top, bottom. Segment ends are exclusive, so the
    // left side stops at 9 to include row 8.
    EXPECT_EQ(inside.Side[0], (TPanelSegment{2, 3, 2, 9}));
    EXPECT_EQ(inside.Side[1], (TPanelSegment{10, 3, 10, 9}));
    EXPECT_EQ(inside.Side[2], (TPanelSegment{3, 3, 10, 3}));
    EXPECT_EQ(inside.Side[3], (TPanelSegment{3, 8, 10, 8}));
    const TFrameSides edge = FrameSides({0, 0, 20, 15}, 20, 15);
    // A right edge of 20 lies outside a box 20 wide and is drawn at 19; likewise the bottom edge
    // goes from 15 to 14.
    EXPECT_EQ(edge.Side[1], (TPanelSegment{19, 0, 19, 15}));
    EXPECT_EQ(edge.Side[3], (TPanelSegment{1, 14, 19, 14}));
}

TEST(ImaPanelRules, BrushFramesAreCentredOnTheBrush) {
    EXPECT_EQ(BrushFrameShape(10, 20, false, 5), (TPanelShape{TPanelShapeKind::Frame, 8, 18, 12, 22}));
    // An even size has no middle pixel: 4 spans 8 to 11, with two pixels before the centre 10 and
    // one after it.
    EXPECT_EQ(BrushFrameShape(10, 20, true, 4), (TPanelShape{TPanelShapeKind::Ellipse, 8, 18, 11, 21}));
}

TEST(ImaPanelRules, BlitPlansClipTheSourceToTheBitmap) {
    TImaPanelGeometry g = LaidOut(1000, 800, 0, 300, 200);
    g.ScrollTo(100, 200, false, false);
    TBlitPlan plan = g.PlanBlit(1000, 800);
    ASSERT_FALSE(plan.Empty);
    EXPECT_TRUE(plan.CoversBox);
    EXPECT_EQ(plan.Source, RectOfSize(100, 200, g.PaintBox().Width(), g.PaintBox().Height()));
    EXPECT_EQ(plan.TargetLeft, 0);

    // At 50 % a bitmap that ends inside a screen pixel ends the picture there.
    TImaPanelGeometry half = LaidOut(1000, 800, -1, 300, 200);
    half.ScrollTo(0, 0, false, false);
    plan = half.PlanBlit(301, 800);
    EXPECT_FALSE(plan.CoversBox);
    EXPECT_EQ(plan.Source.Right, 301);
    EXPECT_DOUBLE_EQ(plan.TargetWidth, 150.5);
    // The view starts at column 100 and row 200, so a 50 x 50 bitmap has no part in it.
    EXPECT_TRUE(g.PlanBlit(50, 50).Empty);
    EXPECT_TRUE(g.PlanBlit(0, 0).Empty);
}
