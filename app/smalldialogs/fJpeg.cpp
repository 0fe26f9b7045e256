/*
 * Previews a bitmap as JPEG at the compression chosen on a slider. Each new value copies the
 * source into a working bitmap, encodes that, shows the resulting size and decodes the bytes back
 * into the same bitmap for the panel to paint. SetBitmap has to come before every show, because
 * hiding the dialog drops the working bitmap. OK saves the compression in the options; Cancel
 * leaves the options as they were.
 */
#include "app/smalldialogs/fJpeg.h"

#include "app/mainwindow/fMain.h"
#include "app/smalldialogs/uJpegRules.h"
#include "core/LibBitmapDraw.h"
#include "core/LibJpegDecode.h"
#include "core/uJpeg.h"
#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "views/ImaPanel.h"
#include "views/controls/FCBars.h"
#include "views/controls/FCLang.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The hourglass for the lifetime of the guard, when asked for.
class TBusyCursor {
public:
    explicit TBusyCursor(bool busy) : busy_(busy) {
        if (busy_) SetHourglassCursor();
    }
    ~TBusyCursor() {
        if (busy_) SetDefaultCursor();
    }
    // A copied guard would restore the cursor a second time, possibly while the work is still
    // going on.
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    bool busy_;
};

} // namespace

TFormJpeg::TFormJpeg(QWidget* parent)
    : QDialog(parent), statBar_(new QStatusBar(this)), panel_(new TImaPanel(this)), labJpeg_(new QLabel(this)),
      butIn_(new QPushButton("+", this)), butOut_(new QPushButton("-", this)), track_(new TMXTrack(this)),
      butOk_(new QPushButton("OK", this)), butCancel_(new QPushButton("Cancel", this)) {
    setObjectName("FormJpeg");
    statBar_->setObjectName("StatBar");
    statBar_->setSizeGripEnabled(false);
    panel_->setObjectName("ImPanel");
    labJpeg_->setObjectName("LabJpeg");
    butIn_->setObjectName("butin");
    butOut_->setObjectName("butout");
    track_->setObjectName("TBJpeg");
    track_->SetMinValue(kJpegMinCompression);
    track_->SetMaxValue(kJpegMaxCompression);
    track_->SetIncrement(1);
    track_->SetMarks(10);
    // The compression the view save uses, so the dialog opens where the last OK left it.
    track_->SetValue(std::clamp(Options().File.JpegCompress, kJpegMinCompression, kJpegMaxCompression));
    butOk_->setObjectName("ButOk");
    butOk_->setDefault(true);
    butCancel_->setObjectName("ButCancel");

    auto* compression = new QLabel("Compression", this);
    compression->setObjectName("Label1");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(compression);
    bottom->addWidget(labJpeg_);
    bottom->addWidget(butIn_);
    bottom->addWidget(butOut_);
    bottom->addWidget(track_, 1);
    bottom->addWidget(butOk_);
    bottom->addWidget(butCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel_, 1);
    layout->addLayout(bottom);
    layout->addWidget(statBar_);
    resize(640, 520);

    TFCLang(this).Translate();
    setWindowTitle(TranslateQString("Save") + " JPEG");

    // The panel may ask for a paint when no working bitmap exists, before SetBitmap or after a
    // hide.
    panel_->OnPBoxPaint = [this](QPainter& painter) {
        if (working_) panel_->BlitBitmap(painter, *working_, 0, 0, false);
    };
    connect(track_, &TMXTrack::Change, this, [this] { Encode(true); });
    connect(butIn_, &QPushButton::clicked, this, [this] {
        // ZoomIn is called only below 3 and ZoomOut only above 0; the repaint follows in either
        // case.
        if (panel_->GetZoom() < 3) panel_->ZoomIn();
        panel_->PaintBox()->update();
    });
    connect(butOut_, &QPushButton::clicked, this, [this] {
        if (panel_->GetZoom() > 0) panel_->ZoomOut();
        panel_->PaintBox()->update();
    });
    connect(butOk_, &QPushButton::clicked, this, &TFormJpeg::Accept);
    connect(butCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

TFormJpeg::~TFormJpeg() = default;

// Only the pointer to the source is kept, so the bitmap must stay alive while the dialog uses it.
// The working copy is made 24-bit whatever the source's format, and null empties it.
void TFormJpeg::SetBitmap(const TBitmap* bitmap) {
    source_ = bitmap;
    if (!working_) working_ = std::make_unique<TBitmap>();
    if (source_ == nullptr) {
        working_->Clear();
        return;
    }
    working_->SetSize(source_->Width(), source_->Height(), TPixelFormat::pf24bit);
    DrawBitmap(*working_, 0, 0, *source_);
}

void TFormJpeg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    const int width = working_ ? working_->Width() : 0;
    const int height = working_ ? working_->Height() : 0;
    panel_->SetImageSize(width, height, 0);
    // Forgetting the last value forces an encode for this show; otherwise a new bitmap at an
    // unchanged compression would be skipped by Encode.
    lastEncoded_ = -1;
    Encode(false);
}

void TFormJpeg::hideEvent(QHideEvent* event) {
    // Frees the copy while hidden. Showing again without SetBitmap gives the panel a size of 0 x
    // 0, and Encode returns at once.
    working_.reset();
    QDialog::hideEvent(event);
}

void TFormJpeg::Encode(bool fromControl) {
    const int compression = track_->Value();
    // Repeated calls at one compression cost nothing, so wheelEvent can call this directly even if
    // the slider has already reported the change.
    if (compression == lastEncoded_ || !working_ || source_ == nullptr) return;
    lastEncoded_ = compression;
    ++encodeCount_;
    // The working bitmap still holds the previous decoded result; starting again from the source
    // keeps the losses of successive encodings from adding up.
    DrawBitmap(*working_, 0, 0, *source_);
    labJpeg_->setText(QString::number(compression) + " %");
    encoded_.clear();
    {
        // The inner block ends the hourglass as soon as the encoding is done, before the caption
        // and status are updated.
        TBusyCursor busy(JpegEncodeShowsBusy(working_->Width(), working_->Height()));
        EncodeJpeg(*working_, JpegQualityOf(compression), encoded_);
    }
    const auto size = static_cast<int64_t>(encoded_.size());
    setWindowTitle(QString::fromStdString(JpegSizeCaption(size)));
    statBar_->showMessage(QString::fromStdString(JpegStatusText(compression, size)));
    // When the encoder gives no bytes the working bitmap keeps the plain source, and that is what
    // the panel shows.
    if (!encoded_.empty()) DecodeJpegIntoBitmap(encoded_.data(), encoded_.size(), *working_);
    if (fromControl) panel_->PaintBox()->update();
}

void TFormJpeg::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // A purely sideways scroll has a vertical delta of 0 and changes nothing, yet it is accepted
    // like the rest and does not travel on to the parent.
    if (delta != 0) {
        track_->SetValue(JpegWheelCompression(track_->Value(), delta, event->buttons() & Qt::MiddleButton));
        Encode(true);
    }
    event->accept();
}

void TFormJpeg::Accept() {
    // Written before accept, so code that continues after the dialog closes already finds the new
    // compression.
    Options().File.JpegCompress = track_->Value();
    accept();
}

TFormJpeg& JpegDialog() {
    // The main form owns the dialog and deletes it as its child; QPointer then turns null and the
    // next call makes a new one instead of returning a dangling reference.
    static QPointer<TFormJpeg> dialog;
    if (dialog == nullptr) dialog = new TFormJpeg(MainForm());
    return *dialog;
}
