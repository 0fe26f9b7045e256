#pragma once
// The pause window: a gauge of the time gone, the seconds left and "SKIP". It closes itself when
// the pause is over; the clock is the service object's.
#include <QDialog>

#include <cstdint>

class QLabel;
class QPushButton;
class QTimer;
class TMyGauge;

class TFormPause : public QDialog {
public:
    explicit TFormPause(QWidget* owner = nullptr);

    // Starts the pause; the caller shows the window.
    void Start(double seconds);
    // What the 500 ms timer does while the window is shown.
    void Tick();
    // "SKIP": the pause ends at the next tick.
    void Skip();

    TMyGauge* Gauge = nullptr;
    QLabel* SecondsLeft = nullptr;
    QPushButton* SkipButton = nullptr;
    QTimer* Timer = nullptr;
    uint32_t StartTick = 0, EndTick = 0;

protected:
    void done(int result) override;
};
