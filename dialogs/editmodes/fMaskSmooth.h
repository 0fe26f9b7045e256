#pragma once
// "Mask" smoothing: the mask is smoothed and truncated from its backup copy, previewed as grey over
// the image window's luminance; OK keeps it, Cancel puts the backup back. Made per use, modal.
#include <QDialog>

class QSlider;
class TNumEdit;
class TVelmoDocument;

class TFormMaskSmooth : public QDialog {
    Q_OBJECT
public:
    explicit TFormMaskSmooth(TVelmoDocument& document, QWidget* parent = nullptr);
    ~TFormMaskSmooth() override;

    TNumEdit* EdSigma() const { return edSigma_; }
    TNumEdit* EdTrunc() const { return edTrunc_; }
    QSlider* TbSigma() const { return tbSigma_; }
    QSlider* TbTrunc() const { return tbTrunc_; }
    // Recomputes the mask from its backup with the present values; a failure is shown, the mask kept.
    void Compute();
    void accept() override;
    void reject() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SigmaEdited();
    void TruncEdited();
    void SigmaSlid(int position);
    void TruncSlid(int position);
    bool TruncHasFocus() const;

    TVelmoDocument& document_;
    int shownDisplay_ = 0;
    bool syncing_ = false;
    TNumEdit* edSigma_;
    TNumEdit* edTrunc_;
    QSlider* tbSigma_;
    QSlider* tbTrunc_;
};
