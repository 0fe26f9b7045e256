#pragma once
// The small number and text dialogs that commands prepare, show modally and read back:
// one number, two numbers, three numbers (a centre and an angle) and one text.
#include "app/smalldialogs/uAskRules.h"

#include <QDialog>

#include <array>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class TNumEdit;
class TQImage;

// The OK and Cancel pair of the dialogs below.
class TAskDialog : public QDialog {
    Q_OBJECT
public:
    explicit TAskDialog(QWidget* parent);
    QPushButton* ButOK() const { return ok_; }
    QPushButton* ButCancel() const { return cancel_; }

protected:
    // Adds the buttons below the content and translates the form.
    void Finish(QLayout* content);
    // Enter in the edit moves the focus to OK (so the edit is left) and presses it.
    void PressOkOnEnter(TNumEdit* edit);
    virtual void Confirm() { accept(); }

private:
    QPushButton* ok_;
    QPushButton* cancel_;
};

// Remembers, each time a number edit is left, whether its text could be read (before the edit
// replaces an unreadable text by its fallback value).
class TReadabilityWatch : public QObject {
public:
    explicit TReadabilityWatch(TNumEdit* edit);
    bool Readable() const { return readable_; }
    void SetReadable(bool on) { readable_ = on; }
    // Confirming while the edit still holds typed text leaves it first.
    void LeaveIfTyped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Store();

    TNumEdit* edit_;
    bool readable_ = true;
};

class TAsk1f : public TAskDialog {
    Q_OBJECT
public:
    explicit TAsk1f(QWidget* parent = nullptr);
    void Prepare(const std::string& caption, const std::string& unitLabel, bool recall, bool fractions, double increment,
                 double proposal, double maximum, double minimum);
    double Value() const { return value_; }
    int32_t IntValue() const { return intValue_; }
    TNumEdit* Ed1() const { return ed1_; }
    QLabel* LabUnit() const { return unit_; }

protected:
    void showEvent(QShowEvent* event) override;
    void Confirm() override;

private:
    TNumEdit* ed1_;
    QLabel* unit_;
    TReadabilityWatch* watch_;
    double value_ = 0;
    int32_t intValue_ = 0;
    TAskRecall<double> recall_;
};

class TAsk2f : public TAskDialog {
    Q_OBJECT
public:
    explicit TAsk2f(QWidget* parent = nullptr);
    void Prepare(const std::string& caption, bool fractions1, bool recall, bool fractions2, double increment1,
                 double proposal1, double maximum1, double minimum1, double increment2, double proposal2,
                 double maximum2, double minimum2);
    double Value1() const { return value1_; }
    double Value2() const { return value2_; }
    int32_t IntValue1() const { return AskIntValue(value1_); }
    int32_t IntValue2() const { return AskIntValue(value2_); }
    // IntValue1 x IntValue2 pixels around (x, y).
    TIntRectangle RectAround(int32_t x, int32_t y) const;
    TNumEdit* Ed1() const { return ed1_; }
    TNumEdit* Ed2() const { return ed2_; }

protected:
    void showEvent(QShowEvent* event) override;
    void Confirm() override;

private:
    TNumEdit* ed1_;
    TNumEdit* ed2_;
    TReadabilityWatch* watch1_;
    TReadabilityWatch* watch2_;
    double value1_ = 0;
    double value2_ = 0;
    TAskRecall<std::array<double, 2>> recall_;
};

struct TAsk3Field {
    double value = 0, minimum = 0, maximum = 0, increment = 1;
};

class TAsk3f : public TAskDialog {
    Q_OBJECT
public:
    explicit TAsk3f(QWidget* parent = nullptr);
    // Each value also becomes its edit's fallback for unreadable text.
    void SetFields(const TAsk3Field& f1, const TAsk3Field& f2, const TAsk3Field& f3);
    // Ed1, Ed2 := x, y; with an image and x = y = 0 its centre, and the edits limited to the image.
    void PrepareCenter(const TQImage* image, double x, double y);
    TNumEdit* Ed1() const { return ed_[0]; }
    TNumEdit* Ed2() const { return ed_[1]; }
    TNumEdit* Ed3() const { return ed_[2]; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::array<TNumEdit*, 3> ed_;
};

class TAskStr : public TAskDialog {
    Q_OBJECT
public:
    explicit TAskStr(QWidget* parent = nullptr);
    void Prepare(const std::string& caption, bool recall);
    const std::string& Text() const { return text_; }
    QLineEdit* Ed1() const { return ed1_; }

protected:
    void showEvent(QShowEvent* event) override;
    void Confirm() override;

private:
    QLineEdit* ed1_;
    std::string text_;
    TAskRecall<std::string> recall_;
};
