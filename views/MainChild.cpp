/*
 * Runs the window of one document: the image panel, the status line below it, the popup menu and
 * the timers. Mouse events of the panel pass a check for activating clicks before they reach the
 * tool handlers. A changed image goes through RedrawFromImage, which renews the full-size bitmap
 * where one is needed and then only requests a repaint; the picture appears when the panel calls
 * PaintView. The window owns its document and deletes it on destruction, unless Release has
 * detached it first.
 */
#include "views/MainChild.h"

#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "views/AnnotationRender.h"
#include "views/ImaPanel.h"
#include "views/MainChildMenu.h"
#include "views/MainChildRules.h"
#include "views/MainChildStatus.h"
#include "views/MaskOutline.h"
#include "views/MouseTools.h"
#include "views/SubWindows.h"
#include "views/VelmoDocument.h"
#include "views/controls/ControlPaint.h"
#include "views/controls/FCLang.h"
#include "views/controls/HelpKey.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace {
// A cross of 31 pixels, black with a white rim, and the glyph of a tool at its lower right.
QCursor DrawnCursor(int index) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // The arms stop short of the centre, so the pixel under the hot spot at (15, 15) stays
    // visible.
    const auto cross = [&](const QColor& colour, int width) {
        p.setPen(QPen(colour, width));
        p.drawLine(15, 2, 15, 12);
        p.drawLine(15, 18, 15, 28);
        p.drawLine(2, 15, 12, 15);
        p.drawLine(18, 15, 28, 15);
    };
    cross(Qt::white, 3);
    cross(Qt::black, 1);
    p.setPen(Qt::black);
    const QRect glyph(20, 20, 10, 8);
    // Index 5 has no case and keeps the bare cross. Index 6 puts its square around the hot spot
    // instead of at the lower right.
    switch (index) {
    case 6: p.drawRect(11, 11, 8, 8); break;
    case 7: p.drawRect(glyph); break;
    case 8: p.drawEllipse(glyph); break;
    case 9: p.fillRect(glyph, Qt::black); break;
    case 10:
        p.drawLine(20, 24, 30, 24);
        p.drawLine(25, 19, 25, 29);
        break;
    case 11: p.drawPolyline(QPolygon({QPoint(20, 28), QPoint(23, 20), QPoint(27, 26), QPoint(30, 19)})); break;
    default: break;
    }
    return QCursor(pixmap, 15, 15);
}
} // namespace

const QCursor& ImageCursor(int index) {
    // Built at the first call, because pixmaps need a running GUI application and could not be
    // made during static initialisation.
    static const std::array<QCursor, 7> cursors = [] {
        std::array<QCursor, 7> made;
        for (int i = 0; i < 7; ++i) made[static_cast<size_t>(i)] = DrawnCursor(i + 5);
        return made;
    }();
    // An index out of range gets the nearest cursor: 3 gives that of 5, and 20 that of 11.
    return cursors[static_cast<size_t>(std::clamp(index, 5, 11) - 5)];
}

TMainChild::TMainChild(QWidget* parent)
    : QMdiSubWindow(parent), bmpImage_(64, 4, TPixelFormat::pf32bit), bmpIcon_(16, 16, TPixelFormat::pf32bit),
      client_(new QWidget(this)), imPanel_(new TImaPanel(client_)), botPanel_(new QFrame(client_)),
      labStat_(new QLabel(botPanel_)), popupChild_(new TMainChildMenu(this)), timerScroll_(new QTimer(this)), timerMask_(new QTimer(this)) {
    setObjectName("MainChild");
    SetHelpContext(*this, 2042);
    // Closing the window therefore also runs the destructor, which deletes the document.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("L_ading ..");
    setMinimumSize(170, 140);

    QPalette colours = client_->palette();
    colours.setColor(QPalette::Window, BgrToQColor(GetSystemColor(COLOR_BTNFACE)));
    client_->setPalette(colours);
    client_->setAutoFillBackground(true);
    client_->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(client_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    imPanel_->setObjectName("ImPanel");
    layout->addWidget(imPanel_, 1);
    // The constructor's initialiser list creates botPanel_ as a QFrame, which is what makes this
    // cast valid.
    auto* frame = static_cast<QFrame*>(botPanel_);
    frame->setObjectName("BotPanel");
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setFixedHeight(StatusPanelHeight);
    layout->addWidget(botPanel_);
    labStat_->setObjectName("LabStat");
    QFont font(Options().HasCalibri ? "Calibri" : "Tahoma");
    font.setPointSize(8);
    labStat_->setFont(font);
    labStat_->setGeometry(2, 1, 220, 14);
    setWidget(client_);

    imPanel_->PaintBox()->setCursor(ImageCursor(5));
    imPanel_->OnPBoxPaint = [this](QPainter& painter) { PaintView(painter); };
    // The click that brings a window in front of the others only activates it: it marks no point or
    // star. The press itself gives the window the focus, which activates it before the press arrives.
    connect(this, &QMdiSubWindow::aboutToActivate, this, [this] {
        // The zero timer fires once control is back in the event loop. The flag thus covers the
        // press that caused the activation but not a later click.
        activatedNow_ = true;
        QTimer::singleShot(0, this, [this] { activatedNow_ = false; });
    });
    imPanel_->OnPBoxMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        // Only windows inside an MDI area swallow the click; in a free-standing window the first
        // press goes straight to the tool.
        if (mdiArea() != nullptr && (activatedNow_ || !IsActiveSubWindow(*this))) {
            activationClick_ = true;
            BringSubWindowToFront(*this);
            return;
        }
        PBoxMouseDown(b, ShiftStateOf(m, b), x, y);
    };
    imPanel_->OnPBoxMouseMove = [this](Qt::MouseButtons b, Qt::KeyboardModifiers m, int x, int y) {
        // The rest of an activating click is dropped too, so that no tool sees a drag without its
        // press. Moves with no button down still pass.
        if (activationClick_ && b != Qt::NoButton) return;
        PBoxMouseMove(ShiftStateOf(m, b), x, y);
    };
    imPanel_->OnPBoxMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        // Reads and clears the flag in one step: the release ends the activating click and the
        // next press counts again.
        if (std::exchange(activationClick_, false)) return;
        PBoxMouseUp(b, ShiftStateOf(m, b), x, y);
    };
    popupChild_->setObjectName("PopupChild");
    // Tracking delivers moves with no button pressed, which eventFilter needs to update the status
    // bar while the mouse merely hovers.
    for (QWidget* w : {static_cast<QWidget*>(imPanel_), botPanel_, static_cast<QWidget*>(labStat_)}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }

    // Only the intervals are set here; the constructor starts neither timer.
    timerScroll_->setInterval(50);
    timerMask_->setInterval(300);
    connect(timerScroll_, &QTimer::timeout, this, [this] { TimerScrollTimer(); });
    connect(timerMask_, &QTimer::timeout, this, [this] { TimerMaskTimer(); });
    connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        // Reacts only to the change from inactive to active, not to other state changes of an
        // active window. Windows without an MDI area are handled in changeEvent.
        if (mdiArea() && !(before & Qt::WindowActive) && (now & Qt::WindowActive)) FormActivate();
    });
    (new TFCLang(this))->Translate();
}

TMainChild::~TMainChild() {
    // Timers and a running drag end first, while the document still exists.
    timerScroll_->stop();
    timerMask_->stop();
    dragger_.reset();
    // Null after Release, or when no document was ever attached; there is nothing further to undo
    // then.
    if (!document_) return;
    if (TMainWindowHooks* main = DocumentServices().MainWindow) main->RemoveWindowMenuItem(*document_);
    // The document may already point to another view, which must not be cleared.
    if (document_->ImageView() == this) document_->SetImageView(nullptr);
    // A tool window still open (the main window deletes its children in any order) lets go of the
    // document now, not when it is deleted later.
    document_->CloseToolWindows();
    delete document_;
}

bool TMainChild::IsActiveWindow() const { return IsActiveSubWindow(*this); }

void TMainChild::BringToFront() { BringSubWindowToFront(*this); }

void TMainChild::CloseWindow() { close(); }

void TMainChild::Release() {
    // Clearing the pointer first makes the destructor leave the document alone, so it outlives its
    // window. The caller must not touch the window after this call.
    document_ = nullptr;
    delete this;
}

void TMainChild::ShowCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

void TMainChild::UpdateTitle() {
    if (!document_) return;
    ShowCaption(ZoomCaption(document_->NumberedName(), GetZoom()));
    if (TMainWindowHooks* main = DocumentServices().MainWindow) main->UpdateWindowMenuItem(*document_);
    PrintStats();
}

void TMainChild::UpdateTitleAsSelected() {
    if (!document_) return;
    // Unlike UpdateTitle, this shows no zoom and leaves the window menu item as it is. The next
    // UpdateTitle puts the usual caption back.
    ShowCaption("<< " + TranslateString("Selected") + " >>  " + document_->NumberedName());
    PrintStats();
}

void TMainChild::PrintStats() {
    if (!document_) return;
    labStat_->setText(QString::fromStdString(document_->Image().GetInfoText()));
    // Paints at once instead of waiting for the event loop, so the text also changes in the middle
    // of a long operation.
    if (labStat_->isVisible()) labStat_->repaint();
}

bool TMainChild::IsMaximised() const { return isMaximized(); }

void TMainChild::ShowWindow() {
    // Next to a maximised window a new one still starts in its normal size.
    const QMdiArea* area = mdiArea();
    const QMdiSubWindow* active = area ? area->activeSubWindow() : nullptr;
    if (active && active != this && active->isMaximized()) setWindowState(windowState() & ~Qt::WindowMaximized);
    show();
}

void TMainChild::SetWindowState(int state) {
    // Both size flags are removed before one is set, while others, such as the active flag, are
    // kept. An unknown state ends up as normal.
    const Qt::WindowStates kept = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    switch (state) {
    case wsMinimized: setWindowState(kept | Qt::WindowMinimized); break;
    case wsMaximized: setWindowState(kept | Qt::WindowMaximized); break;
    default: setWindowState(kept); break;
    }
}

int TMainChild::GetWindowState() const {
    // Qt can report a window as minimised and maximised together; testing this first makes
    // minimised win.
    if (isMinimized()) return wsMinimized;
    if (isMaximized()) return wsMaximized;
    return wsNormal;
}

// True when annotations or mask shading must be drawn into the pixels, which takes a full-size
// bitmap. It uses document_ unchecked, so callers make sure there is one.
bool TMainChild::NeedsFullRaster() const {
    const TOptionsRunState& run = Options().Run;
    return (run.ShowAnnotations && !document_->Annotations().IsEmpty()) ||
           (run.MaskShading != 0 && document_->Image().GetMask().IsAllocated());
}

bool TMainChild::RenderFullRaster() {
    const TQImage& image = document_->Image();
    if (!bmpImage_.SetSize(image.GetWidth(), image.GetHeight(), TPixelFormat::pf32bit)) {
        // The bitmap no longer holds a valid picture, so the flag is dropped and the next
        // ViewBitmap tries again.
        fullRaster_ = false;
        return false;
    }
    fullRaster_ = true;
    image.RenderToBitmap(bmpImage_);
    const TOptionsRunState& run = Options().Run;
    if (run.ShowAnnotations && !document_->Annotations().IsEmpty())
        RenderAnnotations(document_->Annotations(), bmpImage_, &image.Header());
    const TQMask& mask = image.GetMask();
    // Comes last, so the shading also lies over the annotations. Shading 0 draws nothing, and 2
    // selects the other variant of DrawShade.
    if (mask.IsAllocated() && run.MaskShading != 0) mask.DrawShade(bmpImage_, run.MaskShading == 2);
    return true;
}

TBitmap* TMainChild::ViewBitmap() {
    if (!document_) return &bmpImage_;
    const TQImage& image = document_->Image();
    // The size test notices an image that was resized without a redraw. Pixels changed at the same
    // size are not noticed here; they need RedrawFromImage. The result is null if the bitmap
    // cannot be allocated.
    const bool current = fullRaster_ && bmpImage_.Width() == image.GetWidth() && bmpImage_.Height() == image.GetHeight();
    if (!current && !RenderFullRaster()) return nullptr;
    return &bmpImage_;
}

void TMainChild::RedrawFromImage() {
    if (!document_) return;
    // The image object stays the same when its pixels are edited in place, so a new stamp is what
    // tells an older rendering apart.
    ++renderStamp_;
    // A bitmap that exists is refreshed even with no overlay switched on, because ViewBitmap would
    // otherwise hand out the old pixels as current. After a failure the message appears and the
    // view is still repainted.
    if ((fullRaster_ || NeedsFullRaster()) && !RenderFullRaster()) ShowOutOfMemoryMessage();
    DrawView();
    PrintStats();
    document_->Image().RenderIcon(bmpIcon_);
}

// Only queues a paint event; several requests before the event loop runs are merged into one
// repaint.
void TMainChild::DrawView() { imPanel_->PaintBox()->update(); }

void TMainChild::DrawBmp(const TBitmap& bitmap, int dx, int dy) {
    // Only recorded here, since drawing is possible only inside a paint event.
    foreignView_ = TForeignView{bitmap, dx, dy};
    DrawView();
}

void TMainChild::FlashCross(int x, int y) {
    flash_ = TPointI{x, y};
    DrawView();
}

void TMainChild::SetZoom(int level) {
    // Clamping before the comparison makes a step past the limit a no-op: at level 7 a request for
    // 8 becomes 7 and returns.
    level = std::clamp(level, MinZoomLevel, MaxZoomLevel);
    if (level == GetZoom()) return;
    imPanel_->SetZoom(level);
    if (isVisible() && document_) ShowCaption(ZoomCaption(document_->NumberedName(), level));
}

int TMainChild::GetZoom() const { return imPanel_->GetZoom(); }

int TMainChild::GetZoom48th() const { return imPanel_->ZoomScale48(); }

void TMainChild::PointOfCenter(int& x, int& y) const {
    const TPanelPoint centre = imPanel_->CenterInImage();
    x = centre.X;
    y = centre.Y;
}

void TMainChild::DrawBrushMarker(int x, int y) {
    if (!brushMarker_.Active) return;
    const TOptionsRunState& run = Options().Run;
    // Replaces the whole marker group, so the marker at the previous position disappears without
    // being erased separately. Without BrushSquare the shape is the ellipse.
    imPanel_->SetXorShapes(TXorGroup::BrushMarker, {BrushFrameShape(x, y, !run.BrushSquare, run.BrushSize)});
    brushMarker_.LastX = x;
    brushMarker_.LastY = y;
    brushMarker_.LastValid = true;
}

void TMainChild::BrushMarkerOn() {
    if (brushMarker_.Active) return;
    brushMarker_.Active = true;
    // Nothing is shown yet: until the first DrawBrushMarker there is no valid last position.
    brushMarker_.LastValid = false;
}

void TMainChild::BrushMarkerOff() {
    if (!brushMarker_.Active) return;
    brushMarker_.Active = false;
    brushMarker_.LastValid = false;
    imPanel_->SetXorShapes(TXorGroup::BrushMarker, {});
    DrawView();
}

void TMainChild::changeEvent(QEvent* event) {
    QMdiSubWindow::changeEvent(event);
    // The event also arrives when activation is lost, hence the second test. Inside an MDI area
    // windowStateChanged does this job, and the check on mdiArea keeps FormActivate from running
    // twice.
    if (event->type() == QEvent::ActivationChange && !mdiArea() && isActiveWindow()) FormActivate();
}

void TMainChild::PopupMenuAt(const QPoint& globalPos) {
    if (document_) popupChild_->Popup(*document_, currCoord_, globalPos);
}

bool TMainChild::eventFilter(QObject* watched, QEvent* event) {
    if (watched == botPanel_ && event->type() == QEvent::Resize)
        labStat_->setFixedWidth(StatusLabelWidth(botPanel_->width()));
    // Events over the status text come to its panel as well; they count once.
    bool status = watched == labStat_;
    if (watched == botPanel_) {
        const auto* mouse = dynamic_cast<QMouseEvent*>(event);
        // A mouse event the label ignores travels on to its parent panel and passes this filter
        // again. Positions inside the label are therefore left out here, and events other than
        // mouse events give a null cast and do not count.
        status = mouse && !labStat_->geometry().contains(mouse->position().toPoint());
    }
    if (document_ && status) {
        switch (event->type()) {
        case QEvent::MouseMove:
            WriteStatsInMainPanel(*document_);
            if (TMainWindowHooks* main = DocumentServices().MainWindow) main->UpdatePasteItems();
            break;
        case QEvent::MouseButtonRelease:
            // A click is taken on release, and only with the left button.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) AutoAuto1Click(*document_);
            break;
        case QEvent::MouseButtonDblClick:
            if (watched == labStat_) LabStatDblClick(*document_);
            break;
        default: break;
        }
    }
    // Well away from the image the status bar tells about the whole window again.
    if (document_ && watched == imPanel_ && event->type() == QEvent::MouseMove) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // The margin of 8 pixels keeps the status text from flipping while the mouse moves along
        // the edge of the picture.
        if (!imPanel_->PaintBox()->geometry().adjusted(-8, -8, 8, 8).contains(at)) WriteStatsInMainPanel(*document_);
    }
    // The events handled above are passed on as well, so the watched widgets still get their
    // normal treatment.
    return QMdiSubWindow::eventFilter(watched, event);
}
