#pragma once
// "Formula": a pixel formula typed in a memo, kept in one of eight slots of the options.
#include "dialogs/fLiveFilter.h"

class QPlainTextEdit;

class TFormFormula : public TLiveFilterForm {
    Q_OBJECT
public:
    explicit TFormFormula(QWidget* owner);
    QPlainTextEdit* Memo() const { return memo_; }
    // The arrow buttons: the previous or next slot, its text loaded (unsaved edits dropped).
    void StepSlot(int step);
    void ButPreviewClick() override;

protected:
    void Compute(TVelmoDocument&) override {}
    void StoreValues() override;
    void FinishOk(TVelmoDocument& document, bool wasDirty) override;
    void Cancel(TVelmoDocument& document) override;

private:
    void LoadSlot();

    QPlainTextEdit* memo_;
};

// Slot 0..7 of the stored formulas (the index is clamped).
std::string& FormulaSlot(int index);
