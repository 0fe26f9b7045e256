/*
 * Puts a histogram panel on screen for the colour dialogs. The box paints a bitmap it does not own
 * and passes mouse events to whichever handlers the form has set. WriteScaleLabels writes text
 * straight into such a bitmap, so it has to run after the background is drawn and before the
 * repaint that should show it. NewColourButtons builds the dialogs' button row.
 */
#include "dialogs/colour/ColourPanelBox.h"

#include "core/LibBitmap.h"
#include "dialogs/DialogParts.h"
#include "views/SubWindows.h"

#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

TColourPanelBox::TColourPanelBox(QWidget* parent, const char* name) : QWidget(parent) {
    setObjectName(name);
    // Without tracking, Qt sends move events only while a button is held, and Moved would miss
    // plain hovering.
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
    // The QImage below wraps the panel's own memory as 32-bit pixels, so another format would be
    // misread.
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
    // drawText places the baseline, so adding the ascent makes top the upper edge of the text.
    const int ascent = QFontMetrics(font).ascent();
    for (const TScaleTick& tick : ticks)
        if (!tick.Label.empty()) painter.drawText(tick.X - 4, top + ascent, QString::fromStdString(tick.Label));
}

TColourButtons NewColourButtons(QDialog& dialog) {
    TColourButtons buttons;
    // NewButtonRow sets buttons.Ok, which the next line needs. Reset and Previous are later
    // inserted at 0 and 1, ahead of the buttons already there.
    buttons.Row = NewButtonRow(dialog, 910, buttons.Ok);
    buttons.Ok->setDefault(true);
    buttons.Reset = new QPushButton("Reset", &dialog);
    buttons.Reset->setObjectName("ButReset");
    buttons.Previous = new QPushButton("Previous values", &dialog);
    buttons.Previous->setObjectName("ButPrevious");
    buttons.Previous->setVisible(false);
    buttons.Row->insertWidget(0, buttons.Reset);
    buttons.Row->insertWidget(1, buttons.Previous);
    return buttons;
}
