#pragma once
// "Photometry": the magnitude calibration of a document from its P stars (Mag = k1 + k2 log ADU),
// with the rejection of the worst references, an ADU <-> magnitude converter, instrumental
// magnitudes and ".ppo" files. Made on first use and kept; LoadDocument and Reduce also run
// without showing it (batch star saving).
#include "engine/StarList.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TNumEdit;
class TVelmoDocument;

class TFormPhotom : public QDialog {
    Q_OBJECT
public:
    explicit TFormPhotom(QWidget* parent = nullptr);

    void LoadDocument(TVelmoDocument& document);
    // Fit, reject, give the other stars their magnitudes; nothing with fewer than two P stars.
    void Reduce();
    void UpdateStarMagnitudes();
    void RefreshCalibration();
    // The converter; unforced only while its edit has the focus.
    void ConvertFluxToMagnitude(bool forced);
    void ConvertMagnitudeToFlux(bool forced);

    void ButInstMagClick();
    void butopClick();
    void butsaClick();
    void ButOkClick();
    void ButCancelClick();

    TNumEdit* EdOC() const { return edOC_; }
    TNumEdit* EdVal() const { return edval_; }
    TNumEdit* EdMag() const { return edmag_; }
    TNumEdit* EdPoly0() const { return edPoly0_; }
    TNumEdit* EdPoly1() const { return edPoly1_; }
    QPlainTextEdit* MemoOC() const { return memoOC_; }
    QLabel* Label2() const { return label2_; }
    QPushButton* ButOk() const { return butOk_; }
    QPushButton* ButCancel() const { return butCancel_; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void ApplyEnableRule();
    void ShowCalibration();
    void SetPolynomialWritable(bool writable);
    void PolynomialChanged(int which);
    void FillMemoOC();
    int ReferenceCount() const;

    TVelmoDocument* document_ = nullptr;
    TStarList backup_;
    bool photometryAtLoad_ = false;
    double calibrationAtLoad_[2] = {};
    bool ready_ = false;
    bool instrumental_ = false;

    QGroupBox* gbSta_;
    QLabel* label1_;
    QLabel* label2_;
    QPlainTextEdit* memoOC_;
    TNumEdit* edOC_;
    TNumEdit* edval_;
    TNumEdit* edmag_;
    TNumEdit* edPoly0_;
    TNumEdit* edPoly1_;
    QPushButton* butOk_;
    QPushButton* butCancel_;
};

// Creates the dialog on first use, loads the document and shows it modally; the modal result.
int ShowPhotometry(TVelmoDocument& document);
// The kept dialog, made on first use.
TFormPhotom& FormPhotom();
// The zero point of instrumental magnitudes, 24 at first; the one last shown when a dialog in
// instrumental mode closes is kept for the run.
double& InstrumentalZeroPoint();
