#include "views/controls/BiSpin.h"

#include "core/LibUiHooks.h"
#include "views/controls/ButtonFaces.h"
#include "views/controls/ControlPaint.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

TBiButton::TBiButton(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    resize(24, 16);
}

void TBiButton::SetDrawGradient(bool on) {
    drawGradient_ = on;
    update();
}

void TBiButton::SetGreyed(bool on) {
    greyed_ = on;
    update();
}

void TBiButton::paintEvent(QPaintEvent*) {
    TControlRaster raster(width(), height());
    DrawSpinButton(raster, {logic_.UpPressed(), logic_.DownPressed(), greyed_, drawGradient_},
                   GetSystemColor(COLOR_BTNFACE));
    QPainter(this).drawImage(0, 0, RasterToImage(raster));
}

void TBiButton::mousePressEvent(QMouseEvent* event) {
    logic_.Press(event->position().toPoint().x(), width(), event->button() == Qt::LeftButton);
    update();
    if (!timer_) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, &TBiButton::RepeatTick);
    }
    timer_->start(logic_.TimerInterval());
    if (focusControl_ && focusControl_->focusPolicy() & Qt::TabFocus && focusControl_->isEnabled() &&
        focusControl_->isVisible() && !focusControl_->hasFocus())
        focusControl_->setFocus(Qt::MouseFocusReason);
    emit ButtonClick();
}

void TBiButton::mouseMoveEvent(QMouseEvent* event) { logic_.Move(event->position().toPoint().x()); }

void TBiButton::mouseReleaseEvent(QMouseEvent*) {
    logic_.Release();
    update();
    if (timer_) timer_->stop();
}

void TBiButton::RepeatTick() {
    // A hidden or disabled button no longer holds the mouse.
    if (!logic_.Tick(isVisible() && isEnabled())) {
        timer_->stop();
        return;
    }
    timer_->setInterval(logic_.TimerInterval());
    emit ButtonClick();
}

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent), button_(new TBiButton(this)) {
    setText("0");
    button_->SetFocusControl(this);
    button_->setCursor(Qt::ArrowCursor);
    connect(button_, &TBiButton::ButtonClick, this, &TNumEdit::SpinClick);
    UpdateMinimumHeight();
    PlaceButton();
}

double TNumEdit::GetValue() {
    const std::string text = this->text().toStdString();
    double x = 0;
    if (!ParseNumEditText(text, x)) {
        x = errValue_;
        if (beepError_ && !this->text().trimmed().isEmpty()) ControlBeep();
    }
    return LimitNumEditValue(x, range_, valueInRange_);
}

void TNumEdit::SetValue(double x) {
    typed_ = false;
    if (!std::isfinite(x)) x = errValue_;
    const double v = LimitNumEditValue(x, range_, valueInRange_);
    setText(QString::fromStdString(FormatNumEditValue(v, format_)));
}

int32_t TNumEdit::AsInteger() { return NumEditAsInteger(GetValue()); }

void TNumEdit::SpinClick() {
    if (button_->UpPressed())
        UpClick();
    else if (button_->DownPressed())
        DownClick();
}

void TNumEdit::Step(bool up) {
    if (isReadOnly()) {
        ControlBeep();
        return;
    }
    lastStepUp_ = up;
    if (isSignalConnected(QMetaMethod::fromSignal(&TNumEdit::IncDecClick))) {
        emit IncDecClick();
        return;
    }
    const double step = button_->Multiplier() * increment_;
    SetValue(GetValue() + (up ? step : -step));
}

void TNumEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        Step(event->key() == Qt::Key_Up);
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste)) {
        if (CanCutPaste())
            QLineEdit::keyPressEvent(event);
        else
            event->accept();
        return;
    }
    const QList<uint> chars = event->text().toUcs4();
    if (!chars.isEmpty()) {
        switch (ClassifyNumEditChar(chars.front(), alwaysInteger_, editorEnabled_)) {
        case TNumEditCharClass::Confirm:
            emit Confirm();
            break; // still the platform's Enter, so a dialog's default button works
        case TNumEditCharClass::Refuse:
            if (beepError_) ControlBeep();
            event->accept();
            return;
        case TNumEditCharClass::Accept:
            typed_ = true;
            break;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TNumEdit::wheelEvent(QWheelEvent* event) {
    if (!isReadOnly() && changeOnWheel_) {
        const int delta = event->angleDelta().y();
        if (delta > 0)
            UpClick();
        else if (delta < 0)
            DownClick();
    }
    QLineEdit::wheelEvent(event);
}

void TNumEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (autoSelect_ && !(QApplication::mouseButtons() & Qt::LeftButton)) selectAll();
}

void TNumEdit::focusOutEvent(QFocusEvent* event) {
    if (typed_) SetValue(GetValue());
    QLineEdit::focusOutEvent(event);
}

void TNumEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    PlaceButton();
}

void TNumEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) UpdateMinimumHeight();
}

void TNumEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    if (!CanCutPaste())
        for (QAction* action : menu->actions())
            if (action->objectName() == "edit-cut" || action->objectName() == "edit-paste" ||
                action->objectName() == "edit-delete")
                action->setEnabled(false);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TNumEdit::PlaceButton() {
    const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) : 0;
    const TSpinRect r = NumEditSpinRect(width(), height(), button_->sizeHint().width(), frame);
    button_->setGeometry(r.x, r.y, r.width, r.height);
    setTextMargins(0, 0, r.width + 2, 0);
}

void TNumEdit::UpdateMinimumHeight() {
    setMinimumHeight(NumEditMinHeight(1, fontMetrics().height(), QFontMetrics(QApplication::font()).height()));
}

void SetNumEditGrayed(TNumEdit& edit, bool grayed) { edit.SpinButton()->SetGreyed(grayed); }
