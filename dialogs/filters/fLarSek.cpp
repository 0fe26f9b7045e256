#include "dialogs/filters/fLarSek.h"

#include "core/ImaColor.h"
#include "core/ImaVisu.h"
#include "dialogs/filters/LiveFilterRules.h"
#include "engine/IPGradient.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"

#include <QGridLayout>
#include <QLabel>

namespace {
TLiveParameter& OneDecimal(TLiveParameter& parameter) {
    parameter.Edit->SetDecimals(1);
    return parameter;
}

TNumEdit* AddOffsetEdit(QWidget* form, QGridLayout* grid, const QString& label) {
    auto* edit = new TNumEdit(form);
    edit->SetMinValue(-100);
    edit->SetMaxValue(100);
    edit->SetIncrement(0.1);
    edit->SetDecimals(1);
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(label, form), row, 0);
    grid->addWidget(edit, row, 2);
    return edit;
}
} // namespace

void ShowSymmetricDisplay(TVelmoDocument& document) {
    const float a = 10 * SampleMedianAbs(document.Image());
    document.SetVisualization(dtLinear, -a, a);
}

TFormLarSek::TFormLarSek(QWidget* owner)
    : TLiveFilterForm(owner, TBoundDialog::LarsonSekanina, "Larson-Sekanina", 522, {.Compare = false}) {
    SetParameterValue(OneDecimal(AddParameter("Delta R", -80, 80, -30, 30, 0.1, TenthOfPosition, PositionOfTenth)),
                      Remembered().Radius);
    SetParameterValue(OneDecimal(AddParameter("Angle", 0, 300, 0, 90, 0.5, TenthOfPosition, PositionOfTenth)),
                      Remembered().Angle);
}

TLarSekValues& TFormLarSek::Remembered() {
    static TLarSekValues values;
    return values;
}

void TFormLarSek::Compute(TVelmoDocument& document) {
    int x = 0, y = 0;
    document.GetMarkPixel(0, x, y);
    LarSekFilter(document.Image(), UndoImage(), x, y, Value(0), Value(1));
}

void TFormLarSek::AfterCompute(TVelmoDocument& document) {
    if (!Previewed()) ShowSymmetricDisplay(document);
    TLiveFilterForm::AfterCompute(document);
}

void TFormLarSek::StoreValues() { Remembered() = {Value(0), Value(1)}; }

TFormGradient::TFormGradient(QWidget* owner)
    : TLiveFilterForm(owner, TBoundDialog::Gradient, "Gradient", 520, {.Compare = false}) {
    OneDecimal(AddParameter("Delta R", -80, 80, -100, 100, 0.1, TenthOfPosition, PositionOfTenth));
    AddParameter("Angle", 0, 3600, 0, 360, 1, TenthOfPosition, PositionOfTenth);
    deltaX_ = AddOffsetEdit(this, Grid(), "Delta X");
    deltaY_ = AddOffsetEdit(this, Grid(), "Delta Y");
    SetParameterValue(Parameter(0), Remembered().Radius);
    SetParameterValue(Parameter(1), Remembered().Angle);
    connect(deltaX_, &QLineEdit::textChanged, this, [this] { OffsetTyped(deltaX_); });
    connect(deltaY_, &QLineEdit::textChanged, this, [this] { OffsetTyped(deltaY_); });
}

TGradientValues& TFormGradient::Remembered() {
    static TGradientValues values;
    return values;
}

bool TFormGradient::OffsetFocused() const { return deltaX_->hasFocus() || deltaY_->hasFocus(); }

void TFormGradient::ParameterChanged() {
    if (deltaX_ == nullptr) return; // still being built
    if (!OffsetFocused()) {
        double dx = 0, dy = 0;
        GradientOffsets(Value(0), Value(1), dx, dy);
        deltaX_->SetValue(dx);
        deltaY_->SetValue(dy);
    }
    if (RealtimeDown() && !OffsetFocused()) ButPreviewClick();
}

void TFormGradient::OffsetTyped(TNumEdit* edit) {
    if (!edit->hasFocus()) return;
    MarkDirty();
    double radius = 0, angle = 0;
    GradientPolar(deltaX_->GetValue(), deltaY_->GetValue(), radius, angle);
    SetParameterValue(Parameter(0), radius);
    SetParameterValue(Parameter(1), angle);
    if (RealtimeDown()) ButPreviewClick();
}

void TFormGradient::Compute(TVelmoDocument& document) {
    GradientFilter(document.Image(), UndoImage(), deltaX_->GetValue(), deltaY_->GetValue());
}

void TFormGradient::AfterCompute(TVelmoDocument& document) {
    if (!Previewed()) ShowSymmetricDisplay(document);
    TLiveFilterForm::AfterCompute(document);
}

void TFormGradient::StoreValues() { Remembered() = {Value(0), Value(1)}; }
