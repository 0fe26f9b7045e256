/*
 * Checks the arithmetic behind the mouse gestures as plain calls with plain numbers, without a
 * window or a document. The rules turn a start and a current position into scroll speeds, snapped
 * end points, zoom levels, rectangles and status texts. TPathPoints and TPressMemory keep state,
 * so their tests depend on the order of the calls.
 */
#include "views/MouseToolsRules.h"

#include "core/LibLang.h"

#include <gtest/gtest.h>

TEST(MouseToolsRules, AutoScrollSpeedGrowsWithTheDistanceBeyondTheEdge) {
    struct Case {
        int x, y;
        bool h, v;
        TAutoScroll expected;
    };
    // A box of 300 x 200; the margin is 15 pixels on the left and top, 16 on the right and bottom.
    const Case cases[] = {
        {150, 100, true, true, {}},
        {320, 100, true, true, {kScrollRight, 0, kScrollSpeedBar}},
        {400, 100, true, true, {kScrollRight, 0, kScrollSpeedShiftCtrl}},
        {550, 100, true, true, {kScrollRight, 0, kScrollSpeedShift}},
        {400, 100, false, true, {}},
        {14, 100, true, true, {kScrollLeft, 0, kScrollSpeedBar}},
        {15, 15, true, true, {}},
        {150, -30, true, true, {0, kScrollUp, kScrollSpeedShiftCtrl}},
        {-300, 250, true, true, {kScrollLeft, kScrollDown, kScrollSpeedShift}},
        {150, 250, true, false, {}},
    };
    // One speed serves both directions: (-300, 250) is 300 pixels left of the box but 50 past its
    // far edge, and the larger distance decides. A direction whose flag is false gives no
    // scrolling however far out the mouse is.
    for (const Case& c : cases) EXPECT_EQ(AutoScrollFor(c.x, c.y, 300, 200, c.h, c.v), c.expected) << c.x << "," << c.y;
}

TEST(MouseToolsRules, CtrlSquaresRectanglesAndSnapsLines) {
    EXPECT_EQ(SquareToStart({10, 10}, {15, 30}), (TDragPoint{30, 30}));
    // The longer side, 15, is used for both and each direction keeps its sign: 10 - 15 and 10 +
    // 15.
    EXPECT_EQ(SquareToStart({10, 10}, {-5, 12}), (TDragPoint{-5, 25}));
    // The flag goes in and out. It is cleared once the line has snapped to an axis and stays set
    // when the line is too slanted, so the caller can still apply another constraint.
    bool ctrl = true;
    EXPECT_EQ(SnapLineToAxis({0, 0}, {100, 20}, ctrl), (TDragPoint{100, 0}));
    EXPECT_FALSE(ctrl);
    ctrl = true;
    EXPECT_EQ(SnapLineToAxis({0, 0}, {-10, 50}, ctrl), (TDragPoint{0, 50}));
    EXPECT_FALSE(ctrl);
    ctrl = true;
    EXPECT_EQ(SnapLineToAxis({0, 0}, {50, 40}, ctrl), (TDragPoint{50, 40}));
    EXPECT_TRUE(ctrl);
    ctrl = false;
    EXPECT_EQ(SnapLineToAxis({0, 0}, {100, 20}, ctrl), (TDragPoint{100, 20}));
}

TEST(MouseToolsRules, PanMovesTwoImagePixelsPerScreenPixelAtOneToOne) {
    // The content follows the mouse, so the scroll position moves against it: 50 + 2 * 10 and 40 -
    // 2 * 5.
    EXPECT_EQ(PanScrollPosition({50, 40}, {100, 100}, {90, 105}, 48), (TDragPoint{70, 30}));
    // At 4:1 (192/48) half an image pixel per screen pixel.
    EXPECT_EQ(PanScrollPosition({50, 40}, {100, 100}, {94, 104}, 192), (TDragPoint{53, 38}));
}

TEST(MouseToolsRules, ZoomStepsEvery24Pixels) {
    EXPECT_EQ(DragZoomLevel(0, 100, 77), 0);
    EXPECT_EQ(DragZoomLevel(0, 100, 76), 1);
    EXPECT_EQ(DragZoomLevel(2, 100, 52), 4);
    // Steps are cut towards zero in both directions: 24 pixels down give -1, 23 still give 0.
    EXPECT_EQ(DragZoomLevel(0, 100, 124), -1);
    EXPECT_EQ(DragZoomLevel(0, 100, 123), 0);
}

TEST(MouseToolsRules, PathKeepsDistinctPointsUpToItsCapacity) {
    TPathPoints path({3, 4});
    // A point equal to the last one is refused, the start included.
    EXPECT_FALSE(path.Add({3, 4}));
    EXPECT_TRUE(path.Add({4, 4}));
    for (int i = 0; path.Count() < TPathPoints::Capacity; ++i) ASSERT_TRUE(path.Add({10 + i, 7}));
    // A new point is refused as well once the path is full. The start counts towards the 5000.
    EXPECT_FALSE(path.Add({0, 0}));
    EXPECT_EQ(path.Count(), 5000);
    EXPECT_EQ(path.First(), (TDragPoint{3, 4}));
    EXPECT_EQ(path.Data()[1].X, 4);
}

TEST(MouseToolsRules, DoubleClickNeedsTheSamePixelWithinTheTime) {
    TPressMemory memory;
    EXPECT_FALSE(memory.Press(1000, {5, 5}, 500));
    EXPECT_TRUE(memory.Press(1400, {5, 5}, 500));
    // 600 after the previous press is over the limit of 500. The next press comes in time but on
    // another pixel.
    EXPECT_FALSE(memory.Press(2000, {5, 5}, 500));
    EXPECT_FALSE(memory.Press(2100, {5, 6}, 500));
}

TEST(MouseToolsRules, AnnotationCornersMoveTheirCoordinates) {
    const TAnnotRect r{10, 20, 110, 70};
    // 0 shifts the whole rectangle. 1 moves X1 and Y1, 2 moves X2 and Y2, 3 moves X1 and Y2, and 4
    // moves X2 and Y1.
    EXPECT_EQ(DraggedAnnotRect(r, 0, 5, -3), (TAnnotRect{15, 17, 115, 67}));
    EXPECT_EQ(DraggedAnnotRect(r, 1, 5, -3), (TAnnotRect{15, 17, 110, 70}));
    EXPECT_EQ(DraggedAnnotRect(r, 2, 5, -3), (TAnnotRect{10, 20, 115, 67}));
    EXPECT_EQ(DraggedAnnotRect(r, 3, 5, -3), (TAnnotRect{15, 20, 110, 67}));
    EXPECT_EQ(DraggedAnnotRect(r, 4, 5, -3), (TAnnotRect{10, 17, 115, 70}));
}

TEST(MouseToolsRules, StatusTexts) {
    ClearLanguage();
    // Both end pixels count, so 10 to 30 is 21 wide. The smaller coordinates come first, whichever
    // way the drag went.
    EXPECT_EQ(RectangleStatusText({30, 30}, {10, 10}), "Rectangle:  21x21  [10,10] [30,30]");
    EXPECT_EQ(LineStatusText({0, 0}, {30, -40}), "Line:  50.0  [0,-40] [30,0]");
    EXPECT_EQ(PathStatusText(2), "Points = 2");
    EXPECT_EQ(PathStatusText(3), "Points = 3   (right click to finish)");
    EXPECT_EQ(MoveStatusText(-4, 7), "DX DY = -4 7  ");
}
