#include "views/controls/FCBars.h"

#include "core/LibUiHooks.h"
#include "views/controls/ControlPaint.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

TMXTrack::TMXTrack(QWidget* parent) : QWidget(parent), barColor_(GetSystemColor(COLOR_WINDOW)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    resize(160, 20);
}

void TMXTrack::SetMinValue(int v) {
    logic_.SetMinValue(v);
    Repaint();
}

void TMXTrack::SetMaxValue(int v) {
    logic_.SetMaxValue(v);
    Repaint();
}

void TMXTrack::SetValue(int v) {
    logic_.SetValue(v);
    Repaint();
}

void TMXTrack::SetMarks(int n) {
    marks_ = n;
    update();
}

void TMXTrack::SetVertical(bool on) {
    vertical_ = on;
    update();
}

void TMXTrack::SetFlipMarks(bool on) {
    flipMarks_ = on;
    update();
}

void TMXTrack::SetBarColor(uint32_t bgr) {
    barColor_ = bgr;
    if (isVisible()) update();
}

void TMXTrack::paintEvent(QPaintEvent*) {
    TControlRaster raster(Length(), vertical_ ? width() : height());
    PaintTrack(raster, logic_,
               {GetSystemColor(COLOR_BTNFACE), barColor_, GrayTextColor(*this), hasFocus(), flipMarks_, marks_});
    QPainter(this).drawImage(0, 0, RasterToImage(vertical_ ? TransposeRaster(raster) : raster));
}

void TMXTrack::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (logic_.MouseDown(Along(event->position()), Length())) {
        emit Change();
        Repaint();
    }
}

void TMXTrack::mouseMoveEvent(QMouseEvent* event) {
    if (logic_.MouseMove(Along(event->position()), Length())) {
        emit Change();
        Repaint();
    }
}

void TMXTrack::mouseReleaseEvent(QMouseEvent*) { logic_.MouseUp(); }

void TMXTrack::keyPressEvent(QKeyEvent* event) {
    TTrackKey key;
    switch (event->key()) {
    case Qt::Key_Left: key = TTrackKey::Left; break;
    case Qt::Key_Right: key = TTrackKey::Right; break;
    case Qt::Key_PageUp: key = TTrackKey::PageUp; break;
    case Qt::Key_Up: key = TTrackKey::Up; break;
    case Qt::Key_PageDown: key = TTrackKey::PageDown; break;
    case Qt::Key_Down: key = TTrackKey::Down; break;
    default: QWidget::keyPressEvent(event); return;
    }
    logic_.Key(key);
    emit Change();
    Repaint();
}

void TMXTrack::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void TMXTrack::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

TFastBar::TFastBar(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation), timer_(new QTimer(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(orientation == Qt::Vertical ? QSize(16, 200) : QSize(200, 16));
    timer_->setInterval(TFastBarLogic::RepeatMs);
    connect(timer_, &QTimer::timeout, this, &TFastBar::RepeatTick);
}

void TFastBar::SetPosition(int value) {
    if (logic_.SetPosition(value)) {
        update();
        emit Move();
    }
}

void TFastBar::SetMax(int value) {
    logic_.SetMax(value);
    update();
}

void TFastBar::SetPageFraction(float value) {
    logic_.SetPageFraction(value);
    update();
}

void TFastBar::MoveClick(bool back) {
    if (logic_.MoveClick(back)) emit Move();
    repaint();
}

void TFastBar::paintEvent(QPaintEvent*) {
    const bool vertical = orientation_ == Qt::Vertical;
    TControlRaster raster(Length(), vertical ? width() : height());
    PaintFastBar(raster, logic_, pressed_,
                 {GetSystemColor(COLOR_BTNFACE), GetSystemColor(COLOR_WINDOW), GetSystemColor(COLOR_BTNHIGHLIGHT),
                  GetSystemColor(COLOR_BTNSHADOW)});
    QPainter(this).drawImage(0, 0, RasterToImage(vertical ? TransposeRaster(raster) : raster));
}

void TFastBar::Press(int pos) {
    const int before = logic_.Position();
    const TFastBarPart part = logic_.PressAt(pos, Length());
    pressed_ = part == TFastBarPart::BackButton || part == TFastBarPart::ForwardButton ? part : TFastBarPart::None;
    if (logic_.Position() != before) emit Move();
    repaint();
    const bool steps = part == TFastBarPart::BackButton || part == TFastBarPart::ForwardButton ||
                       part == TFastBarPart::Page;
    if (steps && !repeat_.Running()) {
        repeat_.Start(pos);
        timer_->start();
    }
}

void TFastBar::mousePressEvent(QMouseEvent* event) { Press(Along(event->position())); }

void TFastBar::mouseMoveEvent(QMouseEvent* event) {
    if (logic_.Dragging() && logic_.DragTo(Along(event->position()), Length())) {
        emit Move();
        repaint();
    }
}

void TFastBar::mouseReleaseEvent(QMouseEvent*) {
    logic_.StopDragging();
    repeat_.Stop();
    timer_->stop();
    pressed_ = TFastBarPart::None;
    repaint();
}

void TFastBar::RepeatTick() {
    if (repeat_.Tick()) Press(repeat_.Pos());
}
