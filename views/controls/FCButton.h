#pragma once
// The program's two buttons: the light speed button with glyph, grouping and hover look, and the
// owner-drawn push button with its own face, glyph and held-down state.
#include "views/controls/ButtonGlyphCache.h"
#include "views/controls/ButtonGlyphs.h"
#include "views/controls/ButtonRules.h"

#include <QPushButton>
#include <QWidget>

class TSMyButton : public QWidget {
    Q_OBJECT
public:
    explicit TSMyButton(QWidget* parent = nullptr);

    bool AllowAllUp() const { return logic_.allowAllUp; }
    void SetAllowAllUp(bool on);
    int GroupIndex() const { return logic_.groupIndex; }
    void SetGroupIndex(int index);
    bool Down() const { return logic_.down; }
    void SetDown(bool value);
    bool FlatEx() const { return flatEx_; }
    void SetFlatEx(bool on);
    const QImage& Glyph() const { return glyph_.Glyph(); }
    void SetGlyph(const QImage& glyph);
    int NumGlyphs() const { return glyph_.NumGlyphs(); }
    void SetNumGlyphs(int n);
    int Margin() const { return margin_; }
    // Values below -1 are refused.
    void SetMargin(int margin);
    QString Caption() const { return caption_; }
    // "&" marks the accelerator character.
    void SetCaption(const QString& caption);
    uint32_t Color() const { return color_; } // 0x00BBGGRR
    void SetColor(uint32_t bgr);

    TButtonState State() const { return logic_.state; }
    bool MouseInside() const { return mouseInside_; }
    QSize sizeHint() const override { return {23, 22}; }

signals:
    void Click();
    void DblClick();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool Inside(const QPointF& p) const;
    void TellGroup();

    TSpeedButtonLogic logic_;
    TButtonGlyph glyph_;
    int margin_ = -1;
    bool flatEx_ = false;
    bool mouseInside_ = false;
    QString caption_;
    int shortcutId_ = 0;
    uint32_t color_;
};

class TXMButton : public QPushButton {
    Q_OBJECT
public:
    explicit TXMButton(QWidget* parent = nullptr);

    const QImage& Bitmap() const { return bitmap_; }
    // Copies the bitmap; its bottom-left pixel's colour is transparent.
    void SetBitmap(const QImage& bitmap);
    TBitmapKind BitmapKind() const { return kind_; }
    void SetBitmapKind(TBitmapKind kind);
    bool Down() const { return down_; }
    void SetDown(bool value);
    uint32_t Color() const { return color_; } // 0x00BBGGRR
    void SetColor(uint32_t bgr);

signals:
    void MouseEnter();
    void MouseExit();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const QImage& FadedBitmap();

    QImage bitmap_; // with the transparent colour cleared
    QImage faded_;
    TBitmapKind kind_ = TBitmapKind::None;
    TBitmapKind drawnKind_ = TBitmapKind::None;
    bool down_ = false;
    uint32_t color_;
};
