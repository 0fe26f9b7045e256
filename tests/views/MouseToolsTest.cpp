/*
 * Plays pan, zoom, rectangle and line gestures on a real panel and checks what they leave behind
 * in the scroll position, zoom, selection, mask and status line. A test picks the dragger kind,
 * shows an image alone or opens a document, and then sends press, moves and release. Rubber-band
 * shapes are read while the button is down, because the release removes them. Movement below a few
 * pixels counts as a click, which often means dropping a selection instead of making one.
 */
#include "tests/views/MouseToolsTestSupport.h"
#include "tests/views/NullDocumentRegistry.h"

namespace {
struct MouseTools : MouseToolFixture {};

// The other image windows, as far as linked pans and zooms reach them.
class TLinkedWindows : public TNullDocumentRegistry {
public:
    // Writes into the journal it is given, so calls to the other windows line up in order with
    // whatever else the fixture records there.
    explicit TLinkedWindows(TCallJournal& journal) : journal_(journal) {}
    void SyncScroll(TVelmoDocument&) override { journal_.Add("SyncScroll"); }
    void PanAll(int x, int y, bool sameSizeOnly, TVelmoDocument&) override {
        // The flag becomes part of the text, so comparing journal entries also checks which
        // windows were addressed.
        journal_.Add("PanAll " + std::to_string(x) + " " + std::to_string(y) + (sameSizeOnly ? " same size" : ""));
    }
    void ZoomAll(int level, TVelmoDocument&, bool sameSizeOnly) override {
        journal_.Add("ZoomAll " + std::to_string(level) + (sameSizeOnly ? " same size" : ""));
    }

private:
    TCallJournal& journal_;
};
} // namespace

TEST_F(MouseTools, FactoryKnowsTheGestureKinds) {
    EXPECT_NE(dynamic_cast<TDraggerPan*>(CreateDragger(dkPan).get()), nullptr);
    EXPECT_NE(dynamic_cast<TDraggerZoom*>(CreateDragger(dkZoom).get()), nullptr);
    EXPECT_NE(dynamic_cast<TDraggerLine*>(CreateDragger(dkLine).get()), nullptr);
    // Kinds without a dragger give a null pointer, both below and above the valid range.
    EXPECT_EQ(CreateDragger(-1), nullptr);
    EXPECT_EQ(CreateDragger(9), nullptr);
}

TEST_F(MouseTools, PanScrollsTwoImagePixelsPerMousePixel) {
    kind = dkPan;
    Show(1000, 800);
    const int x0 = panel.ScrollX(), y0 = panel.ScrollY();
    Press(Qt::RightButton, {100, 80});
    // The mouse goes 10 left and 5 in the other direction, so the scroll position grows by twice
    // that: 20 and 10.
    Move({90, 75});
    EXPECT_EQ(panel.ScrollX(), x0 + 20);
    EXPECT_EQ(panel.ScrollY(), y0 + 10);
    Release(Qt::RightButton, {90, 75});
    EXPECT_FALSE(dragger);
    EXPECT_FALSE(wasClick);
}

TEST_F(MouseTools, PanWithoutMovingIsAClickAndScrollsNothing) {
    kind = dkPan;
    Show(1000, 800);
    const int x0 = panel.ScrollX(), y0 = panel.ScrollY();
    Press(Qt::RightButton, {100, 80});
    Release(Qt::RightButton, {100, 80});
    EXPECT_TRUE(wasClick);
    EXPECT_EQ(panel.ScrollX(), x0);
    EXPECT_EQ(panel.ScrollY(), y0);
    // less than 4 screen pixels is still a click
    Press(Qt::RightButton, {100, 80});
    Move({102, 81});
    Release(Qt::RightButton, {102, 81});
    EXPECT_TRUE(wasClick);
}

TEST_F(MouseTools, ZoomChangesOneLevelPer24PixelsWithAFivePixelHysteresis) {
    kind = dkZoom;
    Show(1000, 800);
    Press(Qt::MiddleButton, {100, 150});
    // 150 - 126 is 24 pixels, just enough for one level.
    Move({100, 126});
    EXPECT_EQ(panel.GetZoom(), 1);
    Move({100, 128}); // level 0, but only 2 pixels from the last change
    EXPECT_EQ(panel.GetZoom(), 1);
    // Now 5 pixels from the last change at 126, so the drop to level 0 goes through. Without that
    // distance a hand trembling around a step would make the zoom flicker.
    Move({100, 131});
    EXPECT_EQ(panel.GetZoom(), 0);
    // 50 pixels from the press give 50 / 24 = 2, so a single move may skip a level.
    Move({100, 100});
    EXPECT_EQ(panel.GetZoom(), 2);
    Release(Qt::MiddleButton, {100, 100});
    EXPECT_FALSE(dragger);
    EXPECT_FALSE(wasClick);
}

TEST_F(MouseTools, ZoomOfADocumentGoesThroughItsWindow) {
    kind = dkZoom;
    TVelmoDocument& doc = Open(1000, 800);
    Press(Qt::MiddleButton, {100, 150});
    Move({100, 120});
    Release(Qt::MiddleButton, {100, 120});
    EXPECT_EQ(doc.GetZoom(), 1);
}

TEST_F(MouseTools, RectangleWithCtrlIsASquareSelection) {
    TVelmoDocument& doc = Open(100, 80);
    Press(Qt::LeftButton, BoxOf(10, 10));
    Move(BoxOf(15, 30), Qt::ControlModifier);
    // The drag spans 5 by 20; Ctrl extends the shorter side to 20, which puts the far corner at
    // (30, 30) and not under the mouse.
    EXPECT_EQ(panel.XorShapes(TXorGroup::Feedback),
              (std::vector<TPanelShape>{{TPanelShapeKind::Frame, 10, 10, 30, 30}}));
    EXPECT_EQ(status, "Rectangle:  21x21  [10,10] [30,30]");
    // The release passes the raw mouse position again and has to be squared like the move, or the
    // selection would differ from the frame last shown.
    Release(Qt::LeftButton, BoxOf(15, 30), Qt::ControlModifier);
    EXPECT_FALSE(dragger);
    EXPECT_TRUE(panel.XorShapes(TXorGroup::Feedback).empty());
    ASSERT_TRUE(doc.HasRectSelection());
    const TRectEx& r = doc.SelectionRect();
    EXPECT_EQ(r.Left, 10);
    EXPECT_EQ(r.Right, 30);
    // Rows count upwards, so Bottom holds the smaller one.
    EXPECT_EQ(r.Bottom, 10);
    EXPECT_EQ(r.Top, 30);
    EXPECT_EQ(journal.CountOf("UpdateDocumentMenus"), 1);
}

TEST_F(MouseTools, RectangleClickDropsTheSelection) {
    TVelmoDocument& doc = Open(100, 80);
    doc.SetSelectionRect(5, 20, 5, 20);
    // One pixel of movement is still a click, so no tiny rectangle replaces the old selection.
    Drag(Qt::LeftButton, BoxOf(40, 40), BoxOf(41, 41));
    EXPECT_TRUE(wasClick);
    EXPECT_FALSE(doc.HasRectSelection());
    EXPECT_EQ(status, "");
}

TEST_F(MouseTools, RectangleDragOverMarkedPointsOnlyRemovesThem) {
    TVelmoDocument& doc = Open(100, 80);
    doc.AddPoint(50, 50);
    // Adding the point may write to the journal as well; clearing it leaves the calls made by the
    // drag.
    journal.Calls.clear();
    // A drag of this size would normally select a rectangle. Marked points take precedence: they
    // are removed and the rectangle is discarded.
    Drag(Qt::LeftButton, BoxOf(10, 10), BoxOf(30, 20));
    EXPECT_FALSE(doc.HasPoints());
    EXPECT_FALSE(doc.HasRectSelection());
    EXPECT_EQ(journal.CountOf("UpdateDocumentMenus"), 0);
    EXPECT_EQ(journal.CountOf("DrawView"), 1);
    // The frame of the drag no longer stands in the status line as if it were selected.
    EXPECT_EQ(mainWindow.LastStatus, "");
}

TEST_F(MouseTools, LineDragOverMarkedPointsLeavesNoLineInTheStatus) {
    kind = dkLine;
    TVelmoDocument& doc = Open(150, 100);
    doc.AddPoint(50, 50);
    // Long enough to select a line, but the marked point is dealt with first, just as for
    // rectangles.
    Drag(Qt::LeftButton, BoxOf(10, 10), BoxOf(60, 40));
    EXPECT_FALSE(doc.HasPoints());
    EXPECT_FALSE(doc.HasLineSelection());
    EXPECT_EQ(mainWindow.LastStatus, "");
}

TEST_F(MouseTools, RectangleClickInMaskModeClearsTheMask) {
    TVelmoDocument& doc = Open(100, 80);
    Options().Run.EditMode = 3;
    Options().Run.MaskShading = 1;
    TQMask& mask = doc.Image().GetMask();
    mask.Allocate();
    mask.Fill(0);
    mask.FillShape(10, 10, 19, 19, 65535, false);
    // In mask mode a click with this tool releases the mask's memory instead of dropping a
    // rectangle selection.
    Drag(Qt::LeftButton, BoxOf(40, 40), BoxOf(40, 40));
    EXPECT_FALSE(mask.IsAllocated());
    EXPECT_EQ(journal.CountOf("RedrawFromImage"), 1);
    EXPECT_EQ(journal.CountOf("UpdateDocumentMenus"), 1);
}

TEST_F(MouseTools, EllipseToolFillsTheInscribedEllipseOfTheDrag) {
    TVelmoDocument& doc = Open(100, 80);
    Options().Run.EditMode = 3;
    // The dragger is the same as for rectangles; the mask tool decides that the drag shows and
    // fills an ellipse.
    Options().Run.MaskTool = 1;
    Press(Qt::LeftButton, BoxOf(10, 10));
    Move(BoxOf(30, 30));
    EXPECT_EQ(panel.XorShapes(TXorGroup::Feedback),
              (std::vector<TPanelShape>{{TPanelShapeKind::Ellipse, 10, 10, 30, 30}}));
    Release(Qt::LeftButton, BoxOf(30, 30));
    const TQMask& mask = doc.Image().GetMask();
    EXPECT_NE(mask.GetValueSafe(20, 20), 0);
    // (11, 11) is inside the frame but 9 columns and 9 rows from the centre (20, 20). That is
    // about 12.7 away, beyond the radius of 10.
    EXPECT_EQ(mask.GetValueSafe(11, 11), 0);
}

TEST_F(MouseTools, RectangleNearTheEdgeAsksForAutomaticScrolling) {
    Open(1000, 800);
    // The paint box gets its width from the layout, so the positions past the edge are measured
    // from the actual value.
    const int width = panel.PaintBox()->width();
    Press(Qt::LeftButton, {100, 100});
    Move({width + 20, 100});
    EXPECT_EQ(dragger->ScrollKeyH(), kScrollRight);
    EXPECT_EQ(dragger->ScrollShift(), kScrollSpeedBar);
    Move({width + 100, 100});
    EXPECT_EQ(dragger->ScrollShift(), kScrollSpeedShiftCtrl);
    Move({width + 250, 100});
    EXPECT_EQ(dragger->ScrollShift(), kScrollSpeedShift);
    // Back inside, the request has to go away, or the panel would keep scrolling under a resting
    // mouse.
    Move({100, 100});
    EXPECT_EQ(dragger->ScrollKeyH(), 0);
    Release(Qt::LeftButton, {100, 100});
}

TEST_F(MouseTools, LineWithCtrlSnapsToTheRowOrTo45Degrees) {
    kind = dkLine;
    TVelmoDocument& doc = Open(150, 100);
    Press(Qt::LeftButton, BoxOf(10, 10));
    // 100 across and 20 up is flat enough to snap to the row, so the end becomes (110, 10).
    Move(BoxOf(110, 30), Qt::ControlModifier);
    EXPECT_EQ(panel.XorShapes(TXorGroup::Feedback),
              (std::vector<TPanelShape>{{TPanelShapeKind::Line, 10, 10, 110, 10}}));
    EXPECT_EQ(status, "Line:  100.0  [10,10] [110,10]");
    // 50 by 40 is too slanted for an axis. The longer side is used for both, which gives 45
    // degrees and the end (60, 60).
    Move(BoxOf(60, 50), Qt::ControlModifier);
    EXPECT_EQ(dragger->LastPoint(), (TDragPoint{60, 60}));
    Release(Qt::LeftButton, BoxOf(60, 50), Qt::ControlModifier);
    ASSERT_TRUE(doc.HasLineSelection());
    // The length follows the snapped end: 50 times the square root of 2 is 70.7.
    EXPECT_EQ(doc.SelectionStatusText(), "Line:   70.7  [10,10] [60,60]");
}

TEST_F(MouseTools, LineClickSelectsNothing) {
    kind = dkLine;
    TVelmoDocument& doc = Open(150, 100);
    Drag(Qt::LeftButton, BoxOf(10, 10), BoxOf(11, 10));
    EXPECT_TRUE(wasClick);
    EXPECT_FALSE(doc.HasLineSelection());
}

TEST_F(MouseTools, CtrlLinksPanAndZoomToTheOtherWindows) {
    TLinkedWindows windows(journal);
    // Set before the gestures, so that linked pans and zooms reach the recording object.
    DocumentServices().Documents = &windows;
    kind = dkPan;
    Open(1000, 800);
    const int x0 = panel.ScrollX(), y0 = panel.ScrollY();
    // Ctrl is down from the press on, while the releases come without it and add no entry.
    Press(Qt::RightButton, {100, 80}, Qt::ControlModifier);
    Move({90, 80}, Qt::ControlModifier | Qt::ShiftModifier);
    Release(Qt::RightButton, {90, 80});
    kind = dkZoom;
    Press(Qt::MiddleButton, {100, 150}, Qt::ControlModifier);
    Move({100, 120}, Qt::ControlModifier);
    Release(Qt::MiddleButton, {100, 120});
    // The whole journal is compared, so an extra or repeated call fails too. PanAll gets the new
    // absolute scroll position: 10 pixels of mouse movement add 20 to x0, and y0 stays. The zoom
    // drag of 30 pixels gives level 1.
    EXPECT_EQ(journal.Calls, (std::vector<std::string>{"SyncScroll",
                                                       "PanAll " + std::to_string(x0 + 20) + " " + std::to_string(y0) +
                                                           " same size",
                                                       "ZoomAll 1 same size"}));
}
