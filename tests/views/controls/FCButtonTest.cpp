/*
 * Drives the speed button, the push button and their shared glyph cache with synthetic mouse,
 * enter and leave events. Drawing is judged mostly by comparing two grabs of the same widget, one
 * taken before a change and one after, so no reference pictures are stored. The fixture makes the
 * application exist before each test body, because Qt cannot build a widget without one. Strip
 * paints the glyph sheets for the speed button and cache tests.
 */
#include "views/controls/FCButton.h"

#include "tests/views/controls/ControlsTestApp.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureTestApplication(); }
};

// Paints magenta cells as wide as the strip is high, each with one black pixel in its middle:
// Strip(64, 16) puts them at x = 8, 24, 40 and 56, all at y = 8. The height must be above zero or
// the loop does not advance, and the width should be a multiple of it so the last pixel stays
// inside.
QImage Strip(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 255));
    for (int x = 0; x < width; x += height) image.setPixel(x + height / 2, height / 2, qRgb(0, 0, 0));
    return image;
}

TEST_F(ButtonTest, GroupedSpeedButtonsReleaseEachOther) {
    QWidget parent;
    auto* a = new TSMyButton(&parent);
    auto* b = new TSMyButton(&parent);
    b->move(30, 0);
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    parent.show();
    QSignalSpy clicks(b, &TSMyButton::Click);
    QTest::mouseClick(a, Qt::LeftButton, {}, {5, 5});
    EXPECT_TRUE(a->Down());
    QTest::mouseClick(b, Qt::LeftButton, {}, {5, 5});
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    EXPECT_EQ(clicks.count(), 1);
    QTest::mouseClick(b, Qt::LeftButton, {}, {5, 5}); // AllowAllUp False: stays down
    EXPECT_TRUE(b->Down());
    a->SetAllowAllUp(true); // told to the group
    EXPECT_TRUE(b->AllowAllUp());
    QTest::mouseClick(b, Qt::LeftButton, {}, {5, 5});
    EXPECT_FALSE(b->Down());
    QTest::mousePress(a, Qt::LeftButton, {}, {5, 5});
    QTest::mouseRelease(a, Qt::LeftButton, {}, {60, 5}); // released outside: no click, no toggle
    EXPECT_FALSE(a->Down());

    // Without a group index SetDown(true) has no effect. The button lives on the stack under a
    // parent, which works because it is declared later and so destroyed first, leaving the parent
    // nothing to delete.
    TSMyButton single(&parent);
    single.SetDown(true);
    EXPECT_FALSE(single.Down());
}

TEST_F(ButtonTest, SpeedButtonLookFollowsState) {
    QWidget parent;
    auto* b = new TSMyButton(&parent);
    b->SetGlyph(Strip(64, 16));
    // The count follows from width over height: 64 / 16 gives 4, while 80 / 16 would give 5 and
    // falls back to 1.
    EXPECT_EQ(b->NumGlyphs(), 4);
    b->SetGlyph(Strip(80, 16));
    EXPECT_EQ(b->NumGlyphs(), 1);
    b->SetGlyph(QImage(16, 0, QImage::Format_RGB32)); // no height: nothing divides by it
    b->SetGlyph(Strip(16, 16));
    b->SetCaption("&Go");
    b->resize(60, 22);
    parent.show();
    const QImage up = b->grab().toImage();
    QTest::mousePress(b, Qt::LeftButton, {}, {5, 5});
    const QImage pressed = b->grab().toImage();
    EXPECT_NE(up, pressed);
    QTest::mouseRelease(b, Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(b->grab().toImage(), up);
    b->setEnabled(false);
    EXPECT_NE(b->grab().toImage(), up);
    EXPECT_EQ(b->State(), TButtonState::Disabled);
    b->setEnabled(true);
    // Both State checks come after a grab, so they speak of the state once painted, not of the
    // moment setEnabled returns.
    b->grab();
    EXPECT_EQ(b->State(), TButtonState::Up);
    b->SetMargin(-5);
    EXPECT_EQ(b->Margin(), -1);
}

TEST_F(ButtonTest, FlatExShowsOnlyColourUntilHovered) {
    QWidget parent;
    auto* b = new TSMyButton(&parent);
    b->SetFlatEx(true);
    // The three channels are equal, so the expected pixel is the same whichever byte order the
    // colour uses.
    b->SetColor(0xC0C0C0);
    parent.show();
    QImage plain = b->grab().toImage();
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) ASSERT_EQ(plain.pixel(x, y), qRgb(0xC0, 0xC0, 0xC0));
    // The enter and leave events are sent by hand, so the result does not hang on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(b, &enter);
    EXPECT_TRUE(b->MouseInside());
    const QImage hover = b->grab().toImage();
    EXPECT_EQ(hover.pixel(0, 10), qRgb(0xA0, 0xA0, 0xA0)); // the framed gradient face
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b, &leave);
    EXPECT_EQ(b->grab().toImage(), plain);
}

TEST_F(ButtonTest, GlyphCacheSharesListsAndFreesThem) {
    // The cache is shared by the whole process, so counts are compared with this starting value.
    // The inner block ends the life of both glyphs before the last check.
    const int before = TGlyphCache::ListCount();
    {
        TButtonGlyph a, b;
        a.SetGlyph(Strip(32, 16));
        b.SetGlyph(Strip(16, 16));
        EXPECT_FALSE(a.StateImage(TButtonState::Up).isNull());
        EXPECT_FALSE(a.StateImage(TButtonState::Disabled).isNull());
        EXPECT_FALSE(b.StateImage(TButtonState::Disabled).isNull()); // embossed copy
        // The cells of a are 32 / 2 = 16 wide and those of b are 16, so both use one 16 x 16 list.
        // The three state images asked for above are its three entries.
        EXPECT_EQ(TGlyphCache::ListCount(), before + 1);
        EXPECT_EQ(TGlyphCache::GetList(16, 16)->Count(), 3);
        const QImage up = a.StateImage(TButtonState::Up);
        EXPECT_EQ(qAlpha(up.pixel(0, 0)), 0); // the transparent colour
        EXPECT_EQ(qAlpha(up.pixel(8, 8)), 255);
        // A new glyph count drops the two images of a from the list, and the one of b stays: 3 - 2
        // = 1.
        a.SetNumGlyphs(1);
        EXPECT_EQ(TGlyphCache::GetList(16, 16)->Count(), 1);
    }
    EXPECT_EQ(TGlyphCache::ListCount(), before);
}

TEST_F(ButtonTest, PushButtonBuiltInGlyphFadesWhenDisabled) {
    TXMButton b;
    b.setText("OK");
    b.resize(80, 25);
    b.SetBitmapKind(TBitmapKind::Ok);
    b.show();
    const QImage ok = b.grab().toImage();
    EXPECT_FALSE(b.Bitmap().isNull());
    EXPECT_EQ(b.Bitmap().size(), QSize(16, 16));
    // the glyph is drawn at x = (25 - 16) div 2 + 1 = 5, y = (25 - 16) div 2 = 4; its check mark
    // is green there, and the background shows the face around it
    EXPECT_GT(qGreen(ok.pixel(5 + 4, 4 + 9)), qRed(ok.pixel(5 + 4, 4 + 9)) + 40);
    b.setEnabled(false);
    const QImage off = b.grab().toImage();
    EXPECT_NE(off, ok);
    EXPECT_LT(qGreen(off.pixel(5 + 4, 4 + 9)) - qRed(off.pixel(5 + 4, 4 + 9)), 60);
    b.setEnabled(true);
    b.SetDown(true);
    EXPECT_NE(b.grab().toImage(), ok);
    b.SetDown(false);
    EXPECT_EQ(b.grab().toImage(), ok);

    TXMButton custom;
    QImage glyph(8, 8, QImage::Format_RGB32);
    glyph.fill(Qt::white);
    custom.SetBitmap(glyph);
    EXPECT_EQ(custom.BitmapKind(), TBitmapKind::Custom);
    // A null image takes the custom bitmap away again, and the kind follows it back to None.
    custom.SetBitmap(QImage());
    EXPECT_EQ(custom.BitmapKind(), TBitmapKind::None);
}

} // namespace
