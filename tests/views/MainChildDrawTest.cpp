#include "tests/views/MainChildTestSupport.h"

#include "core/uVelmorix.h"

namespace {
bool IsBlack(const QImage& image, QPoint at) { return QColor(image.pixel(at)) == QColor(0, 0, 0); }
} // namespace

TEST_F(MainChildFixture, PaintsTheSelectionFrameAndTheMarkedPoints) {
    Open(60, 50);
    document->SetSelectionRect(10, 20, 5, 15);
    QImage shown = Grab();
    const TPanelRect frame = window->ImPanel()->ImageRectToScreen(10, 5, 20, 15);
    int lit = 0;
    for (int y = frame.Top; y < frame.Bottom; ++y) lit += !IsBlack(shown, QPoint(frame.Left, y));
    EXPECT_GT(lit, 5);
    EXPECT_TRUE(IsBlack(shown, BoxOf(15, 10)));

    document->SetSelectionKind(skNone);
    document->AddPoint(40, 30);
    shown = Grab();
    const QPoint mark = BoxOf(40, 30);
    // The red pen's inverse merged into black sky.
    EXPECT_EQ(QColor(shown.pixel(mark + QPoint(3, 0))), QColor(0, 255, 255));
    EXPECT_EQ(QColor(shown.pixel(mark + QPoint(0, -5))), QColor(0, 255, 255));
    EXPECT_TRUE(IsBlack(shown, mark + QPoint(3, 3)));
}

TEST_F(MainChildFixture, AFlashCrossShowsOnceAndTheNextRepaintRemovesIt) {
    Open(100, 100);
    window->FlashCross(50, 50);
    const QPoint arm = BoxOf(50, 50) + QPoint(12, 0);
    QImage shown = Grab();
    EXPECT_FALSE(IsBlack(shown, arm));
    EXPECT_TRUE(window->NeedDeleteFlash());
    shown = Grab();
    EXPECT_TRUE(IsBlack(shown, arm));
    EXPECT_FALSE(window->NeedDeleteFlash());
}

TEST_F(MainChildFixture, TheGridFollowsItsSwitch) {
    Open(100, 80);
    Options().Image.GridX = 4;
    Options().Image.GridY = 2;
    const QPoint onLine = BoxOf(75, 10);
    EXPECT_TRUE(IsBlack(Grab(), onLine));
    Options().Run.ShowGrid = true;
    EXPECT_FALSE(IsBlack(Grab(), onLine));
    EXPECT_TRUE(IsBlack(Grab(), BoxOf(60, 10)));
}
