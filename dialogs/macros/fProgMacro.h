#pragma once
// The progress window of a batch macro run: the images done, the operation running, the file and
// a Cancel button. Made once at start; while a batch runs its UpdateProgress is the program's
// progress handler, and Cancel or a released Escape makes it answer stop.
#include "views/controls/ProgressWindow.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class TMyGauge;

class TFormProgMacro : public TProgressWindow {
    Q_OBJECT
public:
    explicit TFormProgMacro(QWidget* mainWindow);

    void Start(int imageCount, int unitsPerImage);
    void StepDone();
    void SetFileText(const std::string& text);
    // The progress handler; off the user-interface thread it only answers.
    bool UpdateProgress(int total, int position, int part, int partCount);
    bool Cancelled() const { return cancelled_.load(); }
    void Cancel() { cancelled_.store(true); }

    // Milliseconds; the service clock unless a test sets another.
    std::function<int64_t()> Clock;

    TMyGauge* GaTotal() const { return total_; }
    QLabel* LabTotal() const { return totalPercent_; }
    TMyGauge* GaOperation() const { return operation_; }
    QLabel* LabOperation() const { return operationPercent_; }
    QLabel* LabFile() const { return file_; }
    QPushButton* ButCancel() const { return cancel_; }

protected:
    void RequestCancel() override { Cancel(); }

private:
    TMyGauge* total_;
    QLabel* totalPercent_;
    TMyGauge* operation_;
    QLabel* operationPercent_;
    QLabel* file_;
    QPushButton* cancel_;
    std::atomic<bool> cancelled_{false};
    int64_t lastRedraw_ = 0;
};
