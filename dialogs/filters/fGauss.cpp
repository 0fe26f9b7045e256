#include "dialogs/filters/fGauss.h"

#include "core/ImaColor.h"
#include "engine/IPGauss.h"
#include "views/VelmoDocument.h"

TFormGauss::TFormGauss(QWidget* owner) : TLiveFilterForm(owner, TBoundDialog::Gauss, "Gauss", 502, {}) {
    AddExpValue("Sigma", 400, 400, 5, 0.1, Remembered().Sigma);
    AddPercent("Opacity", 100, 2, Remembered().Opacity);
}

TGaussValues& TFormGauss::Remembered() {
    static TGaussValues values;
    return values;
}

void TFormGauss::Compute(TVelmoDocument& document) {
    GaussFilter(document.Image(), UndoImage(), Value(0), 1 - Value(1) / 100);
}

void TFormGauss::StoreValues() { Remembered() = {Value(0), Value(1)}; }
