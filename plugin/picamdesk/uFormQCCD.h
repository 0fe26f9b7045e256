#pragma once
// The camera control panel: a tool window over the host window with the driver boxes and their
// SETUP buttons, START, the exposure box, the progress gauge, the status labels and the image
// options, steering the rules of TCcdControl on its 150 ms timer.
#include "plugin/picamdesk/uAutoSave.h"
#include "plugin/picamdesk/uCcdControl.h"
#include "plugin/picamdesk/uPluginLink.h"

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class TMyGauge;

class TFormQCCD : public TCameraPanel {
public:
    // The program folder holds the drivers; it ends with a separator.
    TFormQCCD(QWidget* owner, std::string programFolder);
    ~TFormQCCD() override;

    void ShowAllPanels() override;
    void SetScriptText(const std::string& text) override;
    // Panel commands arrive with the panel scripts.
    void PanelCommand(int) override {}

    void ButCheckCCDClick(bool silent);
    void ButCheckGUDClick(bool silent);
    void ButStartClick();
    // Parses the box; a parse error writes "10.0" and answers 10.
    double ExposureTime();
    void SetExposureTime(double seconds);
    void SetStatus(const std::string& text);
    void UpdateButtons();
    // One round of the panel's timer.
    void TimerTick();
    TCcdControl& Control() { return control_; }

    QComboBox* CBCCD = nullptr;
    QComboBox* CBGuide = nullptr;
    QPushButton* ButCheckCCD = nullptr;
    QPushButton* ButCheckGUD = nullptr;
    QPushButton* ButStart = nullptr;
    QComboBox* ExposureBox = nullptr;
    QComboBox* BinningBox = nullptr;
    QComboBox* DisplayMode = nullptr;
    QComboBox* ZoomBox = nullptr;
    QCheckBox* DarkFrame = nullptr;
    QCheckBox* NewWindow = nullptr;
    QCheckBox* ReadTemperature = nullptr;
    QCheckBox* Background = nullptr;
    QLineEdit* ObjectEdit = nullptr;
    QTabWidget* Pages = nullptr;
    TMyGauge* Gauge = nullptr;
    QLabel* StatusLabel = nullptr;
    QLabel* InfoLabel = nullptr;
    QPlainTextEdit* ScriptEditor = nullptr;
    QTimer* Timer = nullptr;

private:
    void ReadSettings();
    void FillBinningBox();

    std::string folder_;
    TCcdControl control_;
    TAutoSave asave_;
    uint32_t lastInfoTick_ = 0;
};
