/*
 * Sends key and wheel events to an open image window and checks where they end up: in the
 * document's selection and display levels, in the scroll bars, in the run options, or as named
 * item clicks in the journal that stands for the main window. The return value of Key tells
 * whether the window took the key.
 */
#include "tests/views/MainChildTestSupport.h"

#include "core/uVelmorix.h"
#include "views/controls/FCBars.h"

#include <QWheelEvent>

namespace {
constexpr Qt::KeyboardModifiers CtrlPad = Qt::ControlModifier | Qt::KeypadModifier;

struct MainChildKeys : MainChildFixture {
    TRectEx Selection() const { return document->SelectionRect(); }
    // Takes its values in the order of SetSelectionRect: left, right, bottom, top. A failed
    // assertion here leaves this helper but not the calling test.
    void ExpectSelection(int left, int right, int bottom, int top) const {
        ASSERT_TRUE(document->HasRectSelection());
        const TRectEx r = Selection();
        EXPECT_EQ(r.Left, left);
        EXPECT_EQ(r.Right, right);
        EXPECT_EQ(r.Bottom, bottom);
        EXPECT_EQ(r.Top, top);
    }
};
} // namespace

TEST_F(MainChildKeys, CtrlNumpadFiveTogglesTheCentreSelectionClippedToTheImage) {
    Open(40, 40);
    EXPECT_TRUE(Key(Qt::Key_5, CtrlPad));
    ExpectSelection(0, 39, 0, 39);
    Key(Qt::Key_5, CtrlPad);
    EXPECT_FALSE(document->HasRectSelection());
}

TEST_F(MainChildKeys, CtrlNumpadPlusAndMinusStayInsideTheImage) {
    Open(100, 80);
    document->SetSelectionRect(2, 40, 30, 50);
    Key(Qt::Key_Plus, CtrlPad);
    // Plus moves the sides out by five and clips: 2 - 5 becomes 0, while 40, 30 and 50 become 45,
    // 25 and 55.
    ExpectSelection(0, 45, 25, 55);
    Key(Qt::Key_Minus, CtrlPad);
    // Minus starts from the clipped rectangle, so the left side becomes 0 + 5 = 5 and not the
    // original 2.
    ExpectSelection(5, 40, 30, 50);
    // Ten pixels wide: too narrow to shrink.
    document->SetSelectionRect(10, 19, 10, 40);
    // Both ends count, so 10 to 19 is ten pixels; five off either side would give 15 to 14.
    Key(Qt::Key_Minus, CtrlPad);
    ExpectSelection(10, 19, 10, 40);
    // Wide but eight pixels high: no inverted selection either.
    document->SetSelectionRect(10, 60, 10, 17);
    Key(Qt::Key_Minus, CtrlPad);
    ExpectSelection(10, 60, 10, 17);
}

TEST_F(MainChildKeys, ArrowsScrollTheBarsAndNeverReachTheMainWindow) {
    Open(2000, 1500);
    TImaPanel& panel = *window->ImPanel();
    TFastBar* bar = panel.VBar();
    const int start = bar->Position(), step = bar->SmallChange();
    // The keys come in opposite pairs, so the vertical bar must end where it began.
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) EXPECT_TRUE(Key(key)) << key;
    EXPECT_EQ(bar->Position(), start);
    Key(Qt::Key_Down);
    EXPECT_EQ(bar->Position(), start + step);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    const int box = panel.PaintBox()->height();
    // Shift adds a fifth of the box height plus 4: 64 for a box 300 high. With Ctrl as well it is
    // a thirtieth plus 4, or 14.
    EXPECT_EQ(bar->Position(), start + step + box / 5 + 4);
    // Numpad 8 is Up with Shift.
    Key(Qt::Key_8, Qt::KeypadModifier);
    EXPECT_EQ(bar->Position(), start + step);
    Key(Qt::Key_Down, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(bar->Position(), start + step + box / 30 + 4);
    EXPECT_EQ(bar->SmallChange(), step);
    EXPECT_EQ(panel.ScrollY(), bar->Position());
    EXPECT_TRUE(journal.Calls.empty());
}

TEST_F(MainChildKeys, KeysReachTheMainWindowItemsByName) {
    Open(40, 30);
    Key(Qt::Key_Plus, Qt::KeypadModifier);
    Key(Qt::Key_Minus, Qt::KeypadModifier);
    Key(Qt::Key_Return, Qt::ControlModifier);
    KeyUp(Qt::Key_F9, Qt::ShiftModifier | Qt::ControlModifier);
    KeyUp(Qt::Key_F9, Qt::ShiftModifier);
    // The whole journal is compared, so an extra click or another order fails too.
    EXPECT_EQ(journal.Calls, (std::vector<std::string>{"Click ZoomPlus", "Click ZoomMinus", "Click Grid1",
                                                        "Click NightView1"}));
    // The plus of the main keyboard is not the zoom key.
    EXPECT_FALSE(Key(Qt::Key_Plus));
}

TEST_F(MainChildKeys, PagesAndTheWheelStepTheDisplayLevels) {
    Open(40, 30);
    const float high = document->VisualHigh();
    Key(Qt::Key_PageDown);
    EXPECT_NE(document->VisualHigh(), high);
    // Sets a known top level first, so that one wheel notch (120) shows as a change from 255.
    document->SetVisualization(0, 0, 255);
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.data(), &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_NE(document->VisualHigh(), 255);
}

TEST_F(MainChildKeys, CtrlNumpadDecimalTogglesTheOtherStarSearch) {
    Open(40, 30);
    Key(Qt::Key_Period, CtrlPad);
    EXPECT_TRUE(Options().Run.AltStarSearch);
    // Without Ctrl the same key must leave the switch on.
    Key(Qt::Key_Period, Qt::KeypadModifier);
    EXPECT_TRUE(Options().Run.AltStarSearch);
    Key(Qt::Key_Period, CtrlPad);
    EXPECT_FALSE(Options().Run.AltStarSearch);
}
