#pragma once
// The slider of the dialogs (TMXTrack) and the light scroll bars of the image panel.
#include "views/controls/FastBarRules.h"
#include "views/controls/TrackRules.h"

#include <QWidget>

class QTimer;

class TMXTrack : public QWidget {
    Q_OBJECT
public:
    explicit TMXTrack(QWidget* parent = nullptr);

    int MinValue() const { return logic_.MinValue(); }
    void SetMinValue(int v);
    int MaxValue() const { return logic_.MaxValue(); }
    void SetMaxValue(int v);
    int Value() const { return logic_.Value(); }
    // Limited to the range and shown at once; no Change signal.
    void SetValue(int v);
    int Increment() const { return logic_.Increment(); }
    void SetIncrement(int v) { logic_.SetIncrement(v); }
    int Marks() const { return marks_; }
    void SetMarks(int n);
    bool Vertical() const { return vertical_; }
    void SetVertical(bool on);
    bool FlipMarks() const { return flipMarks_; }
    void SetFlipMarks(bool on);
    uint32_t BarColor() const { return barColor_; } // 0x00BBGGRR
    void SetBarColor(uint32_t bgr);

    QSize sizeHint() const override { return {160, 20}; }

signals:
    // Every change made by the user.
    void Change();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int Along(const QPointF& p) const { return static_cast<int>(vertical_ ? p.y() : p.x()); }
    int Length() const { return vertical_ ? height() : width(); }
    void Repaint() { repaint(); }

    TTrackLogic logic_;
    int marks_ = 0;
    bool vertical_ = false;
    bool flipMarks_ = false;
    uint32_t barColor_;
};

// Shared by the horizontal and the vertical bar.
class TFastBar : public QWidget {
    Q_OBJECT
public:
    TFastBar(Qt::Orientation orientation, QWidget* parent);

    int Position() const { return logic_.Position(); }
    // Limited to 0..Max; Move is emitted when it changed.
    void SetPosition(int value);
    int Max() const { return logic_.Max(); }
    void SetMax(int value);
    int SmallChange() const { return logic_.SmallChange(); }
    void SetSmallChange(int value) { logic_.SetSmallChange(value); }
    float PageFraction() const { return logic_.PageFraction(); }
    void SetPageFraction(float value);
    // One small step back or forward.
    void MoveClick(bool back);

signals:
    void Move();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int Along(const QPointF& p) const { return static_cast<int>(orientation_ == Qt::Vertical ? p.y() : p.x()); }
    int Length() const { return orientation_ == Qt::Vertical ? height() : width(); }
    void Press(int pos);
    void RepeatTick();

    Qt::Orientation orientation_;
    TFastBarLogic logic_;
    TFastBarRepeat repeat_;
    TFastBarPart pressed_ = TFastBarPart::None;
    QTimer* timer_;
};

class THFastBar : public TFastBar {
    Q_OBJECT
public:
    explicit THFastBar(QWidget* parent = nullptr) : TFastBar(Qt::Horizontal, parent) {}
    QSize sizeHint() const override { return {200, 16}; }
};

class TVFastBar : public TFastBar {
    Q_OBJECT
public:
    explicit TVFastBar(QWidget* parent = nullptr) : TFastBar(Qt::Vertical, parent) {}
    QSize sizeHint() const override { return {16, 200}; }
};
