#pragma once
// The progress window: appears once an operation takes a while, shows percent and remaining
// time, and turns Escape or Cancel into a stop answer of the progress callback.
#include "app/uWaitRules.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;
class TMyGauge;

class TFormWait : public QDialog {
    Q_OBJECT
public:
    // The window stays a window of its own, so that it keeps working while mainWindow is disabled.
    explicit TFormWait(QWidget* mainWindow);

    // The program-wide progress callback; false once the user asked to stop.
    bool UpdateProgress(int32_t maximum, int32_t position, int32_t part, int32_t partCount);
    // Makes UpdateProgress core's progress handler.
    void Install();

    // Milliseconds; the system timer unless a test sets another clock.
    std::function<int64_t()> Clock;

    TMyGauge* GaProg() const { return gauge_; }
    QLabel* LabPerc() const { return percent_; }
    QPushButton* ButCa() const { return cancel_; }
    const TWaitRules& Rules() const { return rules_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void reject() override;

private:
    QWidget* mainWindow_;
    TMyGauge* gauge_;
    QLabel* percent_;
    QPushButton* cancel_;
    TWaitRules rules_;
};
