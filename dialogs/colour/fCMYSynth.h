#pragma once
// "CMY demosaic": colour synthesis of a cyan-magenta-yellow-green one-shot frame, with the
// measured levels of the frame's pattern cells beside the pattern the chosen mode and offsets
// expect. Made at start and kept; without a document it only edits the calibration's settings.
#include "dialogs/uDialogServices.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QGroupBox;
class QRadioButton;
class TLevelGrid;
class TNumEdit;

class TFormCMYSynth : public QDialog, public TCmyDemosaicDialog {
    Q_OBJECT
public:
    explicit TFormCMYSynth(QWidget* parent);

    int Execute(TVelmoDocument* document) override;
    void CCDSynthesis(TQImage& image, const TBWImage& raw) override;
    double HotPixels() const override;
    bool AdjustVisualization() const override;
    bool ColorBalance() const override;
    bool ColorCurves() const override;

    // Execute without its modal loop: measures the document (or forgets the levels).
    void Prepare(TVelmoDocument* document);
    void ButOKClick();
    void ButCancelClick();
    // Cancel and Escape answer 2.
    void reject() override { ButCancelClick(); }
    int Mode() const;
    void SetMode(int mode);
    TNumEdit* EdX() const { return edX_; }
    TNumEdit* EdY() const { return edY_; }
    const TLevelGrid& MeasuredGrid() const { return *dg1_; }
    const TLevelGrid& ExpectedGrid() const { return *dg2_; }
    const std::array<int, 8>& Levels() const { return levels_; }

private:
    void ModeChanged();
    void DrawExpected();

    QGroupBox* rgMode_;
    std::array<QRadioButton*, 3> modes_{};
    TNumEdit* edX_;
    TNumEdit* edY_;
    QCheckBox* cbHp_;
    QCheckBox* cbDeint_;
    TNumEdit* edHot_;
    QCheckBox* cbLp_;
    TNumEdit* edA_;
    QCheckBox* cbBalance_;
    QCheckBox* cbCurves_;
    QCheckBox* cbVisu_;
    TLevelGrid* dg1_;
    TLevelGrid* dg2_;
    std::array<int, 8> levels_{};
};
