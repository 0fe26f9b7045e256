#pragma once
// The progress window: appears once an operation takes a while, shows percent and remaining
// time, and turns Escape or Cancel into a stop answer of the progress callback.
#include "app/smalldialogs/uWaitRules.h"
#include "views/controls/ProgressWindow.h"

#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;
class TMyGauge;

class TFormWait : public TProgressWindow {
    Q_OBJECT
public:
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
    void RequestCancel() override { rules_.RequestCancel(); }
    void showEvent(QShowEvent* event) override;

private:
    TMyGauge* gauge_;
    QLabel* percent_;
    QPushButton* cancel_;
    TWaitRules rules_;
};
