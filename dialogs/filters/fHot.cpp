#include "dialogs/filters/fHot.h"

#include "core/ImaColor.h"
#include "engine/IPRepair.h"
#include "views/VelmoDocument.h"

#include <QGridLayout>
#include <QRadioButton>

TFormHot::TFormHot(QWidget* owner) : TLiveFilterForm(owner, TBoundDialog::HotPixels, "Hot pixels", 508, {}) {
    SetParameterValue(AddParameter("Strength", 0, 100, 0, 100, 1, [](int p) { return double(p); },
                                   [](double v) { return static_cast<int>(v); }),
                      Remembered().Strength);
    const char* captions[] = {"One pixel defects", "Group of pixels", "Bayer matrix"};
    for (int kind = 1; kind <= 3; ++kind) {
        QRadioButton* radio = radios_[kind - 1] = new QRadioButton(captions[kind - 1], this);
        radio->setAutoExclusive(false);
        radio->setChecked(kind == Remembered().Kind);
        Grid()->addWidget(radio, Grid()->rowCount(), 1);
        connect(radio, &QRadioButton::clicked, this, [this, kind] { ChooseKind(kind); });
    }
}

THotValues& TFormHot::Remembered() {
    static THotValues values;
    return values;
}

int TFormHot::Kind() const {
    for (int kind = 1; kind <= 3; ++kind)
        if (radios_[kind - 1]->isChecked()) return kind;
    return 0;
}

void TFormHot::ChooseKind(int kind) {
    for (int k = 1; k <= 3; ++k) radios_[k - 1]->setChecked(k == kind);
    MarkDirty();
    ParameterChanged();
}

void TFormHot::Compute(TVelmoDocument& document) {
    const float strength = static_cast<float>(Value(0));
    switch (Kind()) {
    case 1: HotPixelPlainFilter(document.Image(), UndoImage(), strength); break;
    case 2: MedianAdaptiveFilter(document.Image(), UndoImage(), strength); break;
    case 3: HotPixelBayerFilter(document.Image(), UndoImage(), strength); break;
    default: document.RestoreUndo();
    }
}

void TFormHot::StoreValues() { Remembered() = {Value(0), Kind()}; }

void TFormHot::FinishOk(TVelmoDocument& document, bool wasDirty) {
    if (!wasDirty) document.UpdateAllViews();
}
