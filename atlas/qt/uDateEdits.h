#pragma once
// The date and time edits that the Set-time and Find dialogs share: year, month, day, hours,
// minutes and seconds with rolling spins, the UT/LT choice, the month calendar that follows them
// and "Get from image".
#include "atlas/uGotoRules.h"

#include <QSpinBox>
#include <QWidget>

#include <functional>

class QCalendarWidget;
class QComboBox;
class QPushButton;

// A spin whose arrows step the date through the rules instead of stopping at the range's ends.
class TDateSpin : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    std::function<void(int steps)> Stepped;
    void stepBy(int steps) override {
        if (Stepped) Stepped(steps);
    }

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
};

class TDateTimeEdits : public QWidget {
    Q_OBJECT
public:
    // The calendar is made on calendarParent, where the dialog places it.
    TDateTimeEdits(QWidget* parent, QWidget* calendarParent);

    void SetJulianDate(double jd);
    double GetJulianDate() const;
    TDateFields Fields() const;
    void SetFields(const TDateFields& fields);
    bool Local() const;
    // Days; the dialogs take it from their caller.
    double UtcOffset = 0;

    QSpinBox* Edit(TDateField field) const { return edits_[static_cast<int>(field)]; }
    QComboBox* CbUT() const { return ut_; }
    QPushButton* ButMPTime() const { return fromImage_; }
    QCalendarWidget* Calendar() const { return calendar_; }
    bool HasEditFocus() const;
    // "Get from image" is enabled when the active image has an observation date.
    void UpdateImageButton();
    // The calendar at the edits' date (an invalid date leaves it).
    void ShowDateInCalendar();

signals:
    // A focused edit or a spin changed the date, the UT/LT choice changed, or the image's date
    // was taken.
    void Changed();

private:
    void CalendarClicked();

    TDateSpin* edits_[6] = {};
    QComboBox* ut_ = nullptr;
    QPushButton* fromImage_ = nullptr;
    QCalendarWidget* calendar_ = nullptr;
};
