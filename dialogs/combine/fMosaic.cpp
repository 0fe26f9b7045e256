/*
 * The mosaic is built in a result document from two source documents. SetDocuments settles once
 * which source is laid down first and how far each is shifted, and Compute then mixes them again
 * for each preview with the current brightness, contrast and border. Both sliders work relative to
 * the quartiles of the second image, which are measured on the first run and kept. The form
 * depends on all three documents, so ForgetDocument closes it when one of them goes.
 */
#include "dialogs/combine/fMosaic.h"

#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "engine/IPMosaic.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCBars.h"
#include "views/controls/FCButton.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

namespace {
TNumEdit* NewBorderEdit(QWidget* parent, const char* name, int value) {
    auto* edit = new TNumEdit(parent);
    edit->setObjectName(name);
    edit->SetMinValue(2);
    edit->SetMaxValue(10000);
    edit->SetIncrement(2);
    edit->SetAlwaysInteger(true);
    edit->SetValue(value);
    return edit;
}
} // namespace

TFormMosaic::TFormMosaic(QWidget* owner)
    : TLiveFilterForm(owner, TBoundDialog::Mosaic, "Mosaic", 432, {true, false, true}),
      edBX_(NewBorderEdit(this, "EdBX", Remembered().BorderX)), edBY_(NewBorderEdit(this, "EdBY", Remembered().BorderY)),
      cbBorder_(new QCheckBox("Fade out border", this)) {
    for (const char* label : {"Brightness", "Contrast"}) {
        // Slider position and value are the same number; on the way back the fraction is cut off,
        // so 12.7 becomes 12. The order of the loop matters, because Compute reads brightness as
        // Value(0) and contrast as Value(1).
        TLiveParameter& parameter = AddParameter(label, -100, 100, -10000, 10000, 1, [](int p) { return double(p); },
                                                 [](double v) { return static_cast<int>(v); });
        parameter.Edit->SetAlwaysInteger(true);
        parameter.Edit->SetAlwaysSign(true);
        SetParameterValue(parameter, 0);
    }
    cbBorder_->setObjectName("CBBorder");
    cbBorder_->setChecked(Remembered().Fade);
    auto* options = new QGroupBox("Options", this);
    auto* grid = new QGridLayout(options);
    grid->addWidget(new QLabel("X", options), 0, 0);
    grid->addWidget(edBX_, 0, 1);
    grid->addWidget(new QLabel("Y", options), 0, 2);
    grid->addWidget(edBY_, 0, 3);
    grid->addWidget(cbBorder_, 1, 0, 1, 4);
    Grid()->addWidget(options, Grid()->rowCount(), 0, 1, 3);
    connect(edBX_, &QLineEdit::textChanged, this, &TFormMosaic::BorderChanged);
    connect(edBY_, &QLineEdit::textChanged, this, &TFormMosaic::BorderChanged);
    connect(cbBorder_, &QCheckBox::toggled, this, &TFormMosaic::BorderChanged);
    // Only the buttons are set. There are no documents at this point, so no preview can start.
    ButRealtime()->SetDown(Remembered().Realtime);
    ButPreview()->SetDown(Remembered().Realtime);
}

TMosaicValues& TFormMosaic::Remembered() {
    static TMosaicValues values;
    return values;
}

void TFormMosaic::SetDocuments(TVelmoDocument& result, TVelmoDocument& a, TVelmoDocument& b) {
    SetDocument(result);
    int ax = 0, ay = 0, bx = 0, by = 0;
    // The first mark of each image is what ties the two together: the order and the shifts are
    // both worked out from these positions.
    a.GetMarkPixel(0, ax, ay);
    b.GetMarkPixel(0, bx, by);
    const bool sameSize = a.Width() == b.Width() && a.Height() == b.Height();
    const bool firstIsB = MosaicFirstIsB(sameSize, ax, ay, bx, by, a.Image().GetPixelCount(), b.Image().GetPixelCount());
    first_ = firstIsB ? &b : &a;
    second_ = firstIsB ? &a : &b;
    result.Rename(TranslateString("Mosaic"));
    int fx = 0, fy = 0, sx = 0, sy = 0;
    // The marks are read again because the order may have been swapped, and the offsets have to
    // belong to first_ and second_ rather than to a and b.
    first_->GetMarkPixel(0, fx, fy);
    second_->GetMarkPixel(0, sx, sy);
    offsets_ = MosaicOffsets(fx, fy, sx, sy);
}

void TFormMosaic::ForgetDocument(TVelmoDocument& document) {
    TVelmoDocument* result = Document();
    if (result == nullptr || (&document != result && &document != first_ && &document != second_)) return;
    // Cleared before closing, so a Compute arriving meanwhile returns at once instead of reading a
    // source that is going away. The form is bound to the result, so that is the document passed
    // on even when a source is the one leaving.
    first_ = second_ = nullptr;
    CloseIfDocument(*result);
}

void TFormMosaic::BorderChanged() {
    // Only changes made by the user count; values set from code leave the focus elsewhere.
    if (!edBX_->hasFocus() && !edBY_->hasFocus() && !cbBorder_->hasFocus()) return;
    MarkDirty();
    if (RealtimeDown()) ButPreviewClick();
}

void TFormMosaic::Compute(TVelmoDocument& document) {
    if (first_ == nullptr || second_ == nullptr) return;
    const TQImage& second = second_->Image();
    const bool fade = cbBorder_->isChecked();
    // With fading off both border widths are 0, whatever the fields show.
    MakeMosaicFeatherRamps(second, widthRamp_, heightRamp_, fade ? edBY_->AsInteger() : 0,
                           fade ? edBX_->AsInteger() : 0);
    // A negative range_ means not measured yet. The added 1 keeps the stored range at 1 or more:
    // quartiles of 100 and 300 give 201, and equal ones give 1 rather than 0.
    if (range_ < 0) {
        float p25 = 0, p50 = 0, p75 = 0;
        GetPercentileLevels(second.Plane1(), p25, p50, p75, 0.25, 0.50, 0.75);
        range_ = p75 - p25 + 1;
        median_ = p50;
    }
    double mul = 1, add = 0;
    MosaicMatch(Value(0), Value(1), range_, median_, mul, add);
    MixMosaic(document.Image(), first_->Image(), second, static_cast<float>(add), static_cast<float>(mul),
              offsets_.SecondX, offsets_.SecondY, offsets_.FirstX, offsets_.FirstY, heightRamp_, widthRamp_);
}

void TFormMosaic::StoreValues() {
    // The order in braces must match the fields of TMosaicValues. The realtime state is kept too,
    // and the next constructor presses the buttons accordingly.
    Remembered() = {edBX_->AsInteger(), edBY_->AsInteger(), cbBorder_->isChecked(), RealtimeDown()};
}

// The result goes with its window; closing it closes this dialog too.
void TFormMosaic::Cancel(TVelmoDocument& document) {
    // Cleared before the window closes, so the abandoned result no longer counts as changed at
    // that moment.
    document.SetModified(false);
    if (TImageView* view = document.ImageView()) view->CloseWindow();
}
