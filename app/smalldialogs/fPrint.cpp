/*
 * Prints a bitmap with an optional title on one printer that the whole program shares. The dialogs
 * only change that printer's settings or collect input, and painting goes through a print job that
 * starts the document when built and ends it when destroyed. In the print dialog, the orientation
 * is stored on the printer when the user confirms, before the job starts. The bitmap is then
 * painted first and the title over it, both measured in the pixels of the printer's page.
 */
#include "app/smalldialogs/fPrint.h"

#include "app/smalldialogs/uAskRules.h"
#include "core/LibBitmap.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCLang.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

// Built on the first call, since a QPrinter needs the application object to exist. Settings made
// in one dialog stay in force for later jobs.
QPrinter& ProgramPrinter() {
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

// The name is set before begin(), which starts the document. If begin() fails the painter is
// dropped, so Active() turns false and Canvas() must not be called.
TPrintJob::TPrintJob(const std::string& title) {
    QPrinter& printer = ProgramPrinter();
    printer.setDocName(QString::fromStdString(title));
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(&printer)) painter_.reset();
}

TPrintJob::~TPrintJob() {
    if (painter_) painter_->end();
}

bool TPrintJob::Active() const { return painter_ != nullptr; }

void TPrintJob::NewPage() {
    if (painter_) ProgramPrinter().newPage();
}

QImage BitmapToImage(const TBitmap& bitmap) {
    const bool wide = bitmap.Format() == TPixelFormat::pf32bit;
    QImage image(bitmap.Width(), bitmap.Height(), wide ? QImage::Format_RGB32 : QImage::Format_BGR888);
    const size_t bytes = static_cast<size_t>(bitmap.Width()) * bitmap.BytesPerPixel();
    for (int y = 0; y < bitmap.Height(); ++y) {
        // Row 0 of the bitmap is the bottom row; the fourth byte is a tag, shown opaque.
        uchar* line = image.scanLine(bitmap.Height() - 1 - y);
        std::memcpy(line, bitmap.Row(y), bytes);
        if (wide)
            for (int x = 0; x < bitmap.Width(); ++x) line[4 * x + 3] = 0xFF;
    }
    return image;
}

static QPushButton* MakeButton(const QString& caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

bool RunPrinterSetup(QWidget* parent) {
    QPrintDialog setup(&ProgramPrinter(), parent);
    return setup.exec() == QDialog::Accepted;
}

TFormPrinter::TFormPrinter(QWidget* parent)
    : QDialog(parent), ok_(MakeButton("OK", "ButOK", this)), setup_(MakeButton("Setup", "ButSetup", this)) {
    setObjectName("FormPrinter");
    setWindowTitle("Print");
    QPushButton* cancel = MakeButton("Cancel", "ButCancel", this);
    ok_->setDefault(true);
    auto* row = new QHBoxLayout(this);
    row->addWidget(ok_);
    row->addWidget(setup_);
    row->addWidget(cancel);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Setup leaves this dialog open; only OK and Cancel close it, and printing is left to the
    // caller.
    connect(setup_, &QPushButton::clicked, this, [this] { RunPrinterSetup(this); });
    TFCLang(this).Translate();
}

void TFormPrinter::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ok_->setFocus();
}

TFormPrint::TFormPrint(QWidget* parent)
    : QDialog(parent), title_(new QLineEdit(this)), orientation_(new QComboBox(this)), scale_(new TNumEdit(this)),
      printer_(MakeButton("", "ButPrinter", this)) {
    setObjectName("FormPrint");
    setWindowTitle("Print");
    title_->setObjectName("EdTit");
    orientation_->setObjectName("CbOri");
    orientation_->addItems({"Portrait", "Landscape"});
    scale_->setObjectName("EdSca");
    scale_->SetMinValue(5);
    scale_->SetMaxValue(100);
    scale_->SetIncrement(5);
    scale_->SetAlwaysInteger(true);
    scale_->SetErrValue(100);
    scale_->SetValue(100);
    auto* form = new QFormLayout;
    form->addRow("&Title", title_);
    form->addRow("&Orientation", orientation_);
    form->addRow("Scale %", scale_);
    QPushButton* ok = MakeButton("OK", "ButOK", this);
    QPushButton* cancel = MakeButton("Cancel", "ButCancel", this);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(printer_);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    TFCLang(this).Translate();
    // Set after the translation pass because this caption is put together from an already
    // translated word.
    printer_->setText(" " + TranslateQString("Printer") + " ..");
    connect(ok, &QPushButton::clicked, this, &TFormPrint::Confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The system dialog can change the orientation too, so the box is read back from the printer
    // afterwards, even when the setup was cancelled.
    connect(printer_, &QPushButton::clicked, this, [this] {
        RunPrinterSetup(this);
        ReadOrientation();
    });
}

// The indexes follow the order in which the constructor adds the items: 0 is portrait, 1
// landscape.
void TFormPrint::ReadOrientation() {
    orientation_->setCurrentIndex(ProgramPrinter().pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0);
}

// Read at every showing, so a choice left behind by Cancel does not reappear.
void TFormPrint::showEvent(QShowEvent* event) {
    ReadOrientation();
    QDialog::showEvent(event);
}

void TFormPrint::Confirm() {
    ProgramPrinter().setPageOrientation(orientation_->currentIndex() != 0 ? QPageLayout::Landscape
                                                                         : QPageLayout::Portrait);
    accept();
}

void TFormPrint::PrintBitmap(TPrintJob& job, const TBitmap& bitmap, int scalePercent) {
    if (!job.Active()) return;
    QPainter& canvas = job.Canvas();
    const TPrintPlace place =
        PlacePrintedBitmap(canvas.device()->width(), canvas.device()->height(), bitmap.Width(), bitmap.Height(),
                           scalePercent);
    if (place.width <= 0 || place.height <= 0) return;
    canvas.drawImage(QRect(place.left, place.top, place.width, place.height), BitmapToImage(bitmap));
}

bool TFormPrint::ExecuteAndPrint(const TBitmap& bitmap) {
    if (exec() != QDialog::Accepted) return false;
    TPrintJob job(title_->text().toStdString());
    if (!job.Active()) return false;
    // Rounded rather than cut, so a value such as 54.9999 prints at 55 percent and not 54.
    PrintBitmap(job, bitmap, static_cast<int>(std::lround(scale_->GetValue())));
    PrintTitle(job);
    return true;
}

// The font is set before the metrics are taken, so the width is that of the 8 point text. On a
// page 4000 wide, a title 600 wide starts at 1700. drawText expects the baseline, hence the added
// ascent, which keeps the top of the text 4 pixels below the page edge.
void TFormPrint::PrintTitle(TPrintJob& job) {
    const QString title = title_->text();
    if (!job.Active() || title.isEmpty()) return;
    QPainter& canvas = job.Canvas();
    QFont font = canvas.font();
    font.setPointSize(8);
    canvas.setFont(font);
    const QFontMetrics metrics = canvas.fontMetrics();
    const int width = canvas.device()->width();
    canvas.drawText((width - metrics.horizontalAdvance(title)) / 2, 4 + metrics.ascent(), title);
}
