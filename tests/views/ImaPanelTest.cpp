/*
 * Tests the image panel as a real widget, mostly by grabbing its paint box and comparing pixels. A
 * test sets the paint callback, calls Show to fix the client size, image size and zoom, and then
 * Box, which makes the panel run that callback. The callbacks draw a bitmap, an image with a
 * stamp, or plain fills and frames. Bitmap row 0 appears at the bottom, while grabbed pictures
 * count rows from the top, so the expected values flip y. Other tests cover layout, mouse and
 * keyboard events.
 */
#include "views/ImaPanel.h"

#include "core/ImaColor.h"
#include "core/LibBitmap.h"
#include "tests/views/controls/TestApplication.h"
#include "views/controls/FCBars.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace {
struct ImaPanel : TWithApplication, ::testing::Test {
    TImaPanel panel;

    void Show(int width, int height, int level, int clientWidth = 300, int clientHeight = 200) {
        panel.resize(clientWidth, clientHeight);
        panel.SetImageSize(width, height, level);
        panel.show();
        panel.UpdateLayout();
    }
    // Grabbing renders the widget at once, so the paint callback runs inside this call and no
    // paint event has to be awaited.
    QImage Box() { return panel.PaintBox()->grab().toImage(); }
};

// Drops the alpha byte, leaving 0xRRGGBB for comparison.
uint32_t Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// Rows of distinct colours; the fourth byte carries tags as the program's rasters do.
TBitmap Striped(int width, int height, TPixelFormat format) {
    TBitmap bitmap(width, height, format);
    // Each row adds 5 to the red byte and each column 0x11 at the low end, so pixel (1, 1) is
    // 0x152041. The mask keeps larger bitmaps from running into the fourth byte.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, static_cast<uint32_t>(0x102030 + 0x050000 * y + 0x11 * x) & 0xFFFFFFu);
    if (format == TPixelFormat::pf32bit)
        for (int y = 0; y < height; ++y) bitmap.Row(y)[3] = 0xCC;
    return bitmap;
}
// Neighbouring pixels of distinct display colours, levels 0..255 shown as they are.
void FillDistinct(TQImage& image, int width, int height, bool colour) {
    image.Allocate(width, height, colour);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Levels wrap at 256. In grey one column changes the level by 7 and one row by 13, so
            // a view shifted by a pixel stands out well above the tolerance of 2 used for smoothed
            // views.
            const auto level = [](int v) { return static_cast<float>(v % 256); };
            if (colour)
                image.SetPixelRGB(x, y, level(x), level(3 * y), level(x * 5 + y * 11));
            else
                image.SetPixel(x, y, level(x * 7 + y * 13));
        }
    image.SetVisu(0, 0, 255);
}

// How many pixels differ by more than tolerance in a channel.
int DifferingPixels(const QImage& a, const QImage& b, int tolerance) {
    // A difference in size gives -1, so a caller expecting 0 fails in that case too.
    if (a.size() != b.size()) return -1;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const uint32_t p = Rgb(a, x, y), q = Rgb(b, x, y);
            for (int shift = 0; shift <= 16; shift += 8)
                if (std::abs(static_cast<int>(p >> shift & 255) - static_cast<int>(q >> shift & 255)) > tolerance) {
                    ++differing;
                    // One channel beyond the tolerance is enough; leaving the loop keeps the pixel
                    // from being counted twice.
                    break;
                }
        }
    return differing;
}
} // namespace

TEST_F(ImaPanel, ImagesShownFromTheirPlanesMatchTheirFullSizeRenderingBlitted) {
    // Odd sizes, so that reduced views end inside a screen pixel; scrolls to a corner, the middle
    // and past the end.
    const std::tuple<int, int> scrolls[] = {{0, 0}, {37, 21}, {5000, 5000}};
    for (const bool colour : {false, true}) {
        TQImage image;
        FillDistinct(image, 333, 251, colour);
        TBitmap full(333, 251, TPixelFormat::pf32bit);
        image.RenderToBitmap(full);
        for (int level = MinZoomLevel; level <= MaxZoomLevel; ++level)
            for (const auto& [x, y] : scrolls)
                for (const bool smooth : {false, true}) {
                    // Smoothing is compared at reduced levels alone, where several image pixels
                    // share one screen pixel.
                    if (smooth && level >= 0) continue;
                    Show(333, 251, level);
                    panel.ScrollTo(x, y, false, true);
                    // The expected picture is taken from the same panel with the same layout and
                    // scroll position, so a difference can come from the way of drawing alone.
                    panel.OnPBoxPaint = [&](QPainter& painter) { panel.BlitBitmap(painter, full, 0, 0, smooth); };
                    const QImage expected = Box();
                    // The stamp stays 1 for every level, scroll position and smoothing, so a
                    // change of view must bring the right pixels without a new stamp.
                    panel.OnPBoxPaint = [&](QPainter& painter) { EXPECT_TRUE(panel.ShowImage(painter, image, smooth, 1)); };
                    // A smoothed view mixes the same pixels; the painter's fixed-point steps drift by
                    // a level or two at a third, less than a neighbour's difference in grey.
                    EXPECT_EQ(DifferingPixels(Box(), expected, smooth ? 2 : 0), 0)
                        << "colour " << colour << " level " << level << " scroll " << x << "," << y << " smooth " << smooth;
                }
    }
}

TEST_F(ImaPanel, ScrollingStepByStepShowsWhatAFreshRenderingShows) {
    // Steps both ways, small and large, some of them not whole screen pixels at a reduced zoom.
    const std::tuple<int, int> steps[] = {{8, 0}, {0, 8}, {-3, 5}, {5, -2}, {-40, -40}, {1, 1}, {120, 7}, {-7, -120}};
    // A second panel, given the same size, zoom and scroll positions, draws from the full bitmap
    // and supplies the expected picture at each step.
    TImaPanel reference;
    for (const bool colour : {false, true}) {
        TQImage image;
        FillDistinct(image, 701, 533, colour);
        TBitmap full(701, 533, TPixelFormat::pf32bit);
        image.RenderToBitmap(full);
        for (const int level : {-2, -1, 0, 1, 3})
            for (const bool smooth : {false, true}) {
                if (smooth && level >= 0) continue;
                Show(701, 533, level);
                panel.OnPBoxPaint = [&](QPainter& painter) { EXPECT_TRUE(panel.ShowImage(painter, image, smooth, 1)); };
                reference.resize(panel.size());
                reference.SetImageSize(701, 533, level);
                reference.show();
                reference.UpdateLayout();
                reference.OnPBoxPaint = [&](QPainter& painter) { reference.BlitBitmap(painter, full, 0, 0, smooth); };
                int x = 100, y = 100;
                // The steps add up from (100, 100): the next to last reaches (191, 79) and the
                // last asks for row -41, beyond the top, so the limits are met as well.
                for (const auto& [dx, dy] : steps) {
                    x += dx;
                    y += dy;
                    panel.ScrollTo(x, y, false, true);
                    reference.ScrollTo(x, y, false, true);
                    // The panel is grabbed after every step, so each picture follows directly on
                    // the one drawn for the previous position.
                    const QImage scrolled = Box();
                    EXPECT_EQ(DifferingPixels(scrolled, reference.PaintBox()->grab().toImage(), smooth ? 2 : 0), 0)
                        << "colour " << colour << " level " << level << " smooth " << smooth << " at " << x << "," << y;
                }
            }
    }
}

TEST_F(ImaPanel, AShownImageIsRenderedAgainOnlyForANewStamp) {
    TQImage image;
    FillDistinct(image, 40, 30, false);
    // With 30 rows, row 29 is the top one, so this pixel appears at the top left of the box.
    image.SetPixel(0, 29, 200);
    uint64_t stamp = 1;
    // The stamp is captured by reference, so raising it below reaches the next paint.
    panel.OnPBoxPaint = [&](QPainter& painter) { panel.ShowImage(painter, image, false, stamp); };
    Show(40, 30, 0);
    EXPECT_EQ(Rgb(Box(), 0, 0), 0xC8C8C8u);
    image.SetPixel(0, 29, 100);
    // The image has changed but its stamp has not, so the old 200 (0xC8) is still shown. Whoever
    // changes an image must raise the stamp to see the new 100 (0x64).
    EXPECT_EQ(Rgb(Box(), 0, 0), 0xC8C8C8u);
    ++stamp;
    EXPECT_EQ(Rgb(Box(), 0, 0), 0x646464u);
}

TEST_F(ImaPanel, ShowsTheBitmapWithRowZeroAtTheBottom) {
    for (const TPixelFormat format : {TPixelFormat::pf32bit, TPixelFormat::pf24bit}) {
        const TBitmap bitmap = Striped(6, 4, format);
        panel.OnPBoxPaint = [&](QPainter& painter) { EXPECT_TRUE(panel.BlitBitmap(painter, bitmap, 0, 0, false)); };
        Show(6, 4, 0);
        const QImage shown = Box();
        ASSERT_EQ(shown.size(), QSize(6, 4));
        // The four rows are flipped: bitmap row 0 is looked up in screen row 3.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) EXPECT_EQ(Rgb(shown, x, 3 - y), bitmap.GetPixel(x, y)) << x << "," << y;
    }
}

TEST_F(ImaPanel, MagnifiedBitmapsShowWholePixelBlocks) {
    const TBitmap bitmap = Striped(6, 4, TPixelFormat::pf32bit);
    panel.OnPBoxPaint = [&](QPainter& painter) { panel.BlitBitmap(painter, bitmap, 0, 0, false); };
    Show(6, 4, 2);
    const QImage shown = Box();
    ASSERT_EQ(shown.size(), QSize(18, 12));
    // Every 3 x 3 block has one colour: screen pixel (17, 11) belongs to column 5 and row 3 - 3 =
    // 0.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 18; ++x) EXPECT_EQ(Rgb(shown, x, y), bitmap.GetPixel(x / 3, 3 - y / 3)) << x << "," << y;
}

TEST_F(ImaPanel, ReducedBitmapsKeepTheirColoursWhenSmoothed) {
    TBitmap bitmap(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            bitmap.SetPixel(x, y, y < 24 ? 0x3050A0 : 0xC08020);
            // The fourth byte varies from pixel to pixel; if smoothing took it for opacity, the
            // colours would change.
            bitmap.Row(y)[4 * x + 3] = static_cast<uint8_t>(x * 7 + y);
        }
    panel.OnPBoxPaint = [&](QPainter& painter) { panel.BlitBitmap(painter, bitmap, 0, 0, true); };
    Show(64, 48, -2);
    const QImage shown = Box();
    // A third of 64 x 48 is 21.33 x 16, and the broken column is dropped.
    ASSERT_EQ(shown.size(), QSize(21, 16));
    // The halves meet at screen row 8, so rows 1 and 14 are far enough away for smoothing not to
    // mix the two colours.
    EXPECT_EQ(Rgb(shown, 10, 1), 0xC08020u);
    EXPECT_EQ(Rgb(shown, 10, 14), 0x3050A0u);
}

TEST_F(ImaPanel, ScrolledViewsShowTheScrolledPartAndFillWhatLiesBeyondTheBitmap) {
    const TBitmap bitmap = Striped(400, 300, TPixelFormat::pf32bit);
    TBitmap narrow = Striped(250, 300, TPixelFormat::pf32bit);
    // The callback reads this pointer when it paints, so another bitmap can be put in without
    // setting the callback again.
    const TBitmap* shownBitmap = &bitmap;
    panel.OnPBoxPaint = [&](QPainter& painter) { panel.BlitBitmap(painter, *shownBitmap, 0, 0, false); };
    // Panel colours have red in the lowest byte, so this is pure red, which a grabbed picture
    // holds as 0xFF0000.
    panel.SetColor(0x000000FF);
    Show(400, 300, 0);
    panel.ScrollTo(100, 50, false, false);
    ASSERT_EQ(panel.ScrollX(), 100);
    ASSERT_EQ(panel.ScrollY(), 50);
    QImage shown = Box();
    // Top-left of the box: column 100, the 51st row from the top.
    EXPECT_EQ(Rgb(shown, 0, 0), bitmap.GetPixel(100, 299 - 50));
    EXPECT_EQ(Rgb(shown, 7, 9), bitmap.GetPixel(107, 299 - 59));
    shownBitmap = &narrow;
    shown = Box();
    // The view starts at column 100 and the bitmap has 250, so screen columns 0 to 149 are covered
    // and 150 shows the panel colour.
    EXPECT_EQ(Rgb(shown, 149, 0), narrow.GetPixel(249, 249));
    EXPECT_EQ(Rgb(shown, 150, 0), 0xFF0000u);
}

TEST_F(ImaPanel, WidgetsFollowTheLayout) {
    Show(100, 80, 0);
    EXPECT_EQ(panel.PaintBox()->geometry(), QRect(100, 60, 100, 80));
    EXPECT_FALSE(panel.HBar()->isVisible());
    panel.SetZoom(3);
    EXPECT_EQ(panel.ZoomPercent(), 400);
    EXPECT_TRUE(panel.HBar()->isVisible());
    EXPECT_TRUE(panel.VBar()->isVisible());
    // The bar lies 18 above the bottom, 200 - 18 = 182, and is 300 - 1 - 18 = 281 wide, which
    // leaves the corner to the vertical bar.
    EXPECT_EQ(panel.HBar()->geometry(), QRect(1, 182, 281, 16));
    EXPECT_EQ(panel.PaintBox()->width() % 4, 0);
    EXPECT_EQ(panel.HBar()->SmallChange(), 4);
    // Moving a bar scrolls the view by screen pixels of the zoomed image.
    panel.HBar()->SetPosition(40);
    EXPECT_EQ(panel.ScrollX(), 10);
    // One click moves the bar by its small change of 4, from 40 to 44, which is one image pixel at
    // level 3.
    panel.HBar()->MoveClick(false);
    EXPECT_EQ(panel.ScrollX(), 11);
}

TEST_F(ImaPanel, MarginsTakeThePanelColour) {
    panel.SetColor(0x00336699);
    // Without the outer bevel the corner pixels show the panel colour too.
    panel.SetBevelOuter(false);
    Show(100, 80, 0);
    const QImage whole = panel.grab().toImage();
    EXPECT_EQ(Rgb(whole, 0, 0), 0x996633u);
    // The paint box starts at column 100, so 99 is the last column of the left margin.
    EXPECT_EQ(Rgb(whole, 99, 100), 0x996633u);
    EXPECT_EQ(Rgb(whole, 299, 199), 0x996633u);
}

TEST_F(ImaPanel, MouseEventsComeInImagePixels) {
    std::vector<std::tuple<int, int, int>> seen; // kind, x, y
    panel.OnPBoxMouseDown = [&](Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
        EXPECT_EQ(button, Qt::LeftButton);
        seen.emplace_back(0, x, y);
    };
    panel.OnPBoxMouseUp = [&](Qt::MouseButton, Qt::KeyboardModifiers modifiers, int x, int y) {
        EXPECT_TRUE(modifiers & Qt::ShiftModifier);
        seen.emplace_back(1, x, y);
    };
    Show(100, 80, 1, 400, 300);
    // (A null point would mean the widget's centre.)
    QTest::mousePress(panel.PaintBox(), Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseRelease(panel.PaintBox(), Qt::LeftButton, Qt::ShiftModifier, QPoint(9, 5));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_tuple(0, 0, 79));
    EXPECT_EQ(seen[1], std::make_tuple(1, 4, 77));
}

TEST_F(ImaPanel, ClicksOnTheMarginReachThePanel) {
    int clicks = 0;
    panel.OnClick = [&] { ++clicks; };
    Show(100, 80, 0);
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(10, 10));
    // The paint box keeps its clicks to itself, so just the click on the margin at (10, 10) is
    // counted.
    QTest::mouseClick(panel.PaintBox(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);
}

TEST_F(ImaPanel, DottedFramesAlternateTheirTwoGreys) {
    panel.OnPBoxPaint = [&](QPainter& painter) {
        painter.fillRect(panel.PaintBox()->rect(), Qt::black);
        panel.DrawImageFrame(painter, 10, 10, 49, 59, false, false);
    };
    Show(100, 80, 0);
    const QImage shown = Box();
    // Image rows 10..59 are screen rows 20..69; the frame's right side lies just right of column 49.
    std::set<uint32_t> top, right;
    // A set shows that both greys occur and no other colour does, without fixing where the dots
    // begin. The corner at column 10 is left out.
    for (int x = 11; x < 50; ++x) top.insert(Rgb(shown, x, 20));
    for (int y = 20; y <= 70; ++y) right.insert(Rgb(shown, 50, y));
    EXPECT_EQ(top, (std::set<uint32_t>{0xA0A0A0, 0xE0E0E0}));
    EXPECT_EQ(right, (std::set<uint32_t>{0xA0A0A0, 0xE0E0E0}));
    // The inside of the frame and the column beyond its right side must keep the black background.
    EXPECT_EQ(Rgb(shown, 30, 40), 0u);
    EXPECT_EQ(Rgb(shown, 51, 40), 0u);
}

TEST_F(ImaPanel, XorShapesArePaintedOverTheViewUntilTheyAreRemoved) {
    const uint32_t base = 0x204060;
    panel.OnPBoxPaint = [&](QPainter& painter) { painter.fillRect(panel.PaintBox()->rect(), QColor::fromRgb(base)); };
    Show(100, 80, 0);
    panel.SetXorShapes(TXorGroup::Feedback, {{TPanelShapeKind::Frame, 10, 10, 49, 59}});
    // The two groups are set separately. Row 5 of 80 is screen row 79 - 5 = 74, and the end at
    // column 90 is not drawn.
    panel.SetXorShapes(TXorGroup::BrushMarker, {{TPanelShapeKind::Line, 70, 5, 90, 5}});
    QImage shown = Box();
    std::set<uint32_t> frame, line;
    for (int x = 11; x < 50; ++x) frame.insert(Rgb(shown, x, 20));
    for (int x = 70; x < 90; ++x) line.insert(Rgb(shown, x, 74));
    // The platform colours $C0C0FF and $8080FF combined with the view; the line's red dashes.
    EXPECT_EQ(frame, (std::set<uint32_t>{base ^ 0xFFC0C0u, base ^ 0xFF8080u}));
    // The gaps between the dashes leave the view as it is, so the plain base colour belongs to the
    // expected set.
    EXPECT_EQ(line, (std::set<uint32_t>{base ^ 0xFF0000u, base}));
    EXPECT_EQ(Rgb(shown, 30, 40), base);

    // An empty list removes the shapes of that group alone; the marker line has to survive it.
    panel.SetXorShapes(TXorGroup::Feedback, {});
    shown = Box();
    EXPECT_EQ(Rgb(shown, 20, 20), base);
    EXPECT_NE(Rgb(shown, 70, 74), base);
    panel.SetXorShapes(TXorGroup::BrushMarker, {});
    shown = Box();
    for (int x = 70; x < 90; ++x) EXPECT_EQ(Rgb(shown, x, 74), base);
}

TEST_F(ImaPanel, HandlePanelTakesEveryKey) {
    THandlePanel handle;
    std::vector<int> keys;
    QString typed;
    handle.OnKeyDown = [&](QKeyEvent* event) { keys.push_back(event->key()); };
    handle.OnKeyPress = [&](const QString& text) { typed += text; };
    int painted = 0;
    handle.OnPaint = [&](QPainter&) { ++painted; };
    handle.resize(50, 40);
    handle.show();
    handle.setFocus();
    // Qt would normally use Tab to move the focus on, so its arrival here shows that the panel
    // takes it as an ordinary key.
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Left, Qt::Key_Down}) QTest::keyClick(&handle, key);
    QTest::keyClick(&handle, Qt::Key_A);
    EXPECT_EQ(keys, (std::vector<int>{Qt::Key_Tab, Qt::Key_Left, Qt::Key_Down, Qt::Key_A}));
    // The last character alone is compared, so any text delivered for the earlier keys does not
    // matter.
    EXPECT_EQ(typed.right(1), "a");
    handle.grab();
    EXPECT_GT(painted, 0);
}
