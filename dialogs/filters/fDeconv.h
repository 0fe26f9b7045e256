#pragma once
// The iterative deconvolutions' dialog: the number of iterations, a redraw after each one, and
// the run itself on the user-interface thread with a gauge and a Stop button. After a stopped run
// it stays open: OK keeps the partial result, Cancel rejects it.
#include "dialogs/uDialogServices.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
class TMyGauge;
class TNumEdit;

class TFormDeconv : public QDialog, public TDeconvolutionDialog {
    Q_OBJECT
public:
    explicit TFormDeconv(QWidget* parent = nullptr);

    // Binds the document and the method (0 maximum entropy, 1 Richardson-Lucy, 2 Van Cittert).
    void Prepare(TVelmoDocument& document, int method);
    bool Execute(TVelmoDocument& document, int method) override;
    bool IterationsRan() const override { return driverRan_; }

    void ButOkClick();
    void ButCaClick();
    // Escape and the close box stop a run instead of closing.
    void reject() override;
    void done(int result) override;

    bool Running() const { return running_; }
    TNumEdit* EdIter() const { return edIter_; }
    QCheckBox* CbPreview() const { return cbPreview_; }
    TMyGauge* Gauge() const { return gauge_; }
    QPushButton* ButOk() const { return butOk_; }
    QPushButton* ButCa() const { return butCa_; }

private:
    // The driver of the method; closes with OK when it ran to the end.
    void RunDriver();

    TVelmoDocument* document_ = nullptr;
    int method_ = 0;
    bool stopRequested_ = false;
    bool running_ = false;
    bool driverRan_ = false;
    TNumEdit* edIter_;
    QCheckBox* cbPreview_;
    TMyGauge* gauge_;
    QPushButton* butOk_;
    QPushButton* butCa_;
};
