/*
 * Feeds the unsharp mask filter from two numbers and a check box, and remembers them for the next
 * dialog in one static set.
 */
#include "dialogs/filters/fUMask.h"

#include "core/ImaColor.h"
#include "engine/IPGauss.h"
#include "views/VelmoDocument.h"

#include <QCheckBox>

// The order of the AddExpValue calls fixes the indices: Value(0) is Sigma, Value(1) the
// coefficient.
TFormUMask::TFormUMask(QWidget* owner) : TLiveFilterForm(owner, TBoundDialog::UnsharpMask, "Unsharp mask", 514, {}) {
    AddExpValue("Sigma", 400, 400, 5, 0.2, Remembered().Sigma);
    AddExpValue("Coefficient", 50, 20, 3, 0.2, Remembered().Coefficient);
    adaptive_ = AddCheck("Adaptive", Remembered().Adaptive);
}

TUMaskValues& TFormUMask::Remembered() {
    static TUMaskValues values;
    return values;
}

void TFormUMask::Compute(TVelmoDocument& document) {
    UnsharpMaskFilter(document.Image(), UndoImage(), adaptive_->isChecked(), Value(0), Value(1));
}

void TFormUMask::StoreValues() { Remembered() = {Value(0), Value(1), adaptive_->isChecked()}; }

void TFormUMask::FinishOk(TVelmoDocument& document, bool wasDirty) {
    if (!wasDirty) document.UpdateAllViews();
}
