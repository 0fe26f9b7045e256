#pragma once
// The numeric entry field of the dialogs, TNumEdit, and the two-way spin button inside it.
#include "views/controls/NumEditRules.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QTimer;

class TBiButton : public QWidget {
    Q_OBJECT
public:
    explicit TBiButton(QWidget* parent = nullptr);

    bool DrawGradient() const { return drawGradient_; }
    void SetDrawGradient(bool on);
    bool Greyed() const { return greyed_; }
    void SetGreyed(bool on);
    QWidget* FocusControl() const { return focusControl_; }
    void SetFocusControl(QWidget* control) { focusControl_ = control; }

    bool UpPressed() const { return logic_.UpPressed(); }
    bool DownPressed() const { return logic_.DownPressed(); }
    int Multiplier() const { return logic_.Multiplier(); }

    QSize sizeHint() const override { return {24, 16}; }

signals:
    // On the press and on every auto-repeat step.
    void ButtonClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void RepeatTick();

    TSpinButtonLogic logic_;
    QTimer* timer_ = nullptr; // made on the first press
    QPointer<QWidget> focusControl_;
    bool drawGradient_ = false;
    bool greyed_ = false;
};

class TNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumEdit(QWidget* parent = nullptr);

    // Reading takes the typed text (or ErrValue) limited to the range.
    double GetValue();
    // Non-finite values are taken as ErrValue.
    void SetValue(double x);
    int32_t AsInteger();
    void UpClick() { Step(true); }
    void DownClick() { Step(false); }
    // The spin button's click: a step in the direction of the pressed half.
    void SpinClick();

    double MinValue() const { return range_.minValue; }
    void SetMinValue(double v) { range_.minValue = v; }
    double MaxValue() const { return range_.maxValue; }
    void SetMaxValue(double v) { range_.maxValue = v; }
    double ErrValue() const { return errValue_; }
    void SetErrValue(double v) { errValue_ = v; }
    double Increment() const { return increment_; }
    void SetIncrement(double v) { increment_ = v; }
    int Precision() const { return format_.precision; }
    void SetPrecision(int digits) { format_.precision = digits; }
    int Decimals() const { return format_.decimals; }
    void SetDecimals(int digits) { format_.decimals = digits; }
    bool AlwaysSign() const { return format_.alwaysSign; }
    void SetAlwaysSign(bool on) { format_.alwaysSign = on; }
    bool AlwaysInteger() const { return alwaysInteger_; }
    void SetAlwaysInteger(bool on) { alwaysInteger_ = on; }
    bool EditorEnabled() const { return editorEnabled_; }
    void SetEditorEnabled(bool on) { editorEnabled_ = on; }
    bool ChangeOnWheel() const { return changeOnWheel_; }
    void SetChangeOnWheel(bool on) { changeOnWheel_ = on; }
    bool BeepError() const { return beepError_; }
    void SetBeepError(bool on) { beepError_ = on; }
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool on) { autoSelect_ = on; }

    bool Typed() const { return typed_; }
    bool ValueInRange() const { return valueInRange_; }
    bool LastStepUp() const { return lastStepUp_; }
    TBiButton* SpinButton() const { return button_; }

signals:
    // Enter was pressed.
    void Confirm();
    // When connected, a step emits this instead of changing the value (read LastStepUp).
    void IncDecClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Step(bool up);
    void PlaceButton();
    void UpdateMinimumHeight();
    bool CanCutPaste() const { return editorEnabled_ && !isReadOnly(); }

    TBiButton* button_;
    TNumEditRange range_;
    TNumEditFormat format_;
    double errValue_ = 0;
    double increment_ = 0.5;
    bool alwaysInteger_ = false;
    bool editorEnabled_ = true;
    bool changeOnWheel_ = true;
    bool beepError_ = false;
    bool autoSelect_ = true;
    bool typed_ = false;
    bool valueInRange_ = true;
    bool lastStepUp_ = false;
};

// Gives the embedded spin button its greyed look; the field stays usable.
void SetNumEditGrayed(TNumEdit& edit, bool grayed);
