#pragma once
// "Set time": the star chart's date as calendar date and time, in UT or local time.
#include <QDialog>

class TDateTimeEdits;

class TFormSetTime : public QDialog {
    Q_OBJECT
public:
    explicit TFormSetTime(QWidget* parent = nullptr);
    TDateTimeEdits& Edits() const { return *edits_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDateTimeEdits* edits_;
};

// The dialog, created on first use and kept; none before.
TFormSetTime* SetTimeDialog();
// The Julian date of the edits on OK, 0 on cancel; the dialog opens at jd, centred on the owner.
double ShowSetTimeDialog(QWidget* owner, double utcOffset, double jd);
