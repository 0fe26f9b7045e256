#pragma once
// "Formula": a pixel formula typed in a memo, kept in one of eight slots of the options.
#include "dialogs/filters/fLiveFilter.h"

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
// The error box of a formula's error word ("Syntax", "Math"); any word but "Stop" puts the focus
// into the memo.
void ShowFormulaError(const std::string& error, QWidget& memo);
// The same slot of any eight-formula options group.
template <class TGroup> std::string& FormulaSlotOf(TGroup& group, int index) {
    std::string* fields[] = {&group.F0, &group.F1, &group.F2, &group.F3, &group.F4, &group.F5, &group.F6, &group.F7};
    return *fields[index < 0 ? 0 : index > 7 ? 7 : index];
}
