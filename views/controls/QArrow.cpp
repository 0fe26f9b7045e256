#include "views/controls/QArrow.h"

#include "core/LibUiHooks.h"
#include "views/controls/ControlPaint.h"

#include <QPainter>

void PaintQArrow(TControlRaster& raster, bool whiteArrow, const TArrowColours& colours) {
    const int w = raster.Width(), h = raster.Height();
    raster.FillRect(0, 0, w, h, colours.face);
    raster.Line(0, h - 1, 0, 0, colours.highlight);
    raster.Line(0, 0, w - 1, 0, colours.highlight);
    raster.Line(1, h - 1, w - 1, h - 1, colours.grayText);
    raster.Line(w - 1, h - 1, w - 1, -1, colours.grayText);
    const int m = (w - 1) / 2, y0 = (h - 11) / 2;
    const uint32_t c = whiteArrow ? 0xFFFFFF : 0x000000;
    const int dir = whiteArrow ? 1 : -1; // the columns grow shorter toward the tip
    const int first = whiteArrow ? m - 1 : m + 2;
    for (int k = 0; k < 3; ++k) raster.Line(first + dir * k, y0 + 2 + k, first + dir * k, y0 + 9 - k, c);
    raster.SetPixel(first + dir * 3, y0 + 5, c);
}

TQArrow::TQArrow(QWidget* parent) : QWidget(parent) { resize(8, 11); }

void TQArrow::SetWhiteArrow(bool on) {
    whiteArrow_ = on;
    update();
}

void TQArrow::paintEvent(QPaintEvent*) {
    TControlRaster raster(width(), height());
    PaintQArrow(raster, whiteArrow_,
                {GetSystemColor(COLOR_BTNFACE), GrayTextColor(*this), GetSystemColor(COLOR_BTNHIGHLIGHT)});
    QPainter(this).drawImage(0, 0, RasterToImage(raster));
}
