#pragma once
// "Telescope Control": owns the connected mount and is the only way the rest of the plug-in
// reaches it. The camera panel holds it as its telescope window; the host's goto comes here.
#include "plugin/picamdesk/uAutoSave.h"
#include "plugin/picamdesk/uPanelCommands.h"
#include "plugin/picamdesk/uTelescope.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class TFormTele : public QWidget {
public:
    // The panel gets PC_SLEW_DONE when it is a camera panel.
    explicit TFormTele(QWidget* panel);
    ~TFormTele() override;

    // 0 idle, 1 goto sent, 2 slewing, 3 arrived or interrupted.
    enum : int { ssIdle, ssGotoSent, ssSlewing, ssArrived };

    bool IsConnected() const { return mount_ != nullptr; }
    // With the saved settings, errors not shown.
    bool ConnectIfNeeded();
    // The Connect button's work; false leaves the window disconnected.
    bool Connect(bool showErrors);
    void DisconnectIfConnected();
    bool IsLx200Protocol() const;
    // RA normalised into 0..24 h, Dec clamped to +-90; false when not connected or refused.
    bool GotoRaDec(double raHours, double dec);
    int SlewState() const { return slewStatus_; }
    // Hours; -1 before the first accepted goto.
    double TargetRa() const { return targetRa_; }
    double TargetDec() const { return targetDec_; }
    // The first letter of the text (E, N, S, W); a negative time moves the opposite way, more
    // than 10000 ms in magnitude moves with no time limit.
    void MoveByText(const std::string& direction, int ms);
    // 1..4, clamped; sent while the speed choice is enabled.
    void SetSpeed(int speed);
    // -1, -1 when not connected or the mount cannot read; a reading younger than 500 ms is reused.
    void ReadPosition(double& raHours, double& dec);
    void FocuserCommand(int code);
    // The 1200 ms timer's work: the slew states and the position display.
    void TimerTick();

    // Drift corrections between the frames of a series (uFormTeleDrift.cpp). They go through the
    // guide window's angle, limits and calibration, so they act only while the guide window is
    // open; the pulses need a connected mount too.
    // The guide window's part, set by it: its active angle in radians, and the pulse of an axis
    // (0 first, 1 second) for a drift in pixels, true when one was sent.
    std::function<double()> guideAngle;
    std::function<bool(int axis, double drift)> guidePulse;
    // Rotates (x, y) by the guide window's angle.
    void RotateByGuideAngle(double& x, double& y) const;
    bool GuideCorrectX(double drift);
    bool GuideCorrectY(double drift);

    // Setup page.
    QComboBox* GotoList = nullptr;
    QComboBox* PortList = nullptr;
    QCheckBox* HighPrecision = nullptr;
    QCheckBox* Star2000 = nullptr;
    QPushButton* ButConnect = nullptr;
    QPushButton* ButDisconnect = nullptr;
    // Move page.
    QComboBox* SpeedBox = nullptr;
    QPushButton* ButStop = nullptr;
    QLabel* PositionLabel = nullptr;
    // GOTO page.
    QLineEdit* GotoEdit = nullptr;
    QPushButton* ButGo = nullptr;
    QLabel* TargetLabel = nullptr;
    QCheckBox* JNow = nullptr;
    QTabWidget* Pages = nullptr;

private:
    void BuildPages();
    void ShowConnected(bool connected);
    void ShowPosition(double raHours, double dec);
    void ButGoClick();
    void ButStopClick();

    QWidget* panel_;
    TAutoSave store_;
    std::unique_ptr<TTelescope> mount_;
    QTimer timer_;
    int slewStatus_ = ssIdle;
    double targetRa_ = -1, targetDec_ = 0;
    bool centredByGoto_ = false;
    bool hasReading_ = false;
    uint32_t readingTick_ = 0, lastTimerAction_ = 0;
    double readingRa_ = 0, readingDec_ = 0;
};
