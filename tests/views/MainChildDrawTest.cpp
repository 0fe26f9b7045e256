/*
 * Checks what an image window really paints by grabbing it and reading single pixels. A test opens
 * an image, sets a selection, switch, display range or zoom, grabs again, and uses BoxOf to turn
 * image coordinates into positions in the grab. The overlay tests work on black images, so a lit
 * pixel there means that something was drawn on top.
 */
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
    // Counts lit pixels down the left edge and asks for more than five, so gaps in the line are
    // tolerated. The black centre at (15, 10) shows that the frame is not filled.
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
    // After the first grab the deletion is still pending; the second grab repaints without the
    // cross and clears the flag.
    EXPECT_TRUE(window->NeedDeleteFlash());
    shown = Grab();
    EXPECT_TRUE(IsBlack(shown, arm));
    EXPECT_FALSE(window->NeedDeleteFlash());
}

TEST_F(MainChildFixture, TheGridFollowsItsSwitch) {
    Open(100, 80);
    Options().Image.GridX = 4;
    Options().Image.GridY = 2;
    // Four columns over 100 pixels put lines at x = 25, 50 and 75, so x = 75 is on a line and x =
    // 60 between two.
    const QPoint onLine = BoxOf(75, 10);
    EXPECT_TRUE(IsBlack(Grab(), onLine));
    Options().Run.ShowGrid = true;
    EXPECT_FALSE(IsBlack(Grab(), onLine));
    EXPECT_TRUE(IsBlack(Grab(), BoxOf(60, 10)));
}

TEST_F(MainChildFixture, ThePictureFollowsTheDisplayRangeTheZoomAndToolsThatPaintTheShownPixels) {
    Open(300, 200, [](int x, int y) { return static_cast<float>((x + 2 * y) % 256); });
    // The colour of an image pixel as the display shows it, pixel by pixel.
    const auto colour = [&](int x, int y) { return QColor::fromRgb(document->Image().GetDisplayColor(x, y, false)); };
    const auto shownAt = [&](const QImage& shown, int x, int y, QPoint within = {}) {
        return QColor(shown.pixel(BoxOf(x, y) + within));
    };
    EXPECT_EQ(shownAt(Grab(), 120, 50), QColor(220, 220, 220));
    document->SetVisualization(0, 0, 110);
    document->UpdateAllViews();
    QImage shown = Grab();
    // These pixels hold 220, 0, 73 and 43: one above the top level of 110, one at zero and two in
    // between.
    for (const auto& [x, y] : {std::pair{120, 50}, {56, 100}, {7, 33}, {299, 0}}) EXPECT_EQ(shownAt(shown, x, y), colour(x, y));
    EXPECT_EQ(shownAt(shown, 120, 50), QColor(255, 255, 255));
    window->SetZoom(2);
    int centreX = 0, centreY = 0;
    window->PointOfCenter(centreX, centreY);
    shown = Grab();
    for (int dx = -2; dx <= 2; ++dx) {
        EXPECT_EQ(shownAt(shown, centreX + dx, centreY), colour(centreX + dx, centreY)) << dx;
        // A magnified pixel is a block of its colour.
        EXPECT_EQ(shownAt(shown, centreX + dx, centreY, {1, 1}), colour(centreX + dx, centreY)) << dx;
    }
    // A tool's marks in the full-size picture show until the picture is rendered again.
    window->SetZoom(0);
    TBitmap* view = window->ViewBitmap();
    ASSERT_NE(view, nullptr);
    view->SetPixel(120, 50, 0xFF0000);
    // Shows the existing picture with the red pixel in it. The later UpdateAllViews renders from
    // the data, where 220 lies above 110 and gives white again.
    window->DrawView();
    EXPECT_EQ(shownAt(Grab(), 120, 50), QColor(255, 0, 0));
    document->UpdateAllViews();
    EXPECT_EQ(shownAt(Grab(), 120, 50), QColor(255, 255, 255));
}
