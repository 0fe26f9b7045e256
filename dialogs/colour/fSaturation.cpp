#include "dialogs/colour/fSaturation.h"

#include "core/ImaBW.h"
#include "core/ImaColor.h"
#include "dialogs/filters/LiveFilterRules.h"
#include "engine/IPColor.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCBars.h"
#include "views/controls/FCButton.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

namespace {
TNumEdit* AddEndEdit(QWidget* parent) {
    auto* edit = new TNumEdit(parent);
    edit->SetMinValue(-1e30);
    edit->SetMaxValue(1e30);
    return edit;
}
} // namespace

TFormSaturation::TFormSaturation(QWidget* owner)
    : TLiveFilterForm(owner, TBoundDialog::Saturation, "Saturation", 905,
                      {.Preview = false, .Compare = true, .Realtime = false}) {
    const TSaturationValues& values = Remembered();
    SetParameterValue(AddParameter("Saturation", -100, 100, -100, 100, 2, PlainOfPosition, PositionOfPlain),
                      values.Saturation);
    SetParameterValue(AddParameter("Hue", -200, 200, -180, 180, 2, PlainOfPosition, PositionOfPlain),
                      values.Hue);
    protectSky_ = new QCheckBox("Don't process sky background", this);
    protectSky_->setChecked(values.ProtectSky);
    butSky_ = new TXMButton(this);
    butSky_->setText(QStringLiteral("Sky background") + " ...");
    const int row = Grid()->rowCount();
    Grid()->addWidget(protectSky_, row, 1);
    Grid()->addWidget(butSky_, row, 2);
    rangeGroup_ = new QWidget(this);
    auto* band = new QGridLayout(rangeGroup_);
    range_ = new TMXTrack(rangeGroup_);
    range_->SetMinValue(-100);
    range_->SetMaxValue(200);
    range_->SetValue(0);
    low_ = AddEndEdit(rangeGroup_);
    high_ = AddEndEdit(rangeGroup_);
    band->addWidget(new QLabel("Range", rangeGroup_), 0, 0);
    band->addWidget(range_, 0, 1, 1, 3);
    band->addWidget(low_, 1, 1);
    band->addWidget(new QLabel("-", rangeGroup_), 1, 2);
    band->addWidget(high_, 1, 3);
    Grid()->addWidget(rangeGroup_, Grid()->rowCount(), 0, 1, 3);
    rangeGroup_->setVisible(false);
    connect(protectSky_, &QCheckBox::toggled, this, &TFormSaturation::ShadeRange);
    connect(protectSky_, &QCheckBox::clicked, this, [this] {
        if (isVisible()) ButPreviewClick();
    });
    connect(butSky_, &QPushButton::clicked, this, &TFormSaturation::ButSkyClick);
    connect(range_, &TMXTrack::Change, this, &TFormSaturation::RangeMoved);
    connect(low_, &QLineEdit::textChanged, this, [this] { EndTyped(low_, storedLow_); });
    connect(high_, &QLineEdit::textChanged, this, [this] { EndTyped(high_, storedHigh_); });
    ShadeRange();
}

TSaturationValues& TFormSaturation::Remembered() {
    static TSaturationValues values;
    return values;
}

void TFormSaturation::SetDocument(TVelmoDocument& document) {
    TLiveFilterForm::SetDocument(document);
    float p10 = 0, p60 = 0;
    GetPercentileRange(document.Image().Plane1(), p10, p60, 0.10, 0.60);
    floatData_ = document.IsFloatData();
    const TSkyRange band = SaturationSkyRange(p10, p60, floatData_);
    storedLow_ = band.Low;
    storedHigh_ = band.High;
    span_ = band.Span;
    for (TNumEdit* edit : {low_, high_})
        edit->SetAlwaysInteger(!floatData_);
    low_->SetValue(storedLow_);
    high_->SetValue(storedHigh_);
}

void TFormSaturation::ParameterChanged() {
    if (isVisible()) ButPreviewClick();
}

void TFormSaturation::PreviewWhenProtecting() {
    if (isVisible() && protectSky_->isChecked()) ButPreviewClick();
}

void TFormSaturation::RangeMoved() {
    if (!range_->hasFocus()) return;
    low_->SetValue(ShiftedSkyEnd(storedLow_, range_->Value(), span_, floatData_));
    high_->SetValue(ShiftedSkyEnd(storedHigh_, range_->Value(), span_, floatData_));
    PreviewWhenProtecting();
}

void TFormSaturation::EndTyped(TNumEdit* edit, double& stored) {
    if (!edit->hasFocus()) return;
    stored = edit->GetValue();
    PreviewWhenProtecting();
}

void TFormSaturation::ShadeRange() {
    ShadeControls(*range_, {low_, high_}, protectSky_->isChecked());
}

void TFormSaturation::ButSkyClick() {
    butSky_->SetDown(!butSky_->Down());
    rangeGroup_->setVisible(butSky_->Down());
    adjustSize();
}

void TFormSaturation::showEvent(QShowEvent* event) {
    TLiveFilterForm::showEvent(event);
    // The band's group is open exactly when the sky is protected.
    butSky_->SetDown(!protectSky_->isChecked());
    ButSkyClick();
    if (Value(0) != 0 || Value(1) != 0) ButPreviewClick();
}

void TFormSaturation::Compute(TVelmoDocument& document) {
    HueSaturateFilter(document.Image(), UndoImage(), protectSky_->isChecked(),
                      static_cast<float>(Value(1) / 360), static_cast<float>(Value(0) / 100),
                      static_cast<float>(low_->GetValue()), static_cast<float>(high_->GetValue()));
}

void TFormSaturation::StoreValues() {
    Remembered() = {Value(0), Value(1), protectSky_->isChecked()};
}

void TFormSaturation::FinishOk(TVelmoDocument& document, bool) {
    document.UpdateDataRangeRounded();
    document.UpdateAllViews();
}
