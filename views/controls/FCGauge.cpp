#include "views/controls/FCGauge.h"

#include "core/LibUiHooks.h"
#include "views/controls/ControlPaint.h"

#include <QPainter>

TMyGauge::TMyGauge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(200, 20);
}

void TMyGauge::SetMinValue(int v) {
    if (logic_.SetMinValue(v)) repaint();
}

void TMyGauge::SetMaxValue(int v) {
    if (logic_.SetMaxValue(v)) repaint();
}

void TMyGauge::SetProgress(int v) {
    if (logic_.SetProgress(v)) repaint();
}

void TMyGauge::SetShowText(bool on) {
    showText_ = on;
    update();
}

void TMyGauge::SetForeColor(uint32_t bgr) {
    colours_.fore = bgr;
    update();
}

void TMyGauge::SetForeIncrColor(uint32_t bgr) {
    colours_.foreIncr = bgr;
    update();
}

void TMyGauge::SetBackColor(uint32_t bgr) {
    colours_.back = bgr;
    update();
}

void TMyGauge::paintEvent(QPaintEvent*) {
    TControlRaster raster(width(), height());
    colours_.face = GetSystemColor(COLOR_BTNFACE);
    PaintGauge(raster, logic_, colours_);
    QPainter painter(this);
    painter.drawImage(0, 0, RasterToImage(raster));
    if (!showText_) return;
    const QString text = Text();
    const QSize size = fontMetrics().size(Qt::TextSingleLine, text);
    const int W = width() - 1, H = height() - 1;
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect((W - size.width()) / 2 + 2, (H - size.height()) / 2, size.width(), size.height()),
                     Qt::AlignCenter, text);
}
