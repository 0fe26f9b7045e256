/*
 * Live noise reduction dialog with a sigma, an opacity and a kernel choice. A change of the kernel
 * marks the form dirty and reports a parameter change, and Compute filters from the undo image
 * into the document's image.
 */
#include "dialogs/filters/fDenoise.h"

#include "core/ImaColor.h"
#include "core/LibUiHooks.h"
#include "dialogs/filters/LiveFilterRules.h"
#include "engine/IPRepair.h"
#include "views/VelmoDocument.h"
#include "views/controls/FCBars.h"

#include <QComboBox>
#include <QGridLayout>

TFormDenoise::TFormDenoise(QWidget* owner) : TLiveFilterForm(owner, TBoundDialog::Denoise, "Denoise", 539, {}) {
    SetParameterValue(AddParameter("Sigma", 0, 1000, 0, 100, 0.1, DenoiseSigmaOfPosition, PositionOfDenoiseSigma),
                      Remembered().Sigma);
    AddPercent("Opacity", 100, 2, Remembered().Opacity);
    kernel_ = new QComboBox(this);
    kernel_->addItems({"1 X", "2 X", "5 X"});
    // Restored before the signal is connected, so that filling in the remembered kernel does not
    // count as a user's change.
    kernel_->setCurrentIndex(Remembered().Kernel);
    Grid()->addWidget(kernel_, Grid()->rowCount(), 1);
    connect(kernel_, &QComboBox::currentIndexChanged, this, [this] {
        MarkDirty();
        ParameterChanged();
    });
}

TDenoiseValues& TFormDenoise::Remembered() {
    static TDenoiseValues values;
    return values;
}

void TFormDenoise::Compute(TVelmoDocument& document) {
    // A large image takes a while; not while a slider is dragged.
    const bool busy = document.Image().GetWorkSize() > 2000000 && !Parameter(0).Slider->hasFocus() &&
                      !Parameter(1).Slider->hasFocus();
    if (busy) SetHourglassCursor();
    // The list index becomes a kernel number from 1 to 3, so "5 X" passes 3. Opacity goes from
    // percent to a fraction: 80 passes 0.8.
    DenoiseFilter(document.Image(), UndoImage(), kernel_->currentIndex() + 1, static_cast<float>(Value(0)),
                  static_cast<float>(Value(1) / 100));
    if (busy) SetDefaultCursor();
}

void TFormDenoise::StoreValues() { Remembered() = {Value(0), Value(1), kernel_->currentIndex()}; }
