#include "views/controls/FCButton.h"

#include "core/LibUiHooks.h"
#include "views/controls/ButtonFaces.h"
#include "views/controls/ControlColors.h"
#include "views/controls/ControlPaint.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>

namespace {

constexpr uint32_t DisabledCaption = 0x989898;
// Between the glyph and the caption, in pixels.
constexpr int kGlyphSpacing = 4;

} // namespace

TSMyButton::TSMyButton(QWidget* parent) : QWidget(parent), color_(GetSystemColor(COLOR_BTNFACE)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    resize(23, 22);
}

void TSMyButton::TellGroup() {
    if (!parentWidget()) return;
    for (TSMyButton* other : parentWidget()->findChildren<TSMyButton*>(Qt::FindDirectChildrenOnly))
        if (other != this) {
            other->logic_.NotifyGroup(logic_.groupIndex, logic_.down, logic_.allowAllUp);
            other->update();
        }
}

void TSMyButton::SetAllowAllUp(bool on) {
    logic_.allowAllUp = on;
    TellGroup();
}

void TSMyButton::SetGroupIndex(int index) {
    logic_.groupIndex = index;
    TellGroup();
}

void TSMyButton::SetDown(bool value) {
    const bool was = logic_.down;
    const bool wentDown = logic_.SetDown(value);
    if (logic_.down != was) update();
    if (wentDown) TellGroup();
}

void TSMyButton::SetFlatEx(bool on) {
    flatEx_ = on;
    update();
}

void TSMyButton::SetGlyph(const QImage& glyph) {
    glyph_.SetGlyph(glyph);
    update();
}

void TSMyButton::SetNumGlyphs(int n) {
    glyph_.SetNumGlyphs(n);
    update();
}

void TSMyButton::SetMargin(int margin) {
    if (margin < -1) return;
    margin_ = margin;
    update();
}

void TSMyButton::SetCaption(const QString& caption) {
    caption_ = caption;
    if (shortcutId_) releaseShortcut(shortcutId_);
    const QKeySequence key = QKeySequence::mnemonic(caption);
    shortcutId_ = key.isEmpty() ? 0 : grabShortcut(key);
    update();
}

void TSMyButton::SetColor(uint32_t bgr) {
    color_ = bgr;
    update();
}

bool TSMyButton::Inside(const QPointF& p) const {
    return p.x() >= 0 && p.x() <= width() - 1 && p.y() >= 0 && p.y() <= height();
}

bool TSMyButton::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(event)->shortcutId() == shortcutId_) {
        if (isEnabled() && isVisible()) emit Click();
        return true;
    }
    return QWidget::event(event);
}

void TSMyButton::paintEvent(QPaintEvent*) {
    logic_.SyncEnabled(isEnabled());
    const TButtonState state = logic_.state;
    const bool pressed = state == TButtonState::Down || state == TButtonState::Exclusive;
    TControlRaster raster(width(), height());
    const TFaceRect all{0, 0, width(), height()};
    if (flatEx_) {
        if (pressed || mouseInside_)
            DrawGradientFace(raster, all, color_);
        else
            raster.FillRect(0, 0, width(), height(), color_);
    } else if (pressed) {
        DrawSunkenFace(raster, all, color_);
    } else {
        DrawRaisedFace(raster, all, color_);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, RasterToImage(raster));

    const QSize text = caption_.isEmpty() ? QSize() : fontMetrics().size(Qt::TextShowMnemonic, caption_);
    const TButtonLayoutResult place = CalcButtonLayout(width(), height(), glyph_.Width(), glyph_.Height(),
                                                       text.width(), text.height(), TButtonLayout::GlyphLeft, margin_,
                                                       kGlyphSpacing);
    const int shift = pressed ? 1 : 0;
    const QImage image = glyph_.StateImage(state);
    if (!image.isNull()) painter.drawImage(place.glyph.x + shift, place.glyph.y + shift, image);
    if (!caption_.isEmpty()) {
        QRect r(place.text.x + shift, place.text.y + shift, text.width(), text.height());
        if (state == TButtonState::Disabled) {
            r.translate(1, 1);
            painter.setPen(BgrToQColor(DisabledCaption));
        } else {
            painter.setPen(palette().color(QPalette::ButtonText));
        }
        painter.drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic, caption_);
    }
}

void TSMyButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    logic_.MouseDown();
    update();
}

void TSMyButton::mouseMoveEvent(QMouseEvent* event) {
    if (!logic_.dragging) return;
    const TButtonState before = logic_.state;
    logic_.MouseMove(Inside(event->position()));
    if (logic_.state != before) update();
}

void TSMyButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !logic_.dragging) return;
    bool wentDown = false;
    const bool inside = logic_.MouseUp(Inside(event->position()), wentDown);
    if (!rect().contains(event->position().toPoint())) mouseInside_ = false;
    update();
    if (wentDown) TellGroup();
    if (inside) emit Click();
}

void TSMyButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (logic_.down)
        emit DblClick();
    else
        mousePressEvent(event);
}

void TSMyButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (flatEx_ && isEnabled() && !logic_.dragging && !QWidget::mouseGrabber()) {
        mouseInside_ = true;
        update();
    }
}

void TSMyButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (flatEx_ && !logic_.dragging && mouseInside_) {
        mouseInside_ = false;
        update();
    }
}

void TSMyButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        mouseInside_ = isEnabled() && rect().contains(mapFromGlobal(QCursor::pos()));
        update();
    }
}

TXMButton::TXMButton(QWidget* parent) : QPushButton(parent), color_(GetSystemColor(COLOR_BTNFACE)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TXMButton::SetBitmap(const QImage& bitmap) {
    bitmap_ = WithTransparentCorner(bitmap);
    faded_ = QImage();
    if (kind_ == TBitmapKind::None && !bitmap_.isNull()) kind_ = TBitmapKind::Custom;
    if (kind_ == TBitmapKind::Custom && bitmap_.isNull()) kind_ = TBitmapKind::None;
    drawnKind_ = kind_;
    update();
}

void TXMButton::SetBitmapKind(TBitmapKind kind) {
    kind_ = kind;
    update();
}

void TXMButton::SetDown(bool value) {
    if (down_ == value) return;
    down_ = value;
    update();
}

void TXMButton::SetColor(uint32_t bgr) {
    color_ = bgr;
    update();
}

const QImage& TXMButton::FadedBitmap() {
    if (faded_.isNull() && !bitmap_.isNull()) {
        faded_ = bitmap_;
        const QRgb first = bitmap_.pixel(0, 0);
        const uint32_t face = GetSystemColor(COLOR_BTNFACE);
        for (int y = 0; y < faded_.height(); ++y)
            for (int x = 0; x < faded_.width(); ++x) {
                const QRgb p = faded_.pixel(x, y);
                if (p != first && qAlpha(p) != 0)
                    faded_.setPixel(x, y, BgrToQColor(FadeColorBytes(QColorToBgr(QColor(p)), face)).rgb());
            }
    }
    return faded_;
}

void TXMButton::paintEvent(QPaintEvent*) {
    const bool down = down_ || isDown();
    const bool disabled = !isEnabled();
    const int L = 0, T = 0, R = width(), B = height();
    TControlRaster raster(width(), height());
    DrawPushFace(raster, {L, T, R, B}, color_, hasFocus(), down);
    QPainter painter(this);
    painter.drawImage(0, 0, RasterToImage(raster));

    if (kind_ != drawnKind_) {
        drawnKind_ = kind_;
        if (kind_ != TBitmapKind::None && kind_ != TBitmapKind::Custom) {
            bitmap_ = WithTransparentCorner(RasterToImage(BuiltInGlyph(kind_)));
            faded_ = QImage();
        }
    }
    QRect textArea(L, T, R - L, B - T);
    if (kind_ != TBitmapKind::None && !bitmap_.isNull()) {
        const int x = (B - T - bitmap_.width()) / 2 + 1 + (down ? 1 : 0);
        const int y = (B + T - bitmap_.height()) / 2 + (down ? 1 : 0);
        painter.drawImage(x, y, disabled ? FadedBitmap() : bitmap_);
        textArea.setLeft(L + bitmap_.width() + 2);
    }
    textArea.adjust(3, 3, -3, -3);
    if (down) textArea.translate(1, 1);
    painter.setPen(disabled ? BgrToQColor(GrayTextColor(*this)) : palette().color(QPalette::ButtonText));
    painter.drawText(textArea, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
}

void TXMButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    emit MouseEnter();
}

void TXMButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    emit MouseExit();
}
