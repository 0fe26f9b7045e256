#pragma once
// "Color balance": contrast (gain) and brightness (offset) of the red, green and blue planes of a
// colour document, written into its planes at once from backups of the planes as they were; the
// three histograms stacked in one panel; the display levels on two vertical tracks. Made on first
// use and kept.
#include "dialogs/colour/BalanceRules.h"
#include "dialogs/uDialogServices.h"
#include "core/LibBitmap.h"

#include <QDialog>

#include <array>
#include <memory>
#include <vector>

class QLineEdit;
class QPushButton;
class QToolButton;
class TBWImage;
class TColourPanelBox;
class TMXTrack;

class TFormBalance : public QDialog, public TColorBalanceDialog {
    Q_OBJECT
public:
    explicit TFormBalance(QWidget* parent = nullptr);
    ~TFormBalance() override;

    bool ShowColorBalance(TVelmoDocument& document, QWidget* owner) override;

    // Channels 0 red, 1 green, 2 blue.
    TMXTrack* ContrastTrack(int channel) const { return contrast_[channel]; }
    TMXTrack* BrightnessTrack(int channel) const { return brightness_[channel]; }
    QLineEdit* ContrastEdit(int channel) const { return contrastEdit_[channel]; }
    QLineEdit* BrightnessEdit(int channel) const { return brightnessEdit_[channel]; }
    // Tags 0..2 brightness red, green, blue, 3..5 contrast red, green, blue.
    QToolButton* ResetPicture(int tag) const { return resetPictures_[tag]; }
    TMXTrack* TBVisuMax() const { return visuMax_; }
    TMXTrack* TBVisuMin() const { return visuMin_; }
    TColourPanelBox* PBHisto() const { return histoBox_; }
    QPushButton* ButPrevious() const { return butPrevious_; }
    const THistoWindow& HistogramWindow() const { return window_; }
    const TBitmap& HistogramPicture() const { return picture_; }

    void ButOKClick();
    void ButResetClick();
    void ButPreviousClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Bind(TVelmoDocument& document);
    // Puts the planes back unless confirmed; the backups go either way.
    void Unbind(bool confirmed);
    // The six tracks neutral, the display tracks at their defaults, without change handling.
    void ResetTracks();
    TBWImage& PlaneOf(int channel);
    void TrackMoved(int channel);
    void EditTyped(QLineEdit* edit, TMXTrack* track, int channel);
    void ResetPictureClick(int tag);
    void ApplyChannel(int channel, bool fromUser);
    void SetTrack(TMXTrack* track, QLineEdit* edit, int value);
    void VisuTrackMoved(bool maxMoved);
    void SetDisplayLevels();
    void ComputeHistograms();
    void DrawHistograms();
    void HistoPressed(QMouseEvent& event);
    void HistoMoved(QMouseEvent& event);

    TVelmoDocument* document_ = nullptr;
    std::array<std::unique_ptr<TBWImage>, 3> backups_;
    float low0_ = 0;
    float high0_ = 0;
    int mode0_ = 0;
    THistoWindow window_;
    std::vector<int32_t> counts_[3];
    std::array<int, 6> remembered_{};
    bool settingTracks_ = false;
    THistoDrag drag_;
    TBitmap picture_;

    std::array<TMXTrack*, 3> contrast_{};
    std::array<TMXTrack*, 3> brightness_{};
    std::array<QLineEdit*, 3> contrastEdit_{};
    std::array<QLineEdit*, 3> brightnessEdit_{};
    std::array<QToolButton*, 6> resetPictures_{};
    TMXTrack* visuMax_;
    TMXTrack* visuMin_;
    TColourPanelBox* histoBox_;
    QPushButton* butPrevious_ = nullptr;
};
