/*
 * Runs an iterative deconvolution inside a modal dialog, on the user-interface thread. OK starts
 * RunDriver, which hands the engine three callbacks: one keeps the window alive and reports a stop
 * request, one moves the gauge, one redraws the views. Because events are processed between steps,
 * button clicks arrive while the run is still on the stack, and running_ and stopRequested_ decide
 * what each click means. A finished run closes the dialog with OK, a failed one rejects it, and a
 * stopped one leaves it open for the user to choose.
 */
#include "dialogs/filters/fDeconv.h"

#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "dialogs/filters/ConvolutionKernel.h"
#include "dialogs/DialogParts.h"
#include "engine/IPDeconvolution.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCGauge.h"
#include "views/controls/FCLang.h"
#include "views/controls/HelpKey.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kDeconvHelpTopic = 512;

// Kept for the run, written when the dialog closes.
struct TDeconvValues {
    int Iterations = 50;
    bool Preview = true;
};
TDeconvValues& Remembered() {
    static TDeconvValues values;
    return values;
}

QString MethodCaption(int method) {
    const char* names[] = {"Maximum Entropy", "Richardson Lucy", "Van Cittert"};
    // A method outside 0 to 2 gets the first caption, so 3 shows "Maximum Entropy".
    return QString::fromStdString(TranslateString(names[method >= 0 && method <= 2 ? method : 0]));
}
} // namespace

TFormDeconv::TFormDeconv(QWidget* parent)
    : QDialog(parent), edIter_(NewNumberEdit(this, "EdIter", 1, 10000, 1, Remembered().Iterations)),
      cbPreview_(new QCheckBox("Preview", this)), gauge_(new TMyGauge(this)),
      butOk_(new QPushButton("OK", this)), butCa_(new QPushButton("Cancel", this)) {
    setObjectName("FormDeconv");
    edIter_->SetAlwaysInteger(true);
    edIter_->SetErrValue(50);
    cbPreview_->setObjectName("CbPreview");
    cbPreview_->setChecked(Remembered().Preview);
    gauge_->setObjectName("Gauge");
    butOk_->setObjectName("ButOK");
    butCa_->setObjectName("ButCa");
    auto* help = new QPushButton("Help", this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Iterations", this));
    top->addWidget(edIter_);
    top->addWidget(cbPreview_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {butOk_, butCa_, help}) buttons->addWidget(b);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(gauge_);
    all->addLayout(buttons);
    butOk_->setDefault(true);
    connect(butOk_, &QPushButton::clicked, this, &TFormDeconv::ButOkClick);
    connect(butCa_, &QPushButton::clicked, this, &TFormDeconv::ButCaClick);
    connect(help, &QPushButton::clicked, this, [] { ShowHelpContext(kDeconvHelpTopic); });
    SetHelpContext(*this, kDeconvHelpTopic);
    TFCLang(this).Translate();
}

void TFormDeconv::Prepare(TVelmoDocument& document, int method) {
    document_ = &document;
    method_ = method;
    gauge_->SetProgress(0);
    setWindowTitle(MethodCaption(method));
}

bool TFormDeconv::Execute(TVelmoDocument& document, int method) {
    Prepare(document, method);
    return exec() == QDialog::Accepted;
}

void TFormDeconv::ButOkClick() {
    // The run processes events, so this slot can be entered again from within it; a second run
    // must not start on the same image.
    if (running_) return;
    // After a stop, OK no longer computes: it accepts the partial result already in the image.
    if (stopRequested_) {
        accept();
        return;
    }
    butOk_->setEnabled(false);
    butCa_->setText(QString::fromStdString(TranslateString("Stop")));
    RunDriver();
    butOk_->setEnabled(true);
    butCa_->setText(QString::fromStdString(TranslateString("Cancel")));
}

void TFormDeconv::RunDriver() {
    if (document_ == nullptr) return;
    TQImage& image = document_->Image();
    const int n = edIter_->AsInteger();
    // The undo copy has to be taken before the run, since the engine receives it as a separate
    // input while the image is being changed.
    image.SaveUndo();
    // Set before the first step, so IterationsRan also reports true for a stopped or failed run.
    driverRan_ = true;
    const TKernelStore& store = KernelStore();
    const TPsfKernel psf{store.Kernel, store.KernelUsed, store.KernelRotated, store.KernelUsedRotated};
    TDeconvolutionSteps steps;
    // Processing events here is what lets a click on Stop reach ButCaClick during the run; the
    // flag is read right afterwards, so the click counts at once.
    steps.Continue = [this](int) {
        QCoreApplication::processEvents();
        return !stopRequested_;
    };
    steps.Progress = [this](int position, int maximum) {
        gauge_->SetMaxValue(maximum);
        gauge_->SetProgress(position);
    };
    steps.Finished = [this](int) {
        if (cbPreview_->isChecked()) document_->UpdateAllViews();
    };
    running_ = true;
    SetHourglassCursor();
    const TDeconvolutionEnd end =
        Deconvolve(static_cast<TDeconvolutionMethod>(method_), image, UndoImage(), psf, n, steps);
    SetDefaultCursor();
    // Cleared before the dialog closes, so that later clicks are no longer taken as acting on a
    // run.
    running_ = false;
    // A failed run may have left a half-written estimate: the command brings back the observed image.
    if (end == TDeconvolutionEnd::Finished) accept();
    else if (end == TDeconvolutionEnd::Failed) QDialog::reject();
}

void TFormDeconv::ButCaClick() {
    // Only raises the flag; the run ends when the engine next asks Continue. The flag stays set,
    // which is how the following OK knows to accept.
    if (running_) stopRequested_ = true;
    else QDialog::reject();
}

void TFormDeconv::reject() { ButCaClick(); }

// Accepting and rejecting both pass through here, so the iterations and the preview choice are
// remembered after Cancel too.
void TFormDeconv::done(int result) {
    Remembered() = {edIter_->AsInteger(), cbPreview_->isChecked()};
    QDialog::done(result);
}
