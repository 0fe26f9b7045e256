#include "dialogs/filters/fLowPass.h"

#include "core/ImaColor.h"
#include "dialogs/filters/LiveFilterRules.h"
#include "engine/IPConvolve.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCBars.h"

#include <QCheckBox>

#include <algorithm>

TFormLowPass::TFormLowPass(QWidget* owner, bool high)
    : TLiveFilterForm(owner, TBoundDialog::LowPass, high ? "High pass - FFT" : "Low pass - Butterworth FFT", 504, {}),
      high_(high) {
    const TLowPassValues& values = Remembered(high);
    const char* label = high ? "Frequency" : "1 / Frequency";
    TLiveParameter& frequency = AddParameter(label, 0, 100, 0, 100, 1, PlainOfPosition, PositionOfPlain);
    frequency.Edit->SetAlwaysInteger(true);
    SetParameterValue(frequency, values.Frequency);
    TLiveParameter& adaptive = AddParameter("Adaptive", 0, 100, 0, 500, 1, PlainOfPosition, PositionOfPlain);
    adaptive.Edit->SetAlwaysInteger(true);
    SetParameterValue(adaptive, values.Adaptive);
    enabled_ = AddCheck("Enabled", values.Enabled);
    connect(enabled_, &QCheckBox::toggled, this, &TFormLowPass::ColourAdaptive);
    AddPercent("Opacity", 100, 2, values.Opacity);
    ColourAdaptive();
}

TLowPassValues& TFormLowPass::Remembered(bool high) {
    static TLowPassValues values[2];
    return values[high ? 1 : 0];
}

void TFormLowPass::ColourAdaptive() {
    ShadeControls(*Parameter(1).Slider, {Parameter(1).Edit}, enabled_->isChecked());
}

void TFormLowPass::Compute(TVelmoDocument& document) {
    const int adaptive = enabled_->isChecked() ? std::max(1, Parameter(1).Edit->AsInteger()) : 0;
    const int frequency = Parameter(0).Edit->AsInteger();
    const int opacity = 100 - Parameter(2).Edit->AsInteger();
    if (high_) HighPassFilter(document.Image(), UndoImage(), ScratchPlane(), frequency, adaptive, opacity);
    else LowPassFilter(document.Image(), UndoImage(), ScratchPlane(), frequency, adaptive, opacity);
}

void TFormLowPass::AfterCompute(TVelmoDocument& document) { document.UpdateAllViews(); }

void TFormLowPass::StoreValues() { Remembered(high_) = {Value(0), Value(1), enabled_->isChecked(), Value(2)}; }

void TFormLowPass::FinishOk(TVelmoDocument& document, bool) {
    document.UpdateDataRangeRounded();
    document.UpdateAllViews();
}
