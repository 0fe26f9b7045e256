#pragma once
// "Astrometry": the plate solution of a document from its A stars, with the rejection of the
// worst references, the O-C residuals, a pixel <-> sky converter and ".apo" files. Made on first
// use and kept; LoadDocument and Reduce also run without showing it (batch star saving).
#include "engine/StarList.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TNumEdit;
class TVelmoDocument;

class TFormAstrom : public QDialog {
    Q_OBJECT
public:
    explicit TFormAstrom(QWidget* parent = nullptr);

    void LoadDocument(TVelmoDocument& document);
    // Fit, reject, give the other stars their coordinates, refresh the dialog; nothing with
    // fewer than three A stars.
    void Reduce();
    // The converter; unforced only while one of its edits has the focus.
    void ConvertPixelToSky(bool forced);
    void ConvertSkyToPixel(bool forced);

    void butopClick();
    void butsaClick();
    void ButOkClick();
    void ButCancelClick();

    TNumEdit* EdOc() const { return edoc_; }
    TNumEdit* EdCx() const { return edcx_; }
    TNumEdit* EdCy() const { return edcy_; }
    TNumEdit* EdX() const { return edx_; }
    TNumEdit* EdY() const { return edy_; }
    TNumEdit* EdRa() const { return edra_; }
    TNumEdit* EdDe() const { return edde_; }
    QPlainTextEdit* MemoOC() const { return memoOC_; }
    QPlainTextEdit* MemoPol() const { return memoPol_; }
    QLabel* Label2() const { return label2_; }
    QPushButton* ButOk() const { return butOk_; }
    QPushButton* ButCancel() const { return butCancel_; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void ApplyEnableRule();
    void FillMemoPol();
    void FillMemoOC();
    void CentreConverter();
    int ReferenceCount() const;

    TVelmoDocument* document_ = nullptr;
    TStarList backup_;
    bool astrometryAtLoad_ = false;
    double solutionAtLoad_[8] = {};
    bool ready_ = false;

    QGroupBox* gbsta_;
    QLabel* label1_;
    QLabel* label2_;
    QPlainTextEdit* memoOC_;
    QPlainTextEdit* memoPol_;
    TNumEdit* edoc_;
    TNumEdit* edcx_;
    TNumEdit* edcy_;
    TNumEdit* edx_;
    TNumEdit* edy_;
    TNumEdit* edra_;
    TNumEdit* edde_;
    QPushButton* butOk_;
    QPushButton* butCancel_;
};

// Creates the dialog on first use, loads the document and shows it modally; the modal result.
int ShowAstrometry(TVelmoDocument& document);
// The kept dialog, made on first use (also for the unshown reduction of batch star saving).
TFormAstrom& FormAstrom();
