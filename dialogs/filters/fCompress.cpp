/*
 * Runs the star compression as a live filter with a strength and an optional angle. Each parameter
 * change calls ButPreviewClick through ParameterChanged, and Compute passes the values on with the
 * document's star list and the undo image. The choices are kept in one static record that fills
 * the next dialog and also answers HideStarMarks while the window is not visible.
 */
#include "dialogs/filters/fCompress.h"

#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "dialogs/filters/LiveFilterRules.h"
#include "engine/IPCosmetic.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCButton.h"

#include <QCheckBox>
#include <QGridLayout>

namespace {
// Hands the same parameter back, so the call can be nested inside SetParameterValue.
TLiveParameter& WholeSteps(TLiveParameter& parameter) {
    parameter.Edit->SetAlwaysInteger(true);
    return parameter;
}
} // namespace

TFormCompress::TFormCompress(QWidget* owner)
    : TLiveFilterForm(owner, TBoundDialog::CompressStars, "Compress stars", 536,
                      {.Preview = false, .Compare = true, .Realtime = false}) {
    const TCompressValues& values = Remembered();
    // The order of the AddParameter calls matters: strength is read as parameter 0 and angle as
    // parameter 1 below.
    SetParameterValue(
        WholeSteps(AddParameter("Strength", 0, 100, 0, 100, 5, PlainOfPosition, PositionOfPlain)),
        values.Strength);
    const std::string angle = TranslateString("Elongation") + " (" + TranslateString("angle") + ")";
    SetParameterValue(WholeSteps(AddParameter(QString::fromStdString(angle), 0, 180, 0, 180, 5,
                                              PlainOfPosition, PositionOfPlain)),
                      values.Angle);
    enable_ = AddCheck("Enable", values.Enable);
    connect(enable_, &QCheckBox::toggled, this, &TFormCompress::ShadeAngle);
    markStars_ = new QCheckBox("Mark stars", this);
    markStars_->setChecked(values.MarkStars);
    Grid()->addWidget(markStars_, Grid()->rowCount(), 1);
    // Only the marks change: the image window alone is drawn again.
    connect(markStars_, &QCheckBox::toggled, this, [this] {
        if (Document() != nullptr) Document()->RedrawView();
    });
    ButCompare()->setVisible(true);
    // The box got its state before the signal was connected, so the first shading has to be set by
    // hand.
    ShadeAngle();
}

TCompressValues& TFormCompress::Remembered() {
    static TCompressValues values;
    return values;
}

void TFormCompress::SetDocument(TVelmoDocument& document) {
    TLiveFilterForm::SetDocument(document);
    ButPreviewClick();
}

// Before the window is shown and after it is hidden, the remembered choice counts instead of the
// check box.
bool TFormCompress::HideStarMarks() const {
    return !(isVisible() ? markStars_->isChecked() : Remembered().MarkStars);
}

void TFormCompress::ShadeAngle() {
    ShadeControls(*Parameter(1).Slider, {Parameter(1).Edit}, enable_->isChecked());
}

void TFormCompress::Compute(TVelmoDocument& document) {
    // -1 lies outside the slider's 0..180 and means no direction, so that an enabled angle of 0
    // stays distinct from a disabled one.
    const float angle = enable_->isChecked() ? static_cast<float>(Value(1)) : -1.0f;
    CompressStars(document.Image(), UndoImage(), document.Stars(), static_cast<float>(Value(0)), angle);
}

void TFormCompress::StoreValues() {
    Remembered() = {Value(0), Value(1), enable_->isChecked(), markStars_->isChecked()};
}

void TFormCompress::FinishOk(TVelmoDocument& document, bool wasDirty) {
    TLiveFilterForm::FinishOk(document, wasDirty);
    // Compute reads this star list, so it may be cleared only when no further computation follows.
    if (!markStars_->isChecked()) document.ClearStars();
}
