#pragma once
// "Mask - Formula": the mask computed from a formula "m =" over the image, its backup read as
// the formula's mask variable; eight stored formulas, a preview, and the layer or transparency
// shading switched while it is open. Made on first use and kept, modal.
#include "dialogs/uDialogServices.h"

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;

class TFormMaskFormula : public QDialog, public TMaskFormulaDialog {
    Q_OBJECT
public:
    explicit TFormMaskFormula(QWidget* parent = nullptr);

    QPlainTextEdit* Memo() const { return memo_; }
    QCheckBox* CbLayer() const { return cbLayer_; }
    QCheckBox* CbTransparency() const { return cbTransparency_; }
    bool Dirty() const { return dirty_; }
    bool Previewed() const { return previewed_; }

    void SetDocument(TVelmoDocument& document);
    // The previous or next of the eight slots, its text loaded (unsaved edits dropped).
    void StepSlot(int step);
    void Preview();
    bool Execute(TVelmoDocument& document, int left, int top) override;
    void accept() override;
    void reject() override;
    void done(int result) override;

private:
    void LoadSlot();
    void ShadingClicked(QCheckBox* box, int shading);

    TVelmoDocument* document_ = nullptr;
    bool previewed_ = false;
    bool dirty_ = true;
    int boundDisplay_ = 0;
    QPlainTextEdit* memo_;
    QCheckBox* cbLayer_;
    QCheckBox* cbTransparency_;
};
