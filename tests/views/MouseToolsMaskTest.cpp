/*
 * Drives mask tools and annotation dragging through mouse presses, moves and releases on a small
 * document at 1:1, then checks the mask, the rectangles, the status text and the journal of calls.
 * Mask tests set the dragger kind together with the mask tool in the run options. The fixture
 * keeps the current dragger between events, so a path can span several clicks while other gestures
 * end on release. Positions are given in image pixels and turned into panel positions by BoxOf.
 */
#include "tests/views/MouseToolsTestSupport.h"

#include "views/Annotation.h"

namespace {
struct MouseToolsMask : MouseToolFixture {
    // Mask mode with that tool on a document of 100 x 80 in a panel at 1:1.
    TVelmoDocument& OpenInMaskMode(int toolKind, uint8_t tool) {
        kind = toolKind;
        TVelmoDocument& doc = Open(100, 80);
        // A new image's pixels are whatever its memory held before.
        doc.Image().Fill(0);
        Options().Run.EditMode = 3;
        Options().Run.MaskTool = tool;
        return doc;
    }
    TQMask& Mask() { return document->Image().GetMask(); }
    // The square (10..19, 10..19) selected.
    void SelectSquare() {
        // The mask is cleared after allocation, so that nothing but the square is selected.
        Mask().Allocate();
        Mask().Fill(0);
        Mask().FillShape(10, 10, 19, 19, 65535, false);
    }
    uint16_t MaskAt(int x, int y) { return Mask().GetValueSafe(x, y); }
    void Click(Qt::MouseButton b, int x, int y) {
        Press(b, BoxOf(x, y));
        Release(b, BoxOf(x, y));
    }
};

struct MouseToolsAnnotation : MouseToolFixture {
    MouseToolsAnnotation() : editor(journal) {
        DocumentServices().AnnotationEditor = &editor;
        kind = dkAnnotate;
        Open(100, 80);
        auto annotation = std::make_unique<TAnnotation>();
        annotation->Text = "M 51";
        annotation->Rect = {20, 20, 60, 50};
        // The pointer is taken before the move below, which gives the annotation to the document.
        // After that the unique_ptr is empty.
        label = annotation.get();
        document->Annotations().Add(std::move(annotation));
        document->Annotations().Select(label);
        document->SetAnnotationsModified(false);
        // Adding and selecting may leave traces, so the flag and the journal start afresh and show
        // the effects of the drag alone.
        journal.Calls.clear();
    }
    TFakeAnnotationEditor editor;
    TAnnotation* label = nullptr;
};
} // namespace

TEST_F(MouseToolsMask, PathByClicksIsFilledOnARightClick) {
    OpenInMaskMode(dkPath, 2);
    for (const auto& [x, y] : {std::pair{10, 10}, {60, 10}, {60, 50}, {30, 60}, {10, 50}}) Click(Qt::LeftButton, x, y);
    ASSERT_TRUE(dragger);
    // Finishing a click does not end the path; the dragger stays and has one point per click.
    EXPECT_EQ(dynamic_cast<TDraggerPath&>(*dragger).Points().Count(), 5);
    Move(BoxOf(40, 40));
    EXPECT_EQ(status, "Points = 5   (right click to finish)");
    // rubber band from the last point, and back to the first
    EXPECT_EQ(panel.XorShapes(TXorGroup::Feedback),
              (std::vector<TPanelShape>{{TPanelShapeKind::Line, 10, 50, 40, 40}, {TPanelShapeKind::Line, 10, 10, 40, 40}}));
    Click(Qt::RightButton, 40, 40);
    EXPECT_FALSE(dragger);
    EXPECT_TRUE(panel.XorShapes(TXorGroup::Feedback).empty());
    EXPECT_NE(MaskAt(30, 30), 0);
    EXPECT_EQ(MaskAt(80, 70), 0);
    EXPECT_EQ(journal.CountOf("UpdateDocumentMenus"), 1);
}

TEST_F(MouseToolsMask, PathEndsWithAClickOnItsLastPoint) {
    OpenInMaskMode(dkPath, 2);
    // The fourth click repeats the third and closes the triangle (10, 10), (60, 10), (60, 50). Its
    // slanted side is at y = 42 for x = 50, so (50, 20) is inside; at x = 20 it is at y = 18, so
    // (20, 40) is outside.
    for (const auto& [x, y] : {std::pair{10, 10}, {60, 10}, {60, 50}, {60, 50}}) Click(Qt::LeftButton, x, y);
    EXPECT_FALSE(dragger);
    EXPECT_NE(MaskAt(50, 20), 0);
    EXPECT_EQ(MaskAt(20, 40), 0);
}

TEST_F(MouseToolsMask, PathByDraggingFixesAPointEveryFourPixels) {
    OpenInMaskMode(dkPath, 2);
    Press(Qt::LeftButton, BoxOf(10, 10));
    Move(BoxOf(12, 10)); // too short to fix a point
    Move(BoxOf(40, 10));
    Move(BoxOf(40, 60));
    Release(Qt::LeftButton, BoxOf(40, 60));
    ASSERT_TRUE(dragger);
    // The press and the two long moves give three points. The release on the last one neither adds
    // a fourth nor ends the path.
    EXPECT_EQ(dynamic_cast<TDraggerPath&>(*dragger).Points().Count(), 3);
    // Nothing is filled while the path is still open.
    EXPECT_FALSE(MaskAt(35, 15));
    Click(Qt::RightButton, 40, 60);
    EXPECT_NE(MaskAt(35, 15), 0);
    EXPECT_EQ(MaskAt(15, 50), 0);
}

TEST_F(MouseToolsMask, PathDoubleClickOnItsStartCancelsAndClearsTheMask) {
    OpenInMaskMode(dkPath, 2);
    SelectSquare();
    Click(Qt::LeftButton, 40, 40);
    ASSERT_TRUE(dragger);
    // The path has one point, so its last point is also its start. The second click therefore
    // cancels instead of filling, and the earlier square goes with the mask's memory.
    Click(Qt::LeftButton, 40, 40);
    EXPECT_FALSE(dragger);
    EXPECT_FALSE(Mask().IsAllocated());
    EXPECT_EQ(journal.CountOf("RedrawFromImage"), 1);
}

TEST_F(MouseToolsMask, PathEndedByTheMiddleButtonLeavesTheMask) {
    OpenInMaskMode(dkPath, 2);
    for (const auto& [x, y] : {std::pair{10, 10}, {60, 10}, {60, 50}}) Click(Qt::LeftButton, x, y);
    // Three points would be enough for a fill, but this button ends the path without one.
    Click(Qt::MiddleButton, 30, 30);
    EXPECT_FALSE(dragger);
    EXPECT_FALSE(Mask().IsAllocated());
}

TEST_F(MouseToolsMask, MoveShiftsTheMaskByTheDrag) {
    OpenInMaskMode(dkMove, 4);
    SelectSquare();
    Press(Qt::LeftButton, BoxOf(15, 15));
    Move(BoxOf(20, 12));
    EXPECT_EQ(status, "DX DY = 5 -3  ");
    EXPECT_EQ(DraggerDelta(*dragger), (TDragPoint{5, -3}));
    Release(Qt::LeftButton, BoxOf(20, 12));
    // The square 10..19 moves to columns 15..24 and rows 7..16. (24, 7) is its new corner, and
    // (12, 18) is a spot it has left.
    EXPECT_NE(MaskAt(24, 7), 0);
    EXPECT_EQ(MaskAt(12, 18), 0);
    EXPECT_EQ(journal.CountOf("DrawView"), 2); // the move, then the end without shading
}

TEST_F(MouseToolsMask, FillClickFillsAndADoubleClickClears) {
    OpenInMaskMode(dkFill, 3);
    Click(Qt::LeftButton, 33, 33);
    EXPECT_NE(MaskAt(90, 5), 0); // an even image is one region
    EXPECT_EQ(journal.CountOf("UpdateDocumentMenus"), 1);
    // The same pixel again, soon enough to count as a double click, drops the mask that the first
    // click filled.
    Click(Qt::LeftButton, 33, 33);
    EXPECT_FALSE(Mask().IsAllocated());
}

TEST_F(MouseToolsMask, APressInAnotherWindowNeverCompletesADoubleClick) {
    OpenInMaskMode(dkFill, 3);
    TVelmoDocument& other = Windowed(100, 80);
    other.Image().Fill(0);
    TImaPanel otherPanel;
    otherPanel.resize(300, 200);
    otherPanel.SetImageSize(100, 80, 0);
    otherPanel.show();
    // The other window's click, then one on the same pixel here: two first clicks.
    for (TImaPanel* on : {&otherPanel, &panel}) {
        // Each window gets a new dragger, so only a press remembered outside the dragger could
        // join the two clicks. The pixel is the same and the time short, which leaves the window
        // as the difference.
        std::unique_ptr<TDragger> fill = CreateDragger(dkFill);
        TVelmoDocument* target = on == &panel ? document : &other;
        fill->Start(on, target, 0, 33, 33);
        fill->MouseDown(33, 33, 0);
        fill->MouseUp(33, 33, Qt::LeftButton, 0);
        EXPECT_FALSE(fill->DoubleClicked());
        EXPECT_TRUE(target->Image().GetMask().IsAllocated());
    }
}

TEST_F(MouseToolsMask, FillDragFillsNothing) {
    OpenInMaskMode(dkFill, 3);
    // Ten pixels of movement are too many for a click, and this tool acts on clicks.
    Drag(Qt::LeftButton, BoxOf(61, 61), BoxOf(71, 61));
    EXPECT_FALSE(Mask().IsAllocated());
}

TEST_F(MouseToolsMask, BrushStrokeGoesIntoTheMask) {
    OpenInMaskMode(dkBrush, 5);
    // The brush needs a 32-bit view bitmap; with a 24-bit one the same kind of drag leaves the
    // mask unallocated.
    document->ViewBitmap()->SetSize(100, 80, TPixelFormat::pf32bit);
    Options().Run.BrushSize = 5;
    Press(Qt::LeftButton, BoxOf(20, 20));
    Move(BoxOf(40, 20));
    Release(Qt::LeftButton, BoxOf(40, 20));
    // No event falls on column 30, so the stroke has to be filled in between the mouse positions.
    // With size 5 it reaches row 22, two above its centre, but not row 30.
    EXPECT_NE(MaskAt(30, 20), 0);
    EXPECT_NE(MaskAt(20, 22), 0);
    EXPECT_EQ(MaskAt(30, 30), 0);
    EXPECT_EQ(journal.CountOf("DrawView"), 2);
}

TEST_F(MouseToolsMask, BrushDoubleClickClearsTheMask) {
    OpenInMaskMode(dkBrush, 5);
    document->ViewBitmap()->SetSize(100, 80, TPixelFormat::pf32bit);
    Click(Qt::LeftButton, 77, 27);
    EXPECT_NE(MaskAt(77, 27), 0);
    // The second click removes the whole mask, including the dab just painted by the first.
    Click(Qt::LeftButton, 77, 27);
    EXPECT_FALSE(Mask().IsAllocated());
}

TEST_F(MouseToolsMask, BrushWithoutA32BitViewBitmapPaintsNothing) {
    OpenInMaskMode(dkBrush, 5);
    document->ViewBitmap()->SetSize(100, 80, TPixelFormat::pf24bit);
    Drag(Qt::LeftButton, BoxOf(50, 50), BoxOf(60, 50));
    EXPECT_FALSE(dragger);
    EXPECT_FALSE(Mask().IsAllocated());
}

TEST_F(MouseToolsAnnotation, DragMovesTheWholeAnnotation) {
    Press(Qt::LeftButton, BoxOf(40, 35));
    Move(BoxOf(50, 30));
    // The mouse moved by (10, -5) and both corners follow, so the size stays 40 x 30.
    EXPECT_EQ(label->Rect, (TAnnotRect{30, 15, 70, 45}));
    EXPECT_TRUE(document->AnnotationsModified());
    EXPECT_EQ(journal.CountOf("Editor Show M 51"), 1);
    EXPECT_EQ(journal.CountOf("RedrawFromImage"), 1);
    // narrowed by one pixel at the image edge
    Move(BoxOf(99, 30));
    // Mouse column 99 is taken as 98. The shift is measured from the press at column 40 and not
    // from the previous move: 20 + 58 = 78.
    EXPECT_EQ(label->Rect.X1, 20 + 98 - 40);
    Release(Qt::LeftButton, BoxOf(99, 30));
    EXPECT_FALSE(dragger);
}

TEST_F(MouseToolsAnnotation, DragOnACornerMovesThatCorner) {
    Press(Qt::LeftButton, BoxOf(60, 50));
    // Corner 2 is (X2, Y2), so X1 and Y1 stay at 20 while the other two follow the mouse.
    EXPECT_EQ(dynamic_cast<TDraggerAnnotate&>(*dragger).Corner(), 2);
    Move(BoxOf(70, 55));
    EXPECT_EQ(label->Rect, (TAnnotRect{20, 20, 70, 55}));
    Release(Qt::LeftButton, BoxOf(70, 55));
}

TEST_F(MouseToolsAnnotation, SmallMovesAndUnselectedAnnotationsStayPut) {
    Press(Qt::LeftButton, BoxOf(40, 35));
    // Two pixels are too few to start the move.
    Move(BoxOf(42, 35));
    EXPECT_EQ(label->Rect, (TAnnotRect{20, 20, 60, 50}));
    // The drag is still running when the selection goes, so the long move that follows finds
    // nothing to shift.
    document->Annotations().Unselect();
    Move(BoxOf(60, 35));
    Release(Qt::LeftButton, BoxOf(60, 35));
    EXPECT_EQ(label->Rect, (TAnnotRect{20, 20, 60, 50}));
    EXPECT_FALSE(document->AnnotationsModified());
}
