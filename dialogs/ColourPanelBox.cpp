#include "dialogs/ColourPanelBox.h"

#include "core/LibBitmap.h"
#include "views/SubWindows.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

TColourPanelBox::TColourPanelBox(QWidget* parent, const char* name) : QWidget(parent) {
    setObjectName(name);
    setMouseTracking(true);
}

void TColourPanelBox::paintEvent(QPaintEvent*) {
    if (picture_ == nullptr || picture_->Empty()) return;
    QPainter(this).drawImage(0, 0, BitmapPicture(*picture_));
}

void TColourPanelBox::mousePressEvent(QMouseEvent* event) {
    if (Pressed) Pressed(*event);
}

void TColourPanelBox::mouseMoveEvent(QMouseEvent* event) {
    if (Moved) Moved(*event);
}

void TColourPanelBox::mouseReleaseEvent(QMouseEvent* event) {
    if (Released) Released(*event);
}

void WriteScaleLabels(TBitmap& panel, const std::vector<TScaleTick>& ticks, int top, int pointSize, uint32_t colour) {
    if (panel.Empty() || panel.Format() != TPixelFormat::pf32bit) return;
    // The bitmap's rows run bottom-up: the painter draws through a flip, so the text reads upright.
    QImage rows(panel.Bits(), panel.Width(), panel.Height(), static_cast<qsizetype>(panel.Stride()),
                QImage::Format_RGB32);
    QPainter painter(&rows);
    painter.translate(0, panel.Height());
    painter.scale(1, -1);
    QFont font("Arial");
    font.setPointSize(pointSize);
    painter.setFont(font);
    painter.setPen(QColor((colour >> 16) & 255, (colour >> 8) & 255, colour & 255));
    const int ascent = QFontMetrics(font).ascent();
    for (const TScaleTick& tick : ticks)
        if (!tick.Label.empty()) painter.drawText(tick.X - 4, top + ascent, QString::fromStdString(tick.Label));
}
