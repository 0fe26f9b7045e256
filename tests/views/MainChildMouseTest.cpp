/*
 * Plays mouse presses, moves and releases on an open image window and checks what the current mode
 * makes of them. Options().Run.EditMode and, for masks, MaskTool choose the tool; a press may
 * create a dragger, which takes the moves until it is released or the path is closed. The results
 * are read from the document's selection, points, stars, mask and annotations, and from the
 * panel's scroll position. After a finished drag the tests expect no dragger to be left and the
 * scroll timer to be stopped.
 */
#include "tests/views/MainChildTestSupport.h"

#include "core/uVelmorix.h"
#include "views/Annotation.h"
#include "views/MainChildMenu.h"
#include "views/MouseTools.h"

#include <QLabel>
#include <QMdiArea>

#include <QTimer>

namespace {
struct MainChildMouse : MainChildFixture {
    void SetMaskMode(int tool) {
        // Tools are looked at only in edit mode 3, so both options are set together.
        Options().Run.EditMode = 3;
        Options().Run.MaskTool = static_cast<uint8_t>(tool);
    }
    // A mask value of 65535 means selected and 0 not selected.
    int Selected(int x, int y) const { return document->Image().GetMask().GetValueSafe(x, y); }
};
} // namespace

TEST_F(MainChildMouse, ADragSelectsARectangleAndAClickOnItOnlyRemovesIt) {
    Open(60, 50);
    Drag(Qt::LeftButton, BoxOf(5, 5), BoxOf(20, 15));
    ASSERT_TRUE(document->HasRectSelection());
    const TRectEx r = document->SelectionRect();
    EXPECT_EQ(r.Left, 5);
    EXPECT_EQ(r.Right, 20);
    EXPECT_EQ(r.Bottom, 5);
    EXPECT_EQ(r.Top, 15);
    EXPECT_EQ(window->Dragger(), nullptr);
    EXPECT_FALSE(window->TimerScroll()->isActive());

    // The first click uses itself up on removing the rectangle, so no point may appear; the second
    // click on the same spot then marks one.
    Click(BoxOf(30, 30));
    EXPECT_FALSE(document->HasRectSelection());
    EXPECT_EQ(document->Points().Count(), 0);
    Click(BoxOf(30, 30));
    ASSERT_EQ(document->Points().Count(), 1);
    EXPECT_EQ(document->Points()[0].X, 30);
    EXPECT_EQ(document->Points()[0].Y, 30);
    // A click on the point removes it again.
    Click(BoxOf(30, 30));
    EXPECT_EQ(document->Points().Count(), 0);
}

// Among the main window's images: a click on one behind the active one brings it in front and
// marks nothing; the next click marks its point.
TEST_F(MainChildMouse, TheFirstClickOnAWindowBehindOnlyActivatesIt) {
    QMdiArea area;
    area.resize(800, 600);
    InstallImageWindowFactory([&area] { return &area; });
    area.show();
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    TMainChild& behind = Open(60, 50);
    // Open moves the fixture's window and document to the newest image. The first pair is kept
    // here and put back below, since BoxOf and Click work on those members.
    TVelmoDocument* behindDocument = document;
    QPointer<TMainChild> front = &Open(60, 50);
    area.setActiveSubWindow(front.data());
    QCoreApplication::processEvents();
    ASSERT_EQ(area.activeSubWindow(), front.data());
    window = &behind;
    document = behindDocument;
    // Ctrl is tried as well because a Ctrl click would add a star rather than a point; neither may
    // happen on the activating click.
    for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers{}, Qt::KeyboardModifiers{Qt::ControlModifier}}) {
        Click(BoxOf(30, 30), modifiers);
        EXPECT_EQ(area.activeSubWindow(), &behind);
        EXPECT_EQ(document->Points().Count(), 0);
        EXPECT_EQ(document->Stars().Count(), 0);
        QCoreApplication::processEvents();
        // Brings the other window in front again, so that the next round starts with this one
        // behind.
        area.setActiveSubWindow(front.data());
        QCoreApplication::processEvents();
    }
    area.setActiveSubWindow(&behind);
    QCoreApplication::processEvents();
    Click(BoxOf(30, 30));
    EXPECT_EQ(document->Points().Count(), 1);
    delete front.data();
}

TEST_F(MainChildMouse, CtrlClickAddsAStarAndRemovesItAgain) {
    // A round star on a background of 10 with its peak of 210 at (30, 25), so that the click finds
    // something to measure.
    Open(60, 50, [](int x, int y) { return 10 + 200 * std::exp(-((x - 30) * (x - 30) + (y - 25) * (y - 25)) / 4.0f); });
    Click(BoxOf(30, 25), Qt::ControlModifier);
    ASSERT_EQ(document->Stars().Count(), 1);
    EXPECT_EQ(document->Points().Count(), 0);
    EXPECT_EQ(window->StarCoord().x, -1);
    Click(BoxOf(30, 25), Qt::ControlModifier);
    EXPECT_EQ(document->Stars().Count(), 0);
}

TEST_F(MainChildMouse, ARightClickDoesNotScrollAndARightDragPans) {
    Open(2000, 1500);
    TImaPanel& panel = *window->ImPanel();
    // Panning needs an image larger than the view; without a visible bar the scroll position could
    // not change.
    ASSERT_TRUE(panel.Geometry().HBar().Visible);
    const int startX = panel.ScrollX(), startY = panel.ScrollY();
    Click(QPoint(100, 100), {}, Qt::RightButton);
    EXPECT_EQ(panel.ScrollX(), startX);
    EXPECT_EQ(panel.ScrollY(), startY);
    EXPECT_EQ(window->Dragger(), nullptr);

    // The mouse goes 30 left and 10 up, so the view must scroll 60 right and 20 down.
    Drag(Qt::RightButton, QPoint(100, 100), QPoint(70, 90));
    // Twice the mouse's way at 1:1, the other way round.
    EXPECT_EQ(panel.ScrollX(), startX + 60);
    EXPECT_EQ(panel.ScrollY(), startY + 20);
    EXPECT_EQ(window->Dragger(), nullptr);
}

TEST_F(MainChildMouse, AMiddleDragZooms) {
    Open(200, 150);
    Press(Qt::MiddleButton, QPoint(50, 100));
    // Moving up by 24 pixels is one zoom step, shown as 200% in the title; the next 24 pixels make
    // the second step within the same drag.
    Move(QPoint(50, 76));
    EXPECT_EQ(window->GetZoom(), 1);
    EXPECT_EQ(window->windowTitle(), "#1 m42.fit  [200%]");
    Move(QPoint(50, 52));
    Release(Qt::MiddleButton, QPoint(50, 52));
    EXPECT_EQ(window->GetZoom(), 2);
    EXPECT_EQ(window->Dragger(), nullptr);
}

TEST_F(MainChildMouse, FreeProfileModeDrawsALineAndRunsTheProfile) {
    Open(60, 50);
    Options().Run.EditMode = 1;
    Drag(Qt::LeftButton, BoxOf(5, 5), BoxOf(40, 5));
    ASSERT_TRUE(document->HasLineSelection());
    EXPECT_EQ(journal.CountOf("Click ProfileFree1"), 1);
}

TEST_F(MainChildMouse, MaskShapesFillAndMoveInMaskMode) {
    // Two flat halves that meet at x = 30 give the click with tool 3 below a clear border to stop
    // at.
    Open(60, 50, [](int x, int) { return x < 30 ? 10.0f : 200.0f; });
    SetMaskMode(0);
    Drag(Qt::LeftButton, BoxOf(5, 5), BoxOf(15, 15));
    EXPECT_EQ(Selected(10, 10), 65535);
    EXPECT_EQ(Selected(20, 10), 0);
    EXPECT_FALSE(document->HasRectSelection());

    SetMaskMode(4);
    Move(BoxOf(10, 10));
    EXPECT_EQ(Box()->cursor().shape(), Qt::SizeAllCursor);
    // The whole mask moves by 20 columns: the pixel at x = 30 becomes selected and the old place
    // at x = 10 is emptied.
    Drag(Qt::LeftButton, BoxOf(10, 10), BoxOf(30, 10));
    EXPECT_EQ(Selected(30, 10), 65535);
    EXPECT_EQ(Selected(10, 10), 0);
    // A press outside the selection starts no move.
    Press(Qt::LeftButton, BoxOf(50, 40));
    EXPECT_EQ(window->Dragger(), nullptr);
    Release(Qt::LeftButton, BoxOf(50, 40));

    SetMaskMode(3);
    // Clears the moved rectangle, so what is selected afterwards comes from the click alone. It
    // lands in the bright half and must not reach the dark pixel at (10, 25).
    document->ClearMask();
    Click(BoxOf(45, 25));
    EXPECT_EQ(Selected(45, 25), 65535);
    EXPECT_EQ(Selected(10, 25), 0);
}

TEST_F(MainChildMouse, ThePathToolTakesClicksUntilARightClick) {
    Open(60, 50);
    SetMaskMode(2);
    Click(BoxOf(10, 10));
    // Unlike a drag, the path keeps its dragger after the button is released, so that later clicks
    // can add corners.
    ASSERT_NE(window->Dragger(), nullptr);
    Click(BoxOf(40, 10));
    Click(BoxOf(40, 40));
    Click(BoxOf(10, 40));
    // Four corners are set but nothing is filled yet; the right click closes the square from 10 to
    // 40, which holds (25, 25) and not (50, 25).
    EXPECT_EQ(Selected(25, 25), 0);
    Click(BoxOf(10, 40), {}, Qt::RightButton);
    EXPECT_EQ(window->Dragger(), nullptr);
    EXPECT_EQ(Selected(25, 25), 65535);
    EXPECT_EQ(Selected(50, 25), 0);
}

TEST_F(MainChildMouse, TheBrushPaintsTheMaskAndItsMarkerFollows) {
    Open(60, 50);
    SetMaskMode(5);
    Options().Run.BrushSize = 6;
    Move(BoxOf(20, 20));
    EXPECT_TRUE(window->BrushMarkerActive());
    // The marker is a single shape in its own group, replaced as the mouse moves and not added to.
    EXPECT_EQ(window->ImPanel()->XorShapes(TXorGroup::BrushMarker).size(), 1u);
    Drag(Qt::LeftButton, BoxOf(20, 20), BoxOf(35, 20));
    EXPECT_EQ(Selected(28, 20), 65535);
    EXPECT_EQ(Selected(28, 40), 0);
    SetMaskMode(1);
    // Changing the tool does not take the marker away by itself in this test; it is checked after
    // the next move.
    Move(BoxOf(5, 5));
    EXPECT_FALSE(window->BrushMarkerActive());
    EXPECT_TRUE(window->ImPanel()->XorShapes(TXorGroup::BrushMarker).empty());
}

TEST_F(MainChildMouse, AnnotationModeSelectsAndDragsTheAnnotation) {
    Open(300, 200);
    Options().Run.EditMode = 2;
    auto note = std::make_unique<TAnnotation>();
    note->Rect = {100, 100, 140, 130};
    document->Annotations().Add(std::move(note));
    // This click misses the annotation, so nothing is selected and no drag begins.
    Click(BoxOf(10, 10));
    EXPECT_EQ(document->Annotations().Selected(), nullptr);
    EXPECT_EQ(window->Dragger(), nullptr);
    // Pressing inside the annotation selects it and drags it in one go. The way is (30, -10), so
    // the corner (100, 100) moves to (130, 90).
    Drag(Qt::LeftButton, BoxOf(120, 115), BoxOf(150, 105));
    const TAnnotation* selected = document->Annotations().Selected();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->Rect.X1, 130);
    EXPECT_EQ(selected->Rect.Y1, 90);
    EXPECT_TRUE(document->AnnotationsModified());
}

TEST_F(MainChildMouse, ADragNearTheEdgeScrollsOnTheTimer) {
    Open(2000, 1500);
    TImaPanel& panel = *window->ImPanel();
    const int start = panel.ScrollX();
    // Two pixels inside the right edge is close enough to start the scroll timer.
    const int right = panel.PaintBox()->width() - 2;
    Press(Qt::LeftButton, QPoint(right - 100, 100));
    Move(QPoint(right, 100));
    EXPECT_TRUE(window->TimerScroll()->isActive());
    // The mouse stays still from here on, so any scrolling comes from the timer. The long limit is
    // for slow machines; the wait ends once the panel has moved.
    EXPECT_TRUE(WaitFor([&] { return panel.ScrollX() > start; }, 10000));
    Release(Qt::LeftButton, QPoint(right, 100));
    EXPECT_FALSE(window->TimerScroll()->isActive());
}

TEST_F(MainChildMouse, ARightClickAndTheMenuKeyOpenThePopUpMenu) {
    Open(60, 50);
    Click(BoxOf(20, 20), {}, Qt::RightButton);
    EXPECT_TRUE(window->PopupChild()->isVisible());
    window->PopupChild()->hide();
    // The same button with movement pans the view, so the menu must stay closed on release.
    Drag(Qt::RightButton, BoxOf(20, 20), BoxOf(40, 20));
    EXPECT_FALSE(window->PopupChild()->isVisible());
    Key(Qt::Key_Menu);
    EXPECT_TRUE(window->PopupChild()->isVisible());
    // The key has no mouse position to go by, so the menu opens at the fixed point (200, 50) of
    // the window's widget.
    EXPECT_EQ(window->PopupChild()->pos(), window->widget()->mapToGlobal(QPoint(200, 50)));
    window->PopupChild()->hide();
}

TEST_F(MainChildMouse, MovesWriteThePixelIntoTheStatusBar) {
    Open(60, 50, [](int x, int y) { return static_cast<float>(x + 100 * y); });
    Move(BoxOf(7, 3));
    EXPECT_EQ(window->CurrCoord().x, 7);
    EXPECT_EQ(window->CurrCoord().y, 3);
    EXPECT_EQ(mainWindow.LastStatus, "");
    EXPECT_GE(journal.CountOf("Status 2"), 1);
    // Drops the entries of the move above, so that the single UpdatePasteItems counted below
    // belongs to the hover.
    journal.Calls.clear();
    // Over the status text: the window's size and memory, and the paste items.
    QMouseEvent over(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window->LabStat(), &over);
    EXPECT_NE(mainWindow.LastStatus.find("Dim.X = 60"), std::string::npos);
    EXPECT_EQ(journal.CountOf("UpdatePasteItems"), 1);
}

TEST_F(MainChildMouse, AClickOnTheStatusTextTakesTheAutomaticLevels) {
    Open(60, 50, [](int x, int) { return 1000.0f + 10 * x; });
    // The levels depend on the stored range, which has to be refreshed after the pixels were
    // filled: 1000 to 1000 + 10 * 59 = 1590.
    document->UpdateDataRange();
    QTest::mouseClick(window->LabStat(), Qt::LeftButton);
    EXPECT_NE(document->VisualHigh(), 255);
    // The data go beyond 255, so the double click takes their full range and not 0 to 255.
    QTest::mouseDClick(window->LabStat(), Qt::LeftButton);
    EXPECT_EQ(document->VisualLow(), 1000);
    EXPECT_EQ(document->VisualHigh(), 1590);
}

TEST_F(MainChildMouse, MovesTellTheStarWindowAndHiddenMarksAreNotDrawn) {
    Open(60, 50);
    TFakeStarsView list(journal, "Stars");
    document->SetStarsView(&list);
    Move(BoxOf(12, 9));
    EXPECT_EQ(journal.CountOf("Stars SelectStarAt 12 9"), 1);

    document->Stars().AddStar(30, 25, 0, 7, 1, 10);
    const QImage marked = Grab();
    // The star stays in the document; the list's setting alone decides whether DrawView draws its
    // mark. Switching it back must give exactly the first picture.
    list.Marks = false;
    window->DrawView();
    const QImage unmarked = Grab();
    list.Marks = true;
    window->DrawView();
    EXPECT_NE(marked, unmarked);
    EXPECT_EQ(Grab(), marked);
    // Detaches the local list before it is destroyed, as the document outlives it.
    document->SetStarsView(nullptr);
}
