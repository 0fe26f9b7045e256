/*
 * Paints catalogue symbols and printed stars through TPainterCanvas onto an in-memory page and
 * reads the pixels back. Each test draws in an inner block, so the painter has finished with the
 * page before the checks start. The checks probe single pixels at the expected edges and count
 * dark ones, which leaves room for rounding in the rasteriser.
 */
#include "atlas/qt/uPainterCanvas.h"

#include "atlas/uSkyProviders.h"
#include "core/uVelmorix.h"
#include "tests/views/controls/TestApplication.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {
// A white page with a black one-pixel pen, as the print job hands it over.
class PainterCanvas : public TWithApplication, public ::testing::Test {
protected:
    PainterCanvas() : page(240, 160, QImage::Format_RGB32) { page.fill(Qt::white); }

    bool Dark(int x, int y) const { return qGray(page.pixel(x, y)) < 128; }
    int DarkCount() const {
        int n = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) n += Dark(x, y);
        return n;
    }

    QImage page;
};
} // namespace

TEST_F(PainterCanvas, ThinGalaxyOnAPage) {
    {
        QPainter painter(&page);
        painter.setPen(QPen(Qt::black, 1));
        TPainterCanvas canvas(painter);
        TSymbolRequest request;
        request.Canvas = &canvas;
        request.Printer = true;
        request.X = 120;
        request.Y = 80;
        request.Kind = kSkyGalaxy;
        request.A = 30;
        request.B = 2;
        request.DefaultSize = 40;
        TAtlasOptions options;
        options.ShowLabel = false;
        PaintCatalogSymbol(request, options);
    }
    // 45 by 3 pixels about the centre: the ends of the major axis are drawn, nothing beyond.
    EXPECT_TRUE(Dark(75, 80) || Dark(76, 80));
    // The 45 and 3 are half axes, 1.5 times A and B: 120 - 45 = 75 and 120 + 45 = 165 across, 80 -
    // 3 = 77 and 80 + 3 = 83 down. Either of two neighbouring pixels will do.
    EXPECT_TRUE(Dark(165, 80) || Dark(164, 80));
    EXPECT_FALSE(Dark(70, 80));
    EXPECT_FALSE(Dark(170, 80));
    EXPECT_FALSE(Dark(120, 76));
    EXPECT_FALSE(Dark(120, 84));
    EXPECT_TRUE(Dark(120, 77) || Dark(120, 83));
}

TEST_F(PainterCanvas, PrintedStarsAndSwitchedOffKinds) {
    {
        QPainter painter(&page);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::black);
        TPainterCanvas canvas(painter);
        PaintPrintedStar(canvas, 60, 60, 4, 10);
        PaintPrintedStar(canvas, 200, 60, 4, 28);
        TSymbolRequest request;
        request.Canvas = &canvas;
        request.Printer = true;
        request.X = 200;
        request.Y = 120;
        request.Kind = kSkyGalaxy;
        request.Name = "NGC 1";
        request.DefaultSize = 40;
        TAtlasOptions options;
        options.ShowGalaxy = false;
        PaintCatalogSymbol(request, options);
    }
    // The largest disk (radius 32) for magnitude 10; magnitude 28 and the hidden galaxy draw nothing.
    EXPECT_TRUE(Dark(60, 60));
    EXPECT_TRUE(Dark(60 + 31, 60));
    EXPECT_FALSE(Dark(60 + 35, 60));
    int right = 0;
    // Starting at column 120 takes in the faint star and the galaxy, both at x = 200, and stays
    // clear of the disk, which ends near 92.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 120; x < page.width(); ++x) right += Dark(x, y);
    EXPECT_EQ(right, 0);
    // A filled disk of radius 32 covers about 3217 pixels; an outline alone would stay far below
    // 3000.
    EXPECT_GT(DarkCount(), 3000);
}
