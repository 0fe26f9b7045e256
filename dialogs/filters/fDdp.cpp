/*
 * Live dialog for a threshold-driven transfer with a high-pass boost. The constructor adds three
 * parameters and restores sigma and strength, SetDocument fits the threshold to the image, and
 * Compute filters from the undo image into the document's image. The remembered values are shared
 * by every instance for the run.
 */
#include "dialogs/filters/fDdp.h"

#include "core/ImaBW.h"
#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "dialogs/filters/LiveFilterRules.h"
#include "engine/IPTransform.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCBars.h"

TFormDdp::TFormDdp(QWidget* owner) : TLiveFilterForm(owner, TBoundDialog::Ddp, "DDP", 515, {.Compare = false}) {
    // The order of the AddParameter calls fixes the indices used below: 0 threshold, 1 sigma, 2
    // strength. The range 0 to 1 is a placeholder until SetDocument replaces it.
    AddParameter("Threshold", 0, 1, 0, 1, 1, PlainOfPosition, PositionOfPlain);
    const QString highPass = QString::fromStdString(TranslateString("High pass"));
    SetParameterValue(AddParameter(highPass + ": " + QString::fromStdString(TranslateString("Sigma")), 0, 500, 0, 100,
                                   0.2, TenthOfPosition, PositionOfTenth),
                      Remembered().Sigma);
    SetParameterValue(AddParameter(highPass + ": " + QString::fromStdString(TranslateString("Strength")), 0, 100, 0, 100,
                                   5, PlainOfPosition, PositionOfPlain),
                      Remembered().Strength);
}

TDdpValues& TFormDdp::Remembered() {
    static TDdpValues values;
    return values;
}

void TFormDdp::SetDocument(TVelmoDocument& document) {
    TLiveFilterForm::SetDocument(document);
    float p10 = 0, p40 = 0, p95 = 0;
    GetPercentileLevels(document.Image().Plane1(), p10, p40, p95, 0.10, 0.40, 0.95);
    const TDdpThresholdRange range = DdpThresholdRange(p10, p40, p95, document.Image().Maximum);
    // Slider and edit field must get the same limits, and both get them before the default is set.
    TLiveParameter& threshold = Parameter(0);
    threshold.Slider->SetMinValue(range.Min);
    threshold.Slider->SetMaxValue(range.Max);
    threshold.Edit->SetMinValue(range.Min);
    threshold.Edit->SetMaxValue(range.Max);
    threshold.Edit->SetIncrement(range.Increment);
    SetParameterValue(threshold, range.Default);
}

void TFormDdp::Compute(TVelmoDocument& document) {
    DDPFilterAndCalcStats(document.Image(), UndoImage(), static_cast<float>(Value(0)), static_cast<float>(Value(1)),
                          static_cast<float>(Value(2)));
}

void TFormDdp::AfterCompute(TVelmoDocument& document) {
    if (!Previewed()) document.VisualizeMinMax();
    document.UpdateAllViews();
}

// The threshold is left out because SetDocument derives it afresh from each image.
void TFormDdp::StoreValues() { Remembered() = {Value(1), Value(2)}; }

void TFormDdp::FinishOk(TVelmoDocument& document, bool wasDirty) {
    if (!wasDirty) return;
    document.UpdateDataRange();
    document.UpdateAllViews();
}
