#pragma once
// "Guide Window", the autoguider: short exposures of a guide star from the source the panel
// chose, its centroid against a reference, the corrections through the telescope window, the
// frame with its marks, the drift log with its graphs, and the reference's dither. The panel's
// timer runs its cycle; the window lives until it is closed.
#include "plugin/picamdesk/common/uDisplayParts.h"
#include "plugin/picamdesk/guide/uGuideCorrect.h"
#include "plugin/picamdesk/guide/uGuideLog.h"

#include <QWidget>

#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TCamera;
class TFormQCCD;
class TFormTele;
class TGuideStatistics;
class TGuideView;
class TMessageReceiver;
class TNumEdit;

// Program-wide, 0.75 to 3.
double& GuideStatisticsZoom();
// A script's "guideinvra" / "guideinvdec" option for the active set's "Inv." box, applied by the
// open window at once, else when one opens.
void SetPendingGuideInversion(bool ra, bool check);

class TFormGuide : public QWidget, public TGuideLink {
public:
    explicit TFormGuide(TFormQCCD* panel);
    ~TFormGuide() override;

    // The guide area in 1/100000 of the sensor; source 0 the imaging camera, 1 its guide chip,
    // 2 the guide camera.
    void Setup(int x, int y, int source, int width, int height);
    void GuideTick();
    void ResetCycle() { exposureRequested_ = false; }
    int Role() const { return source_; }
    TCamera& SourceCamera() const;
    void RequestFrame();
    void PrepareFrame();
    void ShowFrame();
    void Correct();
    void GuideError(double& x, double& y) const;
    // Needs a measured star; remove takes the reference away; fromUser checks the enable boxes
    // (a calibration unchecks them).
    void MarkStar(bool remove = false, bool fromUser = true);
    void Dither(int amount);
    void MoveReference(double dx, double dy);
    void ApplyPendingInversions();
    std::string LogLines() const { return log_.LogLines(); }
    const TDriftLog& Log() const { return log_; }
    // "&Save data": the log into "GuideLog.txt" of the per-user folder.
    void SaveData();
    void CopyData();
    void ClearData();
    void SetSlitMode(bool on);
    // Shift+Ctrl click on the view.
    void ToggleTestPattern() { testPattern_ = !testPattern_; }
    // Telescope button down or up.
    void ConnectTelescope(bool down);
    // The Guide button's work: false (and why in the status) without a star or a telescope.
    bool StartGuiding();
    // Arc-seconds per guide pixel from the panel's pixel size and focal length; 0 when unknown.
    double PixelScale() const;
    void SetOddRows(bool on);
    // The answer 170 to every message; wParam 1 dithers by lParam and restarts the settling.
    intptr_t GenericMessage(intptr_t wParam, intptr_t lParam);

    double StarX() const { return starX_; }
    double StarY() const { return starY_; }
    double ReferenceX() const { return refX_; }
    double ReferenceY() const { return refY_; }
    void SetReference(double x, double y) { refX_ = x, refY_ = y; }
    int SettleState = 0;
    bool MarkStarPending = false;
    bool SlitMode() const { return slitMode_; }
    const TDualmap& Frame() const { return frame_; }
    TDualmap& Frame() { return frame_; }
    TFormTele* Telescope() const;
    // "AO Pos = x y" in percent while the telescope window reports adaptive optics, else empty.
    std::string AoPositionText() const;
    // The last pulse's arrow ('W', 'E', 'N', 'S'), 0 for none.
    char Arrow() const { return arrow_; }
    const TDitherState& DitherState() const { return dither_; }

    // TGuideLink
    TGuideSettings Settings() const override;
    void StarPosition(double& x, double& y) const override { x = starX_, y = starY_; }
    void MarkStarForCalibration(bool remove) override { MarkStar(remove, false); }
    void FreshFrame() override;
    bool FrameCame() const override { return frameCame_; }
    void Pause(int ms) override;
    void SetCaption(const std::string& caption) override;
    void SetCalibration(double raSpeed, double decSpeed, int angle, bool invertDec) override;
    void TelescopeConnected(bool connected) override;

    QRadioButton* RGSetup[2] = {};
    TNumEdit* EdX[2] = {};
    TNumEdit* EdY[2] = {};
    TNumEdit* EdAngle[2] = {};
    QCheckBox* CbInvX[2] = {};
    QCheckBox* CbInvY[2] = {};
    TNumEdit* EdDelay = nullptr;
    TNumEdit* EdBacklash = nullptr;
    QCheckBox* CBAutoBacklash = nullptr;
    QCheckBox* CbBadSeeing = nullptr;
    QCheckBox* CbAltAz = nullptr;
    QCheckBox* CBFlipH = nullptr;
    QCheckBox* CBFlipV = nullptr;
    QCheckBox* CbSlitMode = nullptr;
    TNumEdit* EDMinDriftX = nullptr;
    TNumEdit* EDMinDriftY = nullptr;
    TNumEdit* EDMaxDrift = nullptr;
    QCheckBox* CbEnableX = nullptr;
    QCheckBox* CbEnableYM = nullptr;
    QCheckBox* CbEnableYP = nullptr;
    QCheckBox* CBOdd = nullptr;
    QPushButton* ButMarkStar = nullptr;
    QPushButton* ButCalibrate = nullptr;
    // Marks the star and turns the corrections on.
    QPushButton* ButGuide = nullptr;
    // "Connect telescope" or "Disconnect telescope": what a press does.
    QPushButton* ButConnectTele = nullptr;
    // The drifts' RMS since the log was cleared, in pixels and, with a known scale, arc-seconds.
    QLabel* LabelRms = nullptr;
    QLabel* LabelRA = nullptr;
    QLabel* LabelDE = nullptr;
    QLabel* StatusBar = nullptr;
    QTabWidget* Pages = nullptr;
    TGuideView* PBox = nullptr;
    TGuideStatistics* Statistics = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    int ActiveSet() const;
    void ShowActiveSet();
    // The telescope button and the enable boxes follow the telescope window's connection.
    void ShowTelescopeState(bool connected);
    void ShowRms();
    void EnableCorrectionBoxes(bool connected);
    void ProcessFrame();
    bool SourceHotPixels() const;

    TFormQCCD* panel_;
    TDualmap frame_;
    int source_ = 2, binning_ = 0;
    double refX_ = -1, refY_ = -1, starX_ = -1, starY_ = -1;
    bool firstFrame_ = false, darkOption_ = false, exposureRequested_ = false;
    int ticks_ = 0;
    bool slitMode_ = false, testPattern_ = false;
    int areaX_ = 0, areaY_ = 0;
    TDriftLog log_;
    TDitherState dither_;
    char arrow_ = 0;
    std::unique_ptr<TMessageReceiver> receiver_;
    bool frameCame_ = true;
};
