/*
 * Draws three segments through a TPolyDrawer into a TPainterPolySink on a small black image, then
 * reads the pixels back to see which ends were lit. The pen starts with a square cap, which would
 * cover the end points.
 */
#include "views/MaskOutlinePainter.h"

#include "tests/views/controls/TestApplication.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {
struct MaskOutlinePainter : TWithApplication, ::testing::Test {};
} // namespace

TEST_F(MaskOutlinePainter, BatchesLeaveOutTheEndPointOfEachLine) {
    QImage image(12, 4, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        QPen pen(Qt::white);
        pen.setCapStyle(Qt::SquareCap);
        painter.setPen(pen);
        TPainterPolySink sink(painter);
        TPolyDrawer drawer(&sink);
        drawer.AddSegment(0, 1, 3, 1);
        drawer.AddSegment(3, 1, 3, 3);
        drawer.AddSegment(8, 2, 9, 2);
        drawer.Flush();
        EXPECT_EQ(painter.pen().capStyle(), Qt::SquareCap);
    }
    // Format_RGB32 stores 0xFF in the top byte, so black is nonzero until that byte is masked off.
    const auto lit = [&](int x, int y) { return (image.pixel(x, y) & 0xFFFFFF) != 0; };
    for (int x = 0; x < 3; ++x) EXPECT_TRUE(lit(x, 1)) << x;
    // Lit as the start of the second segment, not as the end of the first.
    EXPECT_TRUE(lit(3, 1));
    EXPECT_TRUE(lit(3, 2));
    EXPECT_FALSE(lit(3, 3));
    EXPECT_TRUE(lit(8, 2));
    EXPECT_FALSE(lit(9, 2));
    EXPECT_FALSE(lit(4, 1));
}
