/*
 * Smooths and truncates the document's mask while a modal dialog is open. Each of the two values
 * has an edit and a slider that mirror each other; a change on one side is copied to the other
 * under syncing_, then Compute builds the mask afresh from MaskBackup(), so successive changes do
 * not add up. showEvent switches the mask shading off and loads the values remembered in this
 * file. accept and reject settle the mask first, and both go on through done, which puts the
 * shading back and redraws.
 */
#include "dialogs/editmodes/fMaskSmooth.h"

#include "core/ImaColor.h"
#include "core/LibBitmap.h"
#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "dialogs/DialogParts.h"
#include "dialogs/editmodes/MaskSmoothRules.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCLang.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <stdexcept>

namespace {
// Remembered on OK for the run.
double rememberedSmooth = 0;
// Starts above zero, unlike the smoothing, so the first dialog of a run already truncates
// slightly.
double rememberedTruncate = 0.001;

QSlider* NewSlider(QWidget* parent, const char* name, int maximum) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(0, maximum);
    return slider;
}
} // namespace

TFormMaskSmooth::TFormMaskSmooth(TVelmoDocument& document, QWidget* parent)
    : QDialog(parent), document_(document), edSigma_(NewNumberEdit(this, "EdSigma", 0, 100, 0.1, 0)),
      edTrunc_(NewNumberEdit(this, "EdTrunc", 0, 0.9999, 0.001, 0)), tbSigma_(NewSlider(this, "TbSigma", 1000)),
      tbTrunc_(NewSlider(this, "TbTrunc", 5000)) {
    setObjectName("FormMaskSmooth");
    setWindowTitle("Mask");
    edTrunc_->SetPrecision(4);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Smooth", this), 0, 0);
    grid->addWidget(tbSigma_, 0, 1);
    grid->addWidget(edSigma_, 0, 2);
    grid->addWidget(new QLabel("Truncate", this), 1, 0);
    grid->addWidget(tbTrunc_, 1, 1);
    grid->addWidget(edTrunc_, 1, 2);
    connect(edSigma_, &QLineEdit::textChanged, this, &TFormMaskSmooth::SigmaEdited);
    connect(edTrunc_, &QLineEdit::textChanged, this, &TFormMaskSmooth::TruncEdited);
    connect(tbSigma_, &QSlider::valueChanged, this, &TFormMaskSmooth::SigmaSlid);
    connect(tbTrunc_, &QSlider::valueChanged, this, &TFormMaskSmooth::TruncSlid);
    QPushButton* ok = nullptr;
    QHBoxLayout* buttons = NewButtonRow(*this, 658, ok);
    connect(ok, &QPushButton::clicked, this, &TFormMaskSmooth::accept);
    auto* all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addLayout(buttons);
    TFCLang(this).Translate();
    // The flag lasts as long as the object, not just while the window is visible; the destructor
    // clears it.
    DocumentServices().MaskSmoothing = true;
}

TFormMaskSmooth::~TFormMaskSmooth() { DocumentServices().MaskSmoothing = false; }

void TFormMaskSmooth::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    uint8_t& display = Options().Run.MaskShading;
    // The shading is a global option, so its former value is kept here for done to put back. Views
    // are redrawn only if there was shading to switch off.
    shownDisplay_ = display;
    if (display != 0) {
        display = 0;
        document_.UpdateAllViews();
    }
    if (TBitmap* view = document_.ViewBitmap()) PrepareLuminance(*view);
    // Without the flag each of these four settings would fire a slot that writes its partner and
    // computes again; with it the mask is computed once, at the end.
    syncing_ = true;
    if (edSigma_->GetValue() != rememberedSmooth) edSigma_->SetValue(rememberedSmooth);
    if (edTrunc_->GetValue() != rememberedTruncate) edTrunc_->SetValue(rememberedTruncate);
    tbSigma_->setValue(SmoothPosition(rememberedSmooth));
    tbTrunc_->setValue(TruncatePosition(rememberedTruncate));
    syncing_ = false;
    Compute();
}

// Takes both values from the edits, not from the sliders, so a typed value is used at the edit's
// precision. Without a view bitmap an empty scratch bitmap stands in, since the call needs a
// reference. On a runtime_error the message is shown and the view is not redrawn.
void TFormMaskSmooth::Compute() {
    TQMask& mask = document_.Image().GetMask();
    TBitmap scratch;
    TBitmap* view = document_.ViewBitmap();
    try {
        ComputeSmoothedMask(MaskBackup(), mask, edSigma_->GetValue(), edTrunc_->GetValue(), view ? *view : scratch);
    } catch (const std::runtime_error& error) {
        ShowErrorMessage(TranslateString("Error"), error.what());
        return;
    }
    document_.RedrawView();
}

bool TFormMaskSmooth::TruncHasFocus() const { return edTrunc_->hasFocus() || tbTrunc_->hasFocus(); }

// Setting the slider fires SigmaSlid, which returns at once because syncing_ is set; otherwise it
// would write a value derived from the slider's whole position over the text being typed.
void TFormMaskSmooth::SigmaEdited() {
    if (syncing_) return;
    syncing_ = true;
    tbSigma_->setValue(SmoothPosition(edSigma_->GetValue()));
    syncing_ = false;
    Compute();
}

void TFormMaskSmooth::SigmaSlid(int position) {
    if (syncing_) return;
    syncing_ = true;
    edSigma_->SetValue(SmoothFromPosition(position));
    syncing_ = false;
    Compute();
}

void TFormMaskSmooth::TruncEdited() {
    if (syncing_) return;
    syncing_ = true;
    tbTrunc_->setValue(TruncatePosition(edTrunc_->GetValue()));
    syncing_ = false;
    // Unlike the smoothing slots, this one computes only while a truncation control has the focus;
    // a change made from elsewhere moves the partner but leaves the mask as it is.
    if (TruncHasFocus()) Compute();
}

void TFormMaskSmooth::TruncSlid(int position) {
    if (syncing_) return;
    syncing_ = true;
    edTrunc_->SetValue(TruncateFromPosition(position));
    syncing_ = false;
    if (TruncHasFocus()) Compute();
}

// The bounds are brought up to date once here, not at each Compute. The values must be read before
// the base call, which ends the dialog through done.
void TFormMaskSmooth::accept() {
    document_.Image().GetMask().UpdateBounds();
    rememberedSmooth = edSigma_->GetValue();
    rememberedTruncate = edTrunc_->GetValue();
    QDialog::accept();
}

void TFormMaskSmooth::reject() {
    document_.Image().GetMask().RestoreBackup();
    QDialog::reject();
}

// Reached from both accept and reject, after the mask has its final content, so the modified mark
// and the redraw cover a restored mask too.
void TFormMaskSmooth::done(int result) {
    document_.Image().GetMask().SetModified();
    if (shownDisplay_ != 0) Options().Run.MaskShading = static_cast<uint8_t>(shownDisplay_);
    document_.UpdateAllViews();
    QDialog::done(result);
}
