#pragma once
// "Trichromy": a colour image from three grey images taken through red, green and blue (or cyan,
// magenta and yellow) filters, red and blue aligned on green, with a full-size preview. Created on
// first use and kept with its channel documents; a closing document leaves its slots.
#include "dialogs/colour/ColorDialogParts.h"
#include "dialogs/colour/ColorSynthRules.h"
#include "dialogs/uDialogServices.h"
#include "views/DocumentServices.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TCoefficientEdits;
class TColorPreview;
class TImaPanel;
class TNumEdit;

class TFormTric : public QDialog, public TTrichromyDialog, public TDocumentBoundDialog {
    Q_OBJECT
public:
    explicit TFormTric(QWidget* parent);
    ~TFormTric() override;

    bool ShowTrichromy(QWidget* mainForm) override;
    TVelmoDocument* ReferenceDocument() const override;
    bool HasAllImages() const override;
    TVelmoDocument* Channel(int index) const override { return channels_[index]; }
    void Compose(TQImage& target) override;
    void CopyDisplayTo(TQImage& target) const override;
    bool ColorBalance() const override;
    bool ColorCurves() const override;
    bool ColorFringes() const override;
    bool ClampRange() const override;
    void ForgetDocument(TVelmoDocument& document) override;

    // ShowTrichromy without its modal loop.
    void Prepare();
    // The channel buttons (0 red, 1 green, 2 blue): the image chosen for that slot.
    void ChooseChannel(int index);
    void ButResetClick();
    void ButRgbCmyClick();
    void AlignNoneClick();
    void AlignManualClick();
    void AlignAutoClick();
    void ShiftClick(int tag, bool shiftHeld);
    void RotationClick(int tag, bool shiftHeld);
    void MulMethodChosen(int method);
    void BiasMethodChosen(int method);
    void ButOKClick();
    void ButCancelClick();
    void done(int result) override;

    const TTricAlignment& Alignment() const { return alignment_; }
    bool IsCmy() const { return cmy_; }
    const TQImage& PreviewImage() const;
    QPushButton* ChannelButton(int index) const { return channelButtons_[index]; }
    QLabel* AlignmentLabelOf(int index) const { return alignLabels_[index]; }
    TNumEdit* MulEdit(int k) const { return balance_.Mul[k]; }
    QComboBox* CBWBAlgorithm() const { return balance_.MulMethod; }

private:
    TTrichromySettings Settings() const;
    void UpdatePreview(bool autoRange);
    void UpdateCaptions();
    void UpdateLabels();
    void SetChannel(int index, TVelmoDocument* document);

    std::array<TVelmoDocument*, 3> channels_{};
    bool cmy_ = false;
    TTricAlignment alignment_;
    double step_ = 0.5;
    bool centred_ = false;
    std::array<QPushButton*, 3> channelButtons_{};
    QPushButton* butRgbCmy_;
    QRadioButton* rbNone_;
    QRadioButton* rbManual_;
    QRadioButton* rbAuto_;
    std::array<QLabel*, 6> alignLabels_{};
    TBalanceControls balance_;
    QCheckBox* cbBalance_;
    QCheckBox* cbCurves_;
    QCheckBox* cbFringes_;
    QCheckBox* cbClamp_;
    TImaPanel* panel_;
    QPushButton* ok_;
    TColorPreview* preview_;
};
