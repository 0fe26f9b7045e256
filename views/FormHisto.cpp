/*
 * Draws an image's histogram with its display curve and lets the user change display levels, type
 * and curve points; the same class serves as the stretch dialog, which changes the pixels. start_
 * and width_ hold the value range shown: GetData counts it into bins, DrawHistogram renders bars
 * and curve into picture_, and paint events just copy that bitmap. Changes go to the document,
 * whose views are then updated while refreshGuard_ keeps the echo out of this window. The document
 * must be set before FormShow, and RefreshHistogram follows once the layout has settled.
 */
#include "views/FormHisto.h"

#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "core/LibNumText.h"
#include "core/LibSafeFile.h"
#include "core/LibUiHooks.h"
#include "core/uBmpMng.h"
#include "core/uVelmorix.h"
#include "engine/IPTransform.h"
#include "views/MainChild.h"
#include "views/SubWindows.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/ControlPaint.h"
#include "views/controls/FCButton.h"
#include "views/controls/FCLang.h"
#include "views/controls/HelpKey.h"
#include "views/controls/ToolWindows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// Height of the button row. The stretch dialog adds a second row at y 44 with 24-pixel buttons,
// which end at 68 and so fit into its 72.
constexpr int kBottomHeight = 44;
constexpr int kStretchBottomHeight = 72;
// Larger than any value on the axis, so a curve point set to it is never reached while the curve
// is drawn.
constexpr double kNoPoint = 1e25;

// Program-wide state of the windows.
bool splitDefault = false;
// Cleared once the user accepts the warning in Apply1Click, so the question comes up once until
// ResetHistoWindowsState.
bool warnBeforeStretch = true;
TFormHisto* stretchDialog = nullptr;
// -1 stands for nothing remembered. Readers take the size only if the width is above 200 and the
// position only if Left is not negative; the ordinary histogram remembers its size alone.
struct TRememberedBounds {
    int Left = -1, Top = -1, Width = -1, Height = -1;
} stretchBounds, histoBounds;

THistoClock& Clock() {
    static THistoClock clock;
    return clock;
}

// Milliseconds, from the installed clock or, when that is empty, from the system time.
int64_t Now() { return Clock() ? Clock()() : QDateTime::currentMSecsSinceEpoch(); }


// The picture drawn top-down by a painter, then taken into the program's bottom-up bitmap.
void TakePicture(const QImage& drawn, TBitmap& picture) {
    for (int y = 0; y < picture.Height(); ++y)
        std::memcpy(picture.Row(picture.Height() - 1 - y), drawn.constScanLine(y), static_cast<size_t>(picture.Width()) * 4);
}


const char kTrfFilter[] = "Transfer function files  *.trf|*.trf";

} // namespace

// Leaves stretchDialog and the clock alone: the first follows the life of a window, the second is
// changed through SetHistoClock.
void ResetHistoWindowsState() {
    splitDefault = false;
    warnBeforeStretch = true;
    stretchBounds = histoBounds = {};
}

// Hands back the former clock, so the caller can install it again later.
THistoClock SetHistoClock(THistoClock clock) { return std::exchange(Clock(), std::move(clock)); }

TFormHisto::TFormHisto(QWidget* parent, bool asStretchDialog)
    : QMdiSubWindow(parent), client_(new QWidget(this)), hiTopPanel_(new QWidget(client_)),
      hiBotPanel_(new QWidget(client_)), tbMax_(new QSlider(Qt::Horizontal, hiTopPanel_)),
      tbMin_(new QSlider(Qt::Horizontal, hiTopPanel_)), pnHist_(new QWidget(hiTopPanel_)),
      popupMenu_(new QMenu(this)) {
    setObjectName(asStretchDialog ? "HistogramStretch" : "Histogram");
    SetHelpContext(*this, asStretchDialog ? 503 : 302);
    // close() deletes the window later, from the event loop. Pointers to it held elsewhere are
    // therefore cleared in closeEvent or in the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    setWidget(client_);
    client_->installEventFilter(this);
    hiTopPanel_->installEventFilter(this);
    pnHist_->setObjectName("PnHist");
    pnHist_->setMouseTracking(true);
    pnHist_->installEventFilter(this);
    pnHist_->setCursor(ImageCursor(5));
    for (QSlider* track : {tbMax_, tbMin_}) {
        track->setRange(0, trackMax_);
        track->setSingleStep(50);
        track->setPageStep(50);
        connect(track, &QSlider::valueChanged, this, [this, track](int value) { TrackMoved(track == tbMax_, value); });
    }
    tbMax_->setObjectName("TBMax");
    tbMin_->setObjectName("TBMin");
    splitRGB_ = splitDefault;
    BuildBottomRow();
    BuildMenu();
    if (asStretchDialog) {
        setWindowFlags(kToolWindowFlags);
        if (stretchBounds.Width > 200) resize(stretchBounds.Width, stretchBounds.Height);
        if (stretchBounds.Left >= 0) move(stretchBounds.Left, stretchBounds.Top);
    }
    (new TFCLang(this))->Translate();
    // The stretch dialog starts in plain mode too. ShowHistogramStretch switches it over after
    // setting the document, because that switch saves the document's display.
    SetStretchMode(false);
}

TFormHisto::~TFormHisto() {
    if (stretchMode_) {
        stretchBounds = {x(), y(), width(), height()};
        // Deletion is deferred, so a newer stretch dialog may already be registered when this one
        // is destroyed. Both pointers are cleared only if they still name this window; otherwise
        // the new dialog would be lost.
        if (stretchDialog == this) stretchDialog = nullptr;
        if (DocumentServices().BoundDialog(TBoundDialog::HistogramStretch) == this)
            DocumentServices().BoundDialog(TBoundDialog::HistogramStretch) = nullptr;
    } else {
        histoBounds.Width = width();
        histoBounds.Height = height();
        // closeEvent has already cleared document_, so this acts only for a window destroyed
        // without being closed.
        if (document_ && document_->HistogramView() == this) document_->SetHistogramView(nullptr);
    }
}

void TFormHisto::BuildBottomRow() {
    const auto caption = [this](const char* text) {
        auto* label = new QLabel(text, hiBotPanel_);
        QFont font = label->font();
        font.setPointSize(6);
        label->setFont(font);
        return label;
    };
    // A two-way button: UpPressed() tells which half was pressed and reaches the handler as its
    // bool argument.
    const auto biButton = [this](const char* name, auto handler) {
        auto* button = new TBiButton(hiBotPanel_);
        button->setObjectName(name);
        connect(button, &TBiButton::ButtonClick, this, [this, button, handler] { (this->*handler)(button->UpPressed()); });
        return button;
    };
    const auto speedButton = [this](const char* name, auto handler) {
        auto* button = new TSMyButton(hiBotPanel_);
        button->setObjectName(name);
        connect(button, &TSMyButton::Click, this, [this, handler] { (this->*handler)(); });
        return button;
    };
    bitCaption_ = caption("14 BIT");
    lumCaption_ = caption("LUM");
    cntCaption_ = caption("CNT");
    expCaption_ = caption("LOG");
    equCaption_ = caption("EQU");
    gauCaption_ = caption("GAU");
    curveCaption_ = caption("CURVES");
    rangeCaption_ = caption("NEW RANGE");
    butBit_ = biButton("ButBit", &TFormHisto::ButBitClick);
    butLum_ = biButton("ButLum", &TFormHisto::ButLumClick);
    butCntr_ = biButton("ButCntr", &TFormHisto::ButCntrClick);
    butExp_ = biButton("ButExp", &TFormHisto::ButExpClick);
    butEqu_ = speedButton("ButEqu", &TFormHisto::ButEquClick);
    butGau_ = speedButton("ButGau", &TFormHisto::ButGauClick);
    butCurve_ = speedButton("ButCurve", &TFormHisto::ButCurveClick);
    butCurvePoints_ = biButton("ButCurvePoints", &TFormHisto::CurvePointsClick);
    // Shares its place with butCurve_. It is shown while the display type is the user curve, to
    // add or remove points; butCurve_ is shown for the other types.
    butCurvePoints_->hide();
    edRange_ = new TNumEdit(hiBotPanel_);
    edRange_->setObjectName("EdRange");
    edRange_->SetMinValue(1);
    edRange_->SetMaxValue(2e9);
    edRange_->SetIncrement(1);
    edRange_->SetErrValue(65535);
    edRange_->SetAlwaysInteger(true);
    edRange_->SetValue(65535);
    connect(edRange_, &TNumEdit::IncDecClick, this, [this] { EdRangeIncDecClick(edRange_->LastStepUp()); });
    butSplit_ = new QToolButton(hiBotPanel_);
    butSplit_->setObjectName("ButSplit");
    butSplit_->setToolTip("Split RGB");
    butSplit_->setText("RGB");
    butSplit_->setCheckable(true);
    butSplit_->setChecked(splitRGB_);
    connect(butSplit_, &QToolButton::clicked, this, [this] { ButSplitClick(); });
    labVal_ = new QLabel("ADU = 0", hiBotPanel_);
    labVal_->setObjectName("LabVal");
    labCount_ = new QLabel("CNT = 0", hiBotPanel_);
    labCount_->setObjectName("LabCount");
    for (QLabel* readout : {labVal_, labCount_}) readout->installEventFilter(this);
    butHe_ = new QPushButton("Help", hiBotPanel_);
    butHe_->setObjectName("ButHe");
    butApply_ = new QPushButton("Apply and continue", hiBotPanel_);
    butOK_ = new QPushButton("OK", hiBotPanel_);
    butCancel_ = new QPushButton("Cancel", hiBotPanel_);
    // Stays off until Apply has run once; before that there is no stretch to confirm.
    butOK_->setEnabled(false);
    connect(butHe_, &QPushButton::clicked, this, [] { ShowHelpContext(503); });
    connect(butApply_, &QPushButton::clicked, this, [this] { ButApplyClick(); });
    connect(butOK_, &QPushButton::clicked, this, [this] { ButOKClick(); });
    connect(butCancel_, &QPushButton::clicked, this, [this] { ButCaClick(); });

    // Columns of the row: caption above, button below.
    const struct {
        QLabel* label;
        QWidget* button;
        int width;
    } columns[] = {{bitCaption_, butBit_, 40}, {lumCaption_, butLum_, 30},    {cntCaption_, butCntr_, 30},
                   {expCaption_, butExp_, 30}, {equCaption_, butEqu_, 30},    {gauCaption_, butGau_, 30},
                   {curveCaption_, butCurve_, 40}};
    // The widths add up to fixed columns: BIT at 4, LUM at 44, LOG at 104, CURVES at 194, and x
    // ends at 234. SetStretchMode relies on 44 and 104, so a changed width here needs the same
    // change there.
    int x = 4;
    for (const auto& c : columns) {
        c.label->setGeometry(x, 2, c.width, 12);
        c.button->setGeometry(x, 15, c.width - 4, 18);
        x += c.width;
    }
    butCurvePoints_->setGeometry(butCurve_->geometry());
    rangeCaption_->setGeometry(x + 15, 2, 70, 12);
    edRange_->setGeometry(x + 15, 14, 80, 20);
    butSplit_->setGeometry(x + 4, 15, 30, 18);
    labVal_->setGeometry(x + 40, 2, 110, 15);
    labCount_->setGeometry(x + 40, 18, 110, 15);
    butHe_->setGeometry(4, 44, 60, 24);
    butApply_->setGeometry(68, 44, 130, 24);
    butOK_->setGeometry(202, 44, 60, 24);
    butCancel_->setGeometry(266, 44, 60, 24);
}

void TFormHisto::BuildMenu() {
    popupMenu_->setObjectName("PopupMenu1");
    const auto add = [this](const char* name, const char* text, void (TFormHisto::*handler)()) {
        QAction* item = popupMenu_->addAction(text);
        item->setObjectName(name);
        connect(item, &QAction::triggered, this, handler);
        return item;
    };
    apply1_ = add("Apply1", "Histogram stretch", &TFormHisto::Apply1Click);
    add("Savehis1", "Copy to clipboard", &TFormHisto::CopyPicture);
    add("SaveText1", "Save as text", &TFormHisto::SaveHistogramText);
    popupMenu_->addSeparator();
    add("Open1", "Open transfer function", &TFormHisto::LoadTransferFunction);
    add("Save1", "Save transfer function", &TFormHisto::SaveTransferFunction);
    copyTransfer1_ = add("Copy1", "Copy transfer function", &TFormHisto::CopyTransferFunction);
    copyTransfer1_->setEnabled(false);
    popupMenu_->addSeparator();
    QAction* help = popupMenu_->addAction("Help");
    help->setObjectName("Help1");
    connect(help, &QAction::triggered, this, [] { ShowHelpContext(302); });
    // Checked each time the menu opens, since documents come and go while the window is open.
    // Copying a transfer function needs a second document to copy from.
    connect(popupMenu_, &QMenu::aboutToShow, this, [this] {
        const TDocumentRegistry* documents = DocumentServices().Documents;
        copyTransfer1_->setEnabled(documents && documents->Count() > 1);
        apply1_->setEnabled(DocumentServices().ImageCommands != nullptr);
    });
}

bool TFormHisto::IsActiveWindow() const { return IsActiveSubWindow(*this); }

void TFormHisto::BringToFront() { BringSubWindowToFront(*this); }

// The layout is done at once, because Qt holds back the resize event of a widget that is not yet
// visible.
void TFormHisto::SetClientSize(int width, int height) {
    ResizeToClient(*this, *client_, width, height);
    LayoutPanels();
}

void TFormHisto::SetStartSize() {
    SetClientSize(405, 263);
    // The remembered size is that of the whole window with its frame, so it goes through resize()
    // and replaces the client size set above.
    if (histoBounds.Width > 200) resize(histoBounds.Width, histoBounds.Height);
}

void TFormHisto::CloseIfDocument(const TVelmoDocument& document) {
    if (document_ == &document) close();
}

void TFormHisto::SetView(THistoView view) {
    start_ = view.Start;
    // A width of at least 1 keeps the later divisions by width_ valid. The new range must be
    // counted before RefreshLevels, which draws from the bins.
    width_ = std::max(view.Width, 1.0);
    UpdateBitLabel();
    GetData();
    RefreshLevels();
}

// Layout

void TFormHisto::LayoutPanels() {
    const int bottom = stretchMode_ ? kStretchBottomHeight : kBottomHeight;
    const int w = client_->width(), h = client_->height();
    hiBotPanel_->setGeometry(0, h - bottom, w, bottom);
    hiTopPanel_->setGeometry(0, 0, std::min(w, 1920), std::min(std::max(h - bottom, 0), 640));
    const int tw = hiTopPanel_->width(), th = hiTopPanel_->height();
    tbMax_->setGeometry(8, 0, std::max(tw - 16, 0), 20);
    tbMin_->setGeometry(8, std::max(th - 22, 0), std::max(tw - 16, 0), 20);
    // The number of bins depends on the panel width, so the pixels are counted again only if the
    // panel size changed. The picture is drawn anew in either case, because SetSize has just
    // prepared its bitmap.
    const QSize before = pnHist_->size();
    pnHist_->setGeometry(10, 22, std::max(tw - 21, 0), std::max(th - 46, 0));
    picture_.SetSize(pnHist_->width(), pnHist_->height(), TPixelFormat::pf32bit);
    if (before != pnHist_->size()) GetData();
    DrawHistogram();
    // The readouts only while they leave the buttons free.
    const int buttonsEnd = (stretchMode_ ? edRange_->geometry().right() + 3 : butCurve_->geometry().right()) + 2;
    const bool room = labVal_->x() > buttonsEnd && labVal_->geometry().right() < w;
    labVal_->setVisible(room);
    labCount_->setVisible(room);
    butSplit_->setVisible(document_ && document_->IsColor() && !stretchMode_ && butSplit_->geometry().right() < w);
}

void TFormHisto::SetStretchMode(bool stretch) {
    stretchMode_ = stretch;
    apply1_->setVisible(!stretch);
    for (QWidget* w : std::initializer_list<QWidget*>{rangeCaption_, edRange_, butHe_, butApply_, butOK_, butCancel_})
        w->setVisible(stretch);
    lumCaption_->setVisible(!stretch);
    butLum_->setVisible(!stretch);
    cntCaption_->setVisible(!stretch);
    butCntr_->setVisible(!stretch);
    // LOG, EQU, GAU and CURVES take the places of LUM and CNT.
    const int x = stretch ? 44 : 104;
    const struct {
        QWidget* label;
        QWidget* button;
        int offset;
    } moved[] = {{expCaption_, butExp_, 0}, {equCaption_, butEqu_, 30}, {gauCaption_, butGau_, 60},
                 {curveCaption_, butCurve_, 90}};
    for (const auto& m : moved) {
        m.label->move(x + m.offset, m.label->y());
        m.button->move(x + m.offset, m.button->y());
    }
    butCurvePoints_->move(butCurve_->pos());
    rangeCaption_->move(x + 130 + 15, rangeCaption_->y());
    edRange_->move(x + 130 + 15, edRange_->y());
    // Needs the document to be set already. What is saved here is the display that Cancel goes
    // back to, so this must run before the user can change anything.
    if (stretch) SaveDisplay();
    LayoutPanels();
}

// The curve is saved with levels and type because the curve handlers change it inside the image
// itself.
void TFormHisto::SaveDisplay() {
    if (!document_) return;
    const TQImage& image = document_->Image();
    savedLow_ = image.DisplayLow;
    savedHigh_ = image.DisplayHigh;
    savedType_ = image.DisplayType;
    savedDisplayCurve_ = image.Visu().Curve;
}

void TFormHisto::RestoreDisplay(TQImage& image) const {
    image.DisplayLow = savedLow_;
    image.DisplayHigh = savedHigh_;
    image.Visu().Curve = savedDisplayCurve_;
    // Comes last, when levels and curve are back in place; the curve handlers also call
    // SetVisuType after a change to the curve.
    image.SetVisuType(savedType_);
}

void TFormHisto::FormShow() {
    if (!document_) return;
    const TQImage& image = document_->Image();
    // The type ToggleType returns to. A special type above 999 is remembered as 0, the linear
    // display, so that switching it off has somewhere to go.
    rememberedType_ = image.DisplayType > 999 ? 0 : image.DisplayType;
    const THistoView view = StartingView(image.DisplayLow, image.DisplayHigh, image.RealFloat, image.Maximum);
    start_ = view.Start;
    width_ = view.Width;
    UpdateBitLabel();
    // Opens the gate that UpdateTracks, ApplyTracks and DrawCurve test. It has to come before
    // LayoutPanels, or the first picture would have no curve.
    updatesEnabled_ = true;
    // The bins are emptied here, and LayoutPanels fills them only if the panel size changes. Both
    // entry points therefore call RefreshHistogram afterwards.
    histograms_ = TImageHistograms{};
    LayoutPanels();
    UpdateTracks();
    if (image.DisplayType == dtUserCurve) {
        butCurve_->hide();
        butCurvePoints_->show();
    }
}

// Counting and drawing

void TFormHisto::GetData() {
    // Cleared before the test for a document, so without one the bins are empty rather than left
    // over from an earlier count.
    histograms_.First.fill(0);
    histograms_.Second.fill(0);
    histograms_.Third.fill(0);
    if (!document_) return;
    CountImageHistograms(document_->Image(), pnHist_->width() - 2, start_, start_ + width_, histograms_);
}

void TFormHisto::RefreshHistogram() {
    // Set while this window itself has the document update its views. Without it, a call back from
    // there would count all pixels again at each slider step.
    if (refreshGuard_) return;
    GetData();
    RefreshLevels();
    UpdateCountLabel();
    pnHist_->update();
}

// For changes of level, type or curve: the pixels and the range shown are the same, so the bins
// still hold and just sliders and picture are renewed.
void TFormHisto::RefreshLevels() {
    if (refreshGuard_) return;
    UpdateTracks();
    DrawHistogram();
}

void TFormHisto::DrawHistogram() {
    // The new picture carries no marker. The old column is simply forgotten, since inverting it
    // again in the new picture would draw a marker instead of removing one.
    markerColumn_ = -1;
    const int h = picture_.Height(), wp = picture_.Width();
    if (h <= 3 || wp <= 3 || !document_) return;
    QImage drawn(wp, h, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the finished image is read by TakePicture.
        QPainter painter(&drawn);
        // Taking each band's height as the difference of two rounded edges leaves no gaps: at a
        // height of 100, band 0 covers 0 to 2, band 1 covers 2 to 4, and band 47 ends at 100. Red
        // marks the stretch dialog, blue the ordinary window.
        for (int i = 0; i < 48; ++i) {
            const QColor band = stretchMode_ ? QColor(104 - i, 32, 32) : QColor(32, 32, 104 - i);
            painter.fillRect(0, i * h / 48, wp, (i + 1) * h / 48 - i * h / 48, band);
        }
        painter.setPen(QColor(32, 32, 64));
        painter.drawLine(0, 0, 0, h - 1);
        painter.drawLine(0, 0, wp - 1, 0);
        // Pixels per unit of value. With a picture 401 wide and a range of 0 to 1000 it is 0.4, so
        // the value 500 gives 200 and its grid line stands in column 201.
        const double scale = (wp - 1) / width_;
        QFont font("Arial");
        font.setPointSize(8);
        painter.setFont(font);
        for (double v : AxisGridValues(start_, width_)) {
            const int x = static_cast<int>(std::lround((v - start_) * scale));
            if (x <= 0) continue;
            painter.setPen(QColor(96, 112, 112));
            painter.drawText(x - 4, h / 8 + painter.fontMetrics().ascent(), QString::fromStdString(FormatAxisLabel(v)));
            painter.setPen(QColor(64, 80, 96));
            painter.drawLine(x + 1, 0, x + 1, h - 1);
        }
        const TQImage& image = document_->Image();
        const int64_t pixels = image.GetPixelCount();
        const bool colour = image.IsColor();
        // Bars go to columns 1 to wp - 2, which keeps the frame line in column 0. The clamp keeps
        // the bin inside the arrays.
        for (int i = 0; i <= wp - 3; ++i) {
            const int b = std::clamp(HistogramColumnBin(i, wp, histograms_.BinCount), 0, kMaxHistogramBins);
            const int x = i + 1;
            const int64_t g = histograms_.First[b];
            if (!colour) {
                // Empty bins must be skipped: the extra 2 pixels below would give them a visible
                // bar.
                if (g <= 0) continue;
                painter.setPen(QColor(240, 240, 232));
                painter.drawLine(x, h, x, h - HistogramBarHeight(g, pixels, h, false) - 2);
                continue;
            }
            // In colour images First counts green, Second red and Third blue.
            const int64_t r = histograms_.Second[b], bl = histograms_.Third[b], c = g + r + bl;
            if (c <= 0) continue;
            // One bar for all channels: its height is the average count rounded up, so 7 gives 3,
            // and its colour comes from the channels' shares in the sum.
            if (!splitRGB_) {
                painter.setPen(RgbToQColor(HistogramBarColor(r, g, bl, c)));
                painter.drawLine(x, h, x, h - HistogramBarHeight((c + 2) / 3, pixels, h, false) - 2);
                continue;
            }
            // Three histograms one above the other, each on its own base line: at a height of 300
            // they stand on 100, 200 and 300, red on top. The -1 marks the channels left out of a
            // bar's colour.
            const struct {
                int Base;
                int64_t Count;
                uint32_t Colour;
            } bars[] = {{h / 3, r, HistogramBarColor(r, -1, -1, c)},
                        {2 * h / 3, g, HistogramBarColor(-1, g, -1, c)},
                        {h, bl, HistogramBarColor(-1, -1, bl, c)}};
            for (const auto& bar : bars) {
                painter.setPen(RgbToQColor(bar.Colour));
                painter.drawLine(x, bar.Base, x, bar.Base - HistogramBarHeight(bar.Count, pixels, h, true) - 2);
            }
        }
    }
    TakePicture(drawn, picture_);
    UpdateTypeLabel();
    // The curve is drawn straight into the bitmap, so it must come after TakePicture, which
    // overwrites every row.
    DrawCurve();
    pnHist_->update();
    // Whichever way the type left the user curve, by another button, a loaded file or another
    // window, the CURVES button comes back here.
    if (document_->VisualMode() != dtUserCurve && butCurve_->isHidden()) {
        butCurve_->show();
        butCurvePoints_->hide();
    }
}

void TFormHisto::DrawCurve() {
    if (!updatesEnabled_ || !document_) return;
    const TQImage& image = document_->Image();
    const int w = pnHist_->width() < 4 ? 2 : pnHist_->width() - 2;
    const int ph = pnHist_->height();
    // Doubled in yOf, this spreads display values 0 to 255 over the panel: at a height of 103, 0
    // lies at y 101 and 255 at y 1, counted from the top.
    const double yScale = (ph - 3) / 510.0;
    const double step = width_ / w;
    double points[4] = {kNoPoint, kNoPoint, kNoPoint, kNoPoint};
    if (image.DisplayType == dtUserCurve) {
        const TVisuCurve& curve = image.Visu().Curve;
        // A point's X is a fraction of the display range: with levels 100 and 1100, an X of 0.25
        // lies at the value 350. At most four points are handled.
        for (int i = 0; i < std::min(curve.Count, 4); ++i)
            points[i] = image.DisplayLow + (image.DisplayHigh - image.DisplayLow) * static_cast<double>(curve.X[i]);
    }
    const auto yOf = [&](int column) {
        return (ph - 2) - 2 * yScale * image.ValueToDisplay(static_cast<float>(column * step + start_));
    };
    for (int d = 1; d < w; ++d) {
        const double y0 = yOf(d - 1), y1 = yOf(d);
        DrawAALine(picture_, d - 1, y0, d, y1);
        const double value = d * step + start_;
        for (int i = 0; i < 4; ++i) {
            // The first column whose value passes a point gets the glyph, and kNoPoint then
            // prevents a repeat further right. The position is kept for the hit tests of the mouse
            // handlers. A point already passed in column 1 is stored but not drawn.
            if (value <= points[i]) continue;
            pointX_[i] = d;
            pointY_[i] = static_cast<int>(std::lround((y0 + y1) / 2));
            if (d > 1) DrawCurvePoint(pointX_[i], pointY_[i]);
            points[i] = kNoPoint;
        }
    }
}

// The curve-point glyph: a white ring of 11 x 11 pixels about a dark centre.
void TFormHisto::DrawCurvePoint(int x, int y) {
    for (int dy = -5; dy <= 5; ++dy)
        for (int dx = -5; dx <= 5; ++dx) {
            // y counts from the top as in the panel, while bitmap rows count from the bottom. Each
            // pixel is tested against the edges, so a point near the border is drawn in part.
            const int px = x + dx, py = picture_.Height() - 1 - (y + dy);
            if (px < 0 || py < 0 || px >= picture_.Width() || py >= picture_.Height()) continue;
            const int r2 = dx * dx + dy * dy;
            // Compares squared distances: up to 4 is the dark centre, up to 20 the ring. An offset
            // of (4, 2) gives 20 and is still white; (4, 3) gives 25 and leaves the picture as it
            // is.
            if (r2 <= 4) picture_.SetPixel(px, py, 0x202020);
            else if (r2 <= 20) picture_.SetPixel(px, py, 0xF0F0F0);
        }
}

void TFormHisto::PaintPanel() {
    QPainter painter(pnHist_);
    if (!picture_.Empty()) painter.drawImage(0, 0, BitmapPicture(picture_));
}

void TFormHisto::UpdateBitLabel() { bitCaption_->setText(QString::fromStdString(BitLabel(width_))); }

void TFormHisto::UpdateTypeLabel() {
    if (!document_) return;
    const int type = document_->VisualMode();
    // Types from 999 up leave the caption alone, so it goes on showing the ordinary type set
    // before.
    if (type == 0) expCaption_->setText("LIN");
    else if (type < 0) expCaption_->setText("LOG");
    else if (type < 999) expCaption_->setText("EXP");
}

// Levels and tracks

void TFormHisto::UpdateTracks() {
    if (!updatesEnabled_ || !document_) return;
    UpdateTypeLabel();
    // Setting a slider emits valueChanged, which leads to TrackMoved. With the gate shut this does
    // not write the slider's rounded position back over the document's exact level.
    updatesEnabled_ = false;
    tbMax_->setValue(TrackPosition(document_->VisualHigh(), start_, width_, trackMax_));
    tbMin_->setValue(TrackPosition(document_->VisualLow(), start_, width_, trackMax_));
    updatesEnabled_ = true;
}

void TFormHisto::TrackMoved(bool upper, int) {
    if (!isVisible() || !updatesEnabled_) return;
    QSlider* track = upper ? tbMax_ : tbMin_;
    // Only a slider the user holds or has focused counts as moved; other value changes do not
    // touch the document. The flag set next tells ApplyTrackRule which end was moved.
    if (!track->hasFocus() && !track->isSliderDown()) return;
    (upper ? upperMoved_ : lowerMoved_) = true;
    ApplyTracks();
}

// Gathers both sliders, their focus and the pending change flags, lets ApplyTrackRule settle
// positions and levels together, then hands the levels to the document with its current type.
// Callers that change the type or the curve must do so first and set typeChanged_, since no slider
// has moved then.
void TFormHisto::ApplyTracks() {
    if (!updatesEnabled_ || !document_) return;
    const auto focused = [](QSlider* t) { return t->hasFocus() || t->isSliderDown(); };
    TTrackState state{tbMin_->value(), tbMax_->value(), isVisible(), focused(tbMin_), focused(tbMax_),
                      typeChanged_, upperMoved_, lowerMoved_};
    const TTrackLevels levels =
        ApplyTrackRule(state, document_->VisualLow(), document_->VisualHigh(), start_, width_, trackMax_);
    // The rule may shift either slider, and these moves must not start another round through
    // TrackMoved.
    updatesEnabled_ = false;
    tbMin_->setValue(levels.Lower);
    tbMax_->setValue(levels.Upper);
    updatesEnabled_ = true;
    typeChanged_ = upperMoved_ = lowerMoved_ = false;
    document_->SetVisualization(document_->VisualMode(), levels.Low, levels.High);
    DrawHistogram();
    // This window has just been drawn, so the refreshes that UpdateAllViews may send back to it
    // are refused.
    refreshGuard_ = true;
    document_->UpdateAllViews();
    refreshGuard_ = false;
}

// Sets levels that are known as numbers, while ApplyTracks takes them from the sliders. The caller
// must have checked document_. RefreshLevels has to wait until the guard is off, or it would
// return at once.
void TFormHisto::LevelsChanged(int type, float low, float high) {
    document_->SetVisualization(type, low, high);
    refreshGuard_ = true;
    document_->UpdateAllViews();
    refreshGuard_ = false;
    RefreshLevels();
}

// Buttons

void TFormHisto::ButBitClick(bool right) {
    if (!document_) return;
    // Changes just the range shown; the document's display levels stay as they are.
    SetView(BitStep(View(), document_->VisualLow(), right));
}

void TFormHisto::ButLumClick(bool right) {
    if (!document_) return;
    float low = document_->VisualLow(), high = document_->VisualHigh();
    LuminanceStep(low, high, width_, right);
    LevelsChanged(document_->VisualMode(), low, high);
}

void TFormHisto::ButCntrClick(bool right) {
    if (!document_) return;
    float low = document_->VisualLow(), high = document_->VisualHigh();
    ContrastStep(low, high, right);
    LevelsChanged(document_->VisualMode(), low, high);
}

void TFormHisto::ButExpClick(bool right) {
    if (!document_) return;
    int type = document_->VisualMode();
    ExponentStep(type, rememberedType_, right);
    // The type goes into the image first because ApplyTracks reads it back from the document.
    document_->Image().SetVisuType(type);
    typeChanged_ = true;
    ApplyTracks();
}

// Pressing the button of the active type goes back to the remembered one: from type 0 to a special
// type and the same button again gives 0. Types from 999 up are not remembered, so going from one
// special type to another keeps the ordinary type before them.
void TFormHisto::ToggleType(int type) {
    if (!document_) return;
    TQImage& image = document_->Image();
    if (image.DisplayType < 999) rememberedType_ = image.DisplayType;
    image.SetVisuType(image.DisplayType == type ? rememberedType_ : type);
    typeChanged_ = true;
    ApplyTracks();
}

void TFormHisto::ButCurveClick() {
    ToggleType(dtUserCurve);
    // The toggle may also have switched the curve off, so the buttons change places only if the
    // curve is now active.
    if (!document_ || document_->VisualMode() != dtUserCurve) return;
    butCurve_->hide();
    butCurvePoints_->show();
}

void TFormHisto::CurvePointsClick(bool right) {
    if (!document_) return;
    TQImage& image = document_->Image();
    if (right) AddCurvePoint(image.Visu().Curve);
    else RemoveCurvePoint(image.Visu().Curve);
    // The type is unchanged; it is set again because the curve beneath it was edited in place.
    image.SetVisuType(image.DisplayType);
    typeChanged_ = true;
    ApplyTracks();
}

void TFormHisto::ButSplitClick() {
    splitRGB_ = !splitRGB_;
    // Windows opened later start with this choice; those already open keep their own.
    splitDefault = splitRGB_;
    butSplit_->setChecked(splitRGB_);
    DrawHistogram();
}

// Readouts

void TFormHisto::UpdateCountLabel() {
    // While the view or a point is dragged, the readout stays as it was.
    if (dragging_ || !document_) return;
    // The value the readout shows, not its text: long values stand there without a label.
    const int bin = ReadoutBin(readoutValue_, start_, width_, histograms_.BinCount);
    if (bin < 0) {
        labCount_->setText("CNT = 0");
        return;
    }
    int64_t count = histograms_.First[bin];
    // The channels are added, so a colour pixel with all three values in this bin counts three
    // times. The sum is formed in 64 bits.
    if (document_->IsColor()) count += int64_t{histograms_.Second[bin]} + histograms_.Third[bin];
    labCount_->setText(QString::fromStdString(FormatReadout("CNT", static_cast<double>(count))));
}

void TFormHisto::ShowReadout(double value) {
    readoutValue_ = value;
    labVal_->setText(QString::fromStdString(FormatReadout("ADU", value)));
}

void TFormHisto::LabValClick() {
    TAskDialogs* ask = DocumentServices().Ask;
    if (!ask) return;
    TAskField field{-1e15, 1e15, readoutValue_, 1, false};
    if (!ask->AskNumber("ADU ? ", "", field, false)) return;
    ShowReadout(field.Value);
    UpdateCountLabel();
    // For the next two seconds PanelMouseMove leaves the readout alone; otherwise the first mouse
    // move over the panel would replace the typed value.
    typedTick_ = Now();
}

void TFormHisto::EdRangeIncDecClick(bool up) { edRange_->SetValue(RangeStep(edRange_->GetValue(), up)); }

// Mouse

void TFormHisto::PanelMouseDown(Qt::MouseButton button, int x, int y) {
    if (button != Qt::LeftButton || !document_) return;
    int hit = -1;
    for (int i = 0; i < 4; ++i)
        if (std::abs(pointX_[i] - x) < 5 && std::abs(pointY_[i] - y) < 5) hit = i;
    const bool curve = document_->VisualMode() == dtUserCurve;
    const int curvePoints = document_->Image().Visu().Curve.Count;
    if (hit < 0) {
        // A near miss, 5 to 7 pixels from a point, starts nothing, so that reaching for a point
        // does not shift the view.
        for (int i = 0; i < std::min(curvePoints, 4) && curve; ++i)
            if (std::abs(pointX_[i] - x) < 8 && std::abs(pointY_[i] - y) < 8) return;
        dragMode_ = 0;
        savedView_ = View();
    } else {
        if (!curve || hit >= curvePoints) return;
        dragMode_ = 10 + hit;
        // The drag is worked out from the curve or view saved at the press and the whole distance
        // since then, so small steps do not add up rounding errors.
        savedCurve_ = document_->Image().Visu().Curve;
    }
    dragStartX_ = x;
    dragStartY_ = y;
    dragging_ = true;
    // Override cursors are stacked by Qt: this one needs its restore in PanelMouseUp, which
    // depends on dragging_ for it.
    QApplication::setOverrideCursor(Qt::PointingHandCursor);
}

void TFormHisto::PanelMouseMove(int x, int y) {
    if (!document_) return;
    if (dragging_) {
        const int dx = x - dragStartX_, dy = dragStartY_ - y;
        if (dragMode_ == 0) {
            // One direction must lead by more than 2 pixels, and the choice then holds until
            // release. A move of 6 across and 3 up starts shifting (6 > 5), 5 across and 3 up is
            // still undecided.
            if (std::abs(dx) > std::abs(dy) + 2) dragMode_ = 3;
            else if (std::abs(dy) > std::abs(dx) + 2) dragMode_ = 4;
            else return;
        }
        const double fx = static_cast<double>(dx) / std::max(pnHist_->width(), 1);
        const double fy = static_cast<double>(dy) / std::max(pnHist_->height(), 1);
        if (dragMode_ == 3) {
            // The histogram follows the mouse: with a range of 0 to 1000, a drag to the right by a
            // tenth of the panel makes it start at -100.
            SetView({savedView_.Start - fx * savedView_.Width, savedView_.Width});
        } else if (dragMode_ == 4) {
            SetView(DragZoom(savedView_, fy));
        } else {
            const int i = dragMode_ - 10;
            TQImage& image = document_->Image();
            // dy was taken as positive upwards, so dragging a point up raises its Y.
            MoveCurvePoint(image.Visu().Curve, i, savedCurve_.X[i] + fx, savedCurve_.Y[i] + fy);
            image.SetVisuType(image.DisplayType);
            typeChanged_ = true;
            ApplyTracks();
        }
        return;
    }
    if (typedTick_ != 0 && Now() - typedTick_ < 2000) return;
    ShowReadout(ReadoutValueAt(x, pnHist_->width(), start_, width_));
    bool nearPoint = false;
    if (document_->VisualMode() == dtUserCurve)
        for (int i = 0; i < std::min(document_->Image().Visu().Curve.Count, 4); ++i)
            nearPoint = nearPoint || (std::abs(pointX_[i] - x) < 4 && std::abs(pointY_[i] - y) < 4);
    // The hand appears within 3 pixels of a point, inside the 4 pixels in which a press takes it.
    pnHist_->setCursor(nearPoint ? QCursor(Qt::PointingHandCursor) : ImageCursor(5));
    UpdateCountLabel();
    // The readout now follows the mouse, so the marker of the value shown before is taken away.
    if (stretchMode_) ClearMarker();
}

void TFormHisto::PanelMouseUp() {
    if (dragging_) QApplication::restoreOverrideCursor();
    dragging_ = false;
    pnHist_->setCursor(ImageCursor(5));
}

void TFormHisto::wheelEvent(QWheelEvent* event) {
    // Accepted in any case, so a turn of the wheel over this window does not go on to the parent.
    event->accept();
    if (edRange_->hasFocus() || !document_) return;
    document_->WheelVisualization(event->angleDelta().y(), 0);
    // The stretch dialog is not entered as the document's histogram view, so it renews its own
    // picture here.
    if (stretchMode_) RefreshLevels();
}

// The stretch dialog

int TFormHisto::PanelColumns() const { return pnHist_->width() < 4 ? 2 : pnHist_->width() - 2; }

void TFormHisto::MarkValue(double value) {
    const int column = MarkerColumn(value, start_, width_, PanelColumns());
    if (column < 0) return;
    // The marker is made by inverting a column, and inverting it twice restores it. The old one
    // must go before markerColumn_ is overwritten, or its column would stay inverted. A value
    // outside the range returns earlier and keeps the present marker.
    ClearMarker();
    XorMarkerColumn(picture_, column);
    markerColumn_ = column;
    pnHist_->update();
    // Shown to one decimal: 12.34 becomes 12.3. No count belongs to a marked value, so CNT is left
    // blank.
    ShowReadout(std::round(10 * value) / 10);
    labCount_->setText("CNT = ");
}

void TFormHisto::ClearMarker() {
    if (!stretchMode_ || markerColumn_ < 0) return;
    XorMarkerColumn(picture_, markerColumn_);
    markerColumn_ = -1;
    pnHist_->update();
}

void TFormHisto::ButApplyClick() {
    if (!document_) return;
    SetHourglassCursor();
    TQImage& image = document_->Image();
    // The undo copy is taken on the first Apply only, so Cancel after several of them still
    // returns to the image from before the dialog.
    if (!stretchApplied_) {
        document_->SaveUndo();
        // The undo copy keeps the display from before the dialog.
        RestoreDisplay(UndoImage());
    }
    stretchApplied_ = true;
    const double v = edRange_->GetValue();
    // Leaves a tenth of the range free on both sides: for 1000 the axis runs from -100 to 1100.
    width_ = 1.2 * v;
    start_ = -0.1 * v;
    // A masked image is stretched with the help of the undo copy. If that reports failure, or
    // there is no mask, the whole image is stretched.
    if (!image.IsMasked() || !ApplyDisplayStretchMasked(image, UndoImage(), static_cast<float>(v)))
        ApplyDisplayStretch(image, static_cast<float>(v));
    document_->UpdateDataRangeRounded();
    // The stretch is in the pixels now, so the display becomes linear from 0 to the new range;
    // keeping the old curve would apply it a second time.
    document_->SetVisualization(dtLinear, 0, static_cast<float>(v));
    document_->UpdateAllViews();
    UpdateBitLabel();
    // The pixels have changed, so here the bins must be counted again and RefreshLevels would not
    // do.
    RefreshHistogram();
    SetDefaultCursor();
    // A short pause keeps a double click on Apply from reaching OK.
    QTimer::singleShot(50, this, [this] { butOK_->setEnabled(true); });
}

void TFormHisto::ButOKClick() {
    // The image already holds the result; without an Apply, just the display may have changed and
    // the document is not marked.
    if (stretchApplied_ && document_) document_->SetModified(true);
    close();
}

// Slider and curve changes reach the document at once, so the display must be put back even if
// Apply was never pressed. The pixels come back first and the display after them, on the image
// that is current then.
void TFormHisto::ButCaClick() {
    if (document_) {
        if (stretchApplied_) document_->RestoreUndo();
        RestoreDisplay(document_->Image());
        refreshGuard_ = true;
        document_->UpdateAllViews();
        refreshGuard_ = false;
    }
    close();
}

void TFormHisto::Apply1Click() {
    TImageCommands* commands = DocumentServices().ImageCommands;
    if (!commands || !document_) return;
    if (warnBeforeStretch) {
        if (AskOkCancel(TranslateString("Warning"), TranslateString("This command will modify pixel values.") + " ") !=
            IDOK)
            return;
        warnBeforeStretch = false;
    }
    const double high = document_->VisualHigh();
    // Sets the axis for the levels after the scaling: for a high level of 1000 it runs from -100
    // to 1100. The lower limit of 1 covers a high level of 0 or below.
    width_ = std::max(1.2 * high, 1.0);
    start_ = -0.1 * high;
    commands->ScaleTransferFunction(*document_, high);
}

// Files

bool TFormHisto::SaveTransferFunctionTo(const std::string& fileName) {
    if (!document_) return false;
    if (WriteFileReplacing(fileName, TransferFunctionText(document_->VisualLow(), document_->VisualHigh(), document_->VisualMode()))) return true;
    ShowWriteError();
    return false;
}

bool TFormHisto::LoadTransferFunctionFrom(const std::string& fileName) {
    if (!document_) return false;
    std::ifstream in(fileName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    double low = 0, high = 0;
    int type = 0;
    // A file that cannot be opened and one that cannot be parsed end in the same message. The
    // document is touched only after the text was read in full.
    if (!in || !ParseTransferFunction(text.str(), low, high, type)) {
        ShowErrorMessage(TranslateString("ERROR"), TranslateString("Incompatible file format") + "\r" + fileName);
        return false;
    }
    if (type != document_->VisualMode()) document_->Image().SetVisuType(type);
    LevelsChanged(type, static_cast<float>(low), static_cast<float>(high));
    return true;
}

bool TFormHisto::SaveHistogramTextTo(const std::string& fileName) {
    if (!document_) return false;
    if (WriteFileReplacing(fileName, HistogramText(document_->Image()))) return true;
    ShowWriteError();
    return false;
}

void TFormHisto::SaveTransferFunction() {
    TFileDialogs* files = DocumentServices().Files;
    std::string name;
    // The save shows its own error box.
    if (files && files->ExecuteSave("", "trf", Options().TransferFunctionFolder(), kTrfFilter, name))
        static_cast<void>(SaveTransferFunctionTo(name));
}

void TFormHisto::LoadTransferFunction() {
    TFileDialogs* files = DocumentServices().Files;
    std::string name;
    if (files && files->ExecuteOpen("trf", kTrfFilter, Options().TransferFunctionFolder(), name))
        LoadTransferFunctionFrom(name);
}

void TFormHisto::SaveHistogramText() {
    TFileDialogs* files = DocumentServices().Files;
    std::string name;
    if (files && files->ExecuteSave("", "txt", "", "Histogram text file  *.txt|*.txt", name))
        static_cast<void>(SaveHistogramTextTo(name)); // it shows its own error box
}

void TFormHisto::CopyTransferFunction() {
    TAskDialogs* ask = DocumentServices().Ask;
    if (!ask || !document_) return;
    TVelmoDocument* other = ask->SelectImage(document_, TranslateString("Select an image"));
    // A cancelled choice, or the choice of this same document, changes nothing.
    if (!other || other == document_) return;
    document_->BringToFront();
    LevelsChanged(other->VisualMode(), other->VisualLow(), other->VisualHigh());
}

void TFormHisto::CopyPicture() {
    if (TMainWindowHooks* main = DocumentServices().MainWindow) main->ClickMenuItem("Emptyclipboard1");
    ClipboardSetBitmap(picture_);
}

// Events

void TFormHisto::closeEvent(QCloseEvent* event) {
    // From here on eventFilter ignores resizes of the client, so no layout is done while the
    // window closes.
    closing_ = true;
    if (stretchMode_) {
        // Only the stretch dialog switches the menu bar on again when it closes; the ordinary
        // histogram instead gives up its place as the document's view.
        if (const auto& enable = DocumentServices().EnableMenuBar) enable(true);
    } else if (document_ && document_->HistogramView() == this) {
        document_->SetHistogramView(nullptr);
    }
    // The document may be gone before the deferred delete.
    document_ = nullptr;
    QMdiSubWindow::closeEvent(event);
}

// The panel and the readouts are plain Qt widgets without classes of their own, so their painting
// and mouse input are handled here. Returning true ends the handling of an event; a resize of the
// client is laid out and then passed on as usual.
bool TFormHisto::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pnHist_) {
        switch (event->type()) {
        case QEvent::Paint: PaintPanel(); return true;
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            // The right button opens the menu and so never begins a drag.
            if (mouse->button() == Qt::RightButton) popupMenu_->popup(mouse->globalPosition().toPoint());
            else PanelMouseDown(mouse->button(), at.x(), at.y());
            return true;
        }
        case QEvent::MouseMove: {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            PanelMouseMove(at.x(), at.y());
            return true;
        }
        case QEvent::MouseButtonRelease: PanelMouseUp(); return true;
        default: break;
        }
    } else if ((watched == labVal_ || watched == labCount_) && event->type() == QEvent::MouseButtonRelease) {
        LabValClick();
        return true;
    } else if (watched == client_ && event->type() == QEvent::Resize && !closing_) {
        LayoutPanels();
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

// Entry points

TFormHisto* ShowHistogramView(TVelmoDocument* document) {
    if (!document) return nullptr;
    // A document has one histogram at a time: an open one is activated instead of making a second.
    // The cast gives null if the registered view is of another class.
    if (THistogramView* open = document->HistogramView()) {
        document->ActivateView(*open);
        return dynamic_cast<TFormHisto*>(open);
    }
    auto* histo = new TFormHisto;
    PlaceToolWindow(*histo, document->ImageView());
    histo->SetStartSize();
    histo->SetDocument(document);
    document->SetHistogramView(histo);
    const std::string caption = TranslateString("Histogram") + document->NumberedName();
    histo->setWindowTitle(QString::fromStdString(caption));
    histo->setToolTip(QString::fromStdString(caption));
    histo->FormShow();
    histo->show();
    // Lets the pending show and resize events through first, so the count that follows uses the
    // final panel width.
    QCoreApplication::processEvents();
    histo->RefreshHistogram();
    return histo;
}

TFormHisto* ShowHistogramStretch(TVelmoDocument* document) {
    if (!document) return nullptr;
    // There is one stretch dialog in the whole program. The old one closes before the new one is
    // entered, and its later destruction leaves the new entries alone.
    if (stretchDialog) stretchDialog->close();
    auto* dialog = new TFormHisto(nullptr, true);
    stretchDialog = dialog;
    DocumentServices().BoundDialog(TBoundDialog::HistogramStretch) = dialog;
    dialog->SetDocument(document);
    dialog->setWindowTitle(QString::fromStdString(TranslateString("Histogram stretch")));
    // 263 + 72 - 44 gives 291: the dialog grows by the second button row, and the histogram keeps
    // the height it has in the ordinary window.
    dialog->SetClientSize(420, 263 + kStretchBottomHeight - kBottomHeight);
    dialog->SetStretchMode(true);
    dialog->FormShow();
    QCoreApplication::processEvents();
    dialog->RefreshHistogram();
    dialog->show();
    return dialog;
}

TFormHisto* HistogramStretchDialog() { return stretchDialog; }
