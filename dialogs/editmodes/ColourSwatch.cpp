#include "dialogs/editmodes/ColourSwatch.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

TColourSwatch::TColourSwatch(QWidget* parent, const char* name) : QWidget(parent) {
    setObjectName(name);
    setFixedSize(24, 24);
}

void TColourSwatch::SetColour(uint32_t colour, bool emptyStyle) {
    colour_ = colour & 0xFFFFFF;
    empty_ = emptyStyle;
    update();
}

void TColourSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor colour = QColor::fromRgb(colour_);
    if (empty_) {
        painter.fillRect(rect(), palette().button());
        const int inset = width() / 3;
        painter.fillRect(rect().adjusted(inset, inset, -inset, -inset), colour);
        return;
    }
    painter.fillRect(rect(), colour);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = 1;
    frame.state |= QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
}

void TColourSwatch::mousePressEvent(QMouseEvent* event) { emit Pressed(event->button()); }
