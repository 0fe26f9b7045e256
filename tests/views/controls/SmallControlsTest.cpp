#include "views/controls/FCDataHold.h"
#include "views/controls/FCGauge.h"
#include "views/controls/QArrow.h"

#include "tests/views/controls/ControlsTestApp.h"
#include "views/controls/ControlColors.h"

#include <gtest/gtest.h>

namespace {

TEST(GaugeRules, ProgressRangeAndPercent) {
    TGaugeLogic g;
    EXPECT_TRUE(g.SetProgress(500));
    EXPECT_EQ(g.PercentText(), "50%");
    EXPECT_EQ(g.FillLength(200), 100); // 99.5 rounds to the even 100
    EXPECT_FALSE(g.SetProgress(500));
    g.SetProgress(2000);
    EXPECT_EQ(g.Progress(), 1000);
    EXPECT_EQ(g.PercentText(), "100%");
    EXPECT_EQ(g.FillLength(200), 198);
    g.SetProgress(-5);
    EXPECT_EQ(g.PercentText(), "0%");
    EXPECT_EQ(g.FillLength(200), 0);
    g.SetProgress(500);
    g.SetMaxValue(100);
    EXPECT_EQ(g.Progress(), 100);
    g.SetMinValue(100);
    EXPECT_EQ(g.PercentText(), "0%");
    EXPECT_EQ(g.FillLength(200), 0);
}

TEST(GaugeRules, PaintsBorderBarAndEmptyPart) {
    TGaugeLogic g;
    g.SetProgress(500);
    TControlRaster r(200, 20);
    const TGaugeColours c{0xF0F0F0, 0x28D008, 0x701880, 0xCCCCCC};
    PaintGauge(r, g, c);
    EXPECT_EQ(r.Pixel(0, 0), 0xDCDCDCu);
    EXPECT_EQ(r.Pixel(1, 0), 0xC4C4C4u);
    EXPECT_EQ(r.Pixel(50, 0), 0xB0B0B0u);
    EXPECT_EQ(r.Pixel(0, 10), 0xA8A8A8u);
    EXPECT_EQ(r.Pixel(50, 19), 0xA0A0A0u);
    EXPECT_EQ(r.Pixel(50, 10), 0x28D008u);                  // middle row: the bar colour itself
    EXPECT_EQ(r.Pixel(150, 10), 0xCCCCCCu);                 // and the empty colour
    EXPECT_EQ(r.Pixel(100, 10), 0x28D008u);
    EXPECT_EQ(r.Pixel(101, 10), 0xCCCCCCu);
    EXPECT_EQ(r.Pixel(50, 5), AddColorBytes(MixColorBytes(0x28D008, 0x3CE62A, 128), 0x701880));
}

TEST(QArrowPaint, ArrowsPointOppositeWays) {
    const TArrowColours c{0xF0F0F0, 0x6D6D6D, 0xFFFFFF};
    TControlRaster black(8, 17);
    PaintQArrow(black, false, c);
    const int m = 3, y0 = 3;
    EXPECT_EQ(black.Pixel(m + 2, y0 + 2), 0u);
    EXPECT_EQ(black.Pixel(m + 2, y0 + 8), 0u);
    EXPECT_EQ(black.Pixel(m, y0 + 3), 0xF0F0F0u);
    EXPECT_EQ(black.Pixel(m - 1, y0 + 5), 0u);
    EXPECT_EQ(black.Pixel(7, 5), 0x6D6D6Du);
    EXPECT_EQ(black.Pixel(0, 5), 0xFFFFFFu);
    TControlRaster white(8, 17);
    PaintQArrow(white, true, c);
    EXPECT_EQ(white.Pixel(m - 1, y0 + 8), 0xFFFFFFu);
    EXPECT_EQ(white.Pixel(m + 2, y0 + 5), 0xFFFFFFu);
    EXPECT_EQ(white.Pixel(m + 1, y0 + 3), 0xF0F0F0u);
}

TEST(SmallControls, GaugeArrowAndHolderWidgets) {
    EnsureTestApplication();
    TMyGauge gauge;
    gauge.show();
    const QImage empty = gauge.grab().toImage();
    gauge.SetProgress(500);
    EXPECT_EQ(gauge.Text(), "50%");
    EXPECT_NE(gauge.grab().toImage(), empty);
    gauge.SetShowText(false);
    EXPECT_EQ(gauge.grab().toImage().pixel(50, 10), qRgb(0x08, 0xD0, 0x28));

    TQArrow arrow;
    arrow.resize(8, 17);
    arrow.show();
    const QImage left = arrow.grab().toImage();
    arrow.SetWhiteArrow(true);
    EXPECT_NE(arrow.grab().toImage(), left);

    TBMPDat holder;
    QImage digits(10, 4, QImage::Format_RGB32);
    digits.fill(Qt::red);
    holder.SetBitmap(digits);
    digits.fill(Qt::blue);
    EXPECT_EQ(holder.Bitmap().pixel(0, 0), qRgb(255, 0, 0));
}

} // namespace
