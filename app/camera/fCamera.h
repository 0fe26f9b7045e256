#pragma once
// "Camera control": the program's own small camera window, apart from the camera plug-in. It
// connects an imaging camera and an extra guide camera through their drivers or the built-in
// simulators and takes single exposures with the imaging camera, each opening as a new image
// window. Created on first use, it stays on top for the rest of the run.
#include "plugin/camera/uCameraBinding.h"

#include <QWidget>

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class TQCamera;

class TFormCamera : public QWidget {
    Q_OBJECT
public:
    explicit TFormCamera(QWidget* mainWindow);
    ~TFormCamera() override;

    // The Setup buttons; a call that is not a click connects without the driver's set-up box.
    void ButCheckCCDClick(bool fromClick = true);
    void ButCheckGUDClick(bool fromClick = true);
    void ButStartClick();
    void TimerMainTimer();

    void ListDrivers(const std::string& folder, QComboBox* list);
    void SelectDriver(QComboBox* list, int index);
    void UpdateControls();
    void FillBinnings(const TBinningData& data);
    void FillGuideBinnings(const TBinningData& data);
    double ExposureTime();
    void RememberTime(double seconds);
    void StartExposure(bool dark);
    void FinishDownload();
    void SetStatus(const QString& text);

    TQCamera& ImagingCamera() { return *imaging_; }
    TQCamera& GuideCamera() { return *guide_; }
    QComboBox* CBDriversCCD() const { return cbDriversCCD_; }
    QComboBox* CBDriversGUD() const { return cbDriversGUD_; }
    QPushButton* ButCheckCCD() const { return butCheckCCD_; }
    QPushButton* ButCheckGUD() const { return butCheckGUD_; }
    QLabel* LabSetupGUD() const { return labSetupGUD_; }
    QPushButton* ButWheel() const { return butWheel_; }
    QPushButton* ButTel() const { return butTel_; }
    QPushButton* ButStart() const { return butStart_; }
    QPushButton* ButBinning() const { return butBinning_; }
    QComboBox* CBBinning() const { return cbBinning_; }
    QComboBox* CBFocusBin1() const { return cbFocusBin1_; }
    QComboBox* CBFocusBin2() const { return cbFocusBin2_; }
    QComboBox* CBTime() const { return cbTime_; }
    QCheckBox* CBDark() const { return cbDark_; }
    QDoubleSpinBox* EdSubX() const { return edSubX_; }
    QDoubleSpinBox* EdSubY() const { return edSubY_; }
    QDoubleSpinBox* EdSubW() const { return edSubW_; }
    QDoubleSpinBox* EdSubH() const { return edSubH_; }
    QPushButton* ButFocus2() const { return butFocus2_; }
    QLabel* StatusLab1() const { return statusLab1_; }
    QTimer* TimerMain() const { return timerMain_; }

private:
    void BuildSetupPage(QTabWidget* pages);
    void BuildSettingsPage(QTabWidget* pages);
    void BuildImagePage(QTabWidget* pages);
    void BuildSequencePage(QTabWidget* pages);
    void BuildDarkFlatPage(QTabWidget* pages);
    void BuildFocusPage(QTabWidget* pages);
    // Waits for both queues and turns the driver lock on; false while the camera is busy.
    bool BeginSetup(TQCamera& camera);
    // Connects the file to the camera unless it holds it already, then its set-up; true when the
    // driver changed and the camera is connected.
    bool SetupCamera(TQCamera& camera, const std::string& file, uint8_t role, bool fromClick);
    intptr_t HostWindow() const;

    std::unique_ptr<TQCamera> imaging_, guide_;
    bool busy_ = false;
    QComboBox* cbDriversCCD_;
    QComboBox* cbDriversGUD_;
    QPushButton* butCheckCCD_;
    QPushButton* butCheckGUD_;
    QLabel* labSetupGUD_;
    QPushButton* butWheel_;
    QPushButton* butTel_;
    QComboBox* cbBinning_;
    QPushButton* butBinning_;
    QDoubleSpinBox* edSubW_;
    QDoubleSpinBox* edSubH_;
    QDoubleSpinBox* edSubX_;
    QDoubleSpinBox* edSubY_;
    QCheckBox* cbDark_;
    QComboBox* cbFocusBin1_;
    QComboBox* cbFocusBin2_;
    QLineEdit* edFocusExpo1_;
    QLabel* labFocus2_;
    QLineEdit* edFocusExpo2_;
    QLabel* labFocusSeconds2_;
    QPushButton* butFocus2_;
    QPushButton* butGuide2_;
    QCheckBox* cbFocusDark2_;
    QCheckBox* cbFocusHotPixels2_;
    QPushButton* butStart_;
    QComboBox* cbTime_;
    QLabel* statusLab1_;
    QLabel* statusLab2_;
    QTimer* timerMain_;
};

// The main window's camera window, created on first use, shown and raised.
TFormCamera* ShowCameraWindow(QWidget* mainWindow);
