/*
 * Shows a document's rendered bitmap in an image panel that fills a frameless black dialog.
 * ShowFullScreen sets the document before exec(); the first show event then sizes the panel and
 * sets ready_, and until then painting is skipped. A mouse press on the picture creates a gesture
 * object that lives until a button is released. Keys and wheel both end in FormKeyDown, the wheel
 * as Page Up or Page Down. Zoom() stores the level outside the dialog, where the next view finds
 * it.
 */
#include "views/FormFullScreen.h"

#include "core/LibBitmap.h"
#include "views/ImaPanel.h"
#include "views/MainChildRules.h"
#include "views/MouseTools.h"
#include "views/VelmoDocument.h"
#include "views/controls/FCLang.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Escape and Space close the view; every other key is read as the image window reads it.
enum : int { kKeyEscape = 27, kKeySpace = 32 };

// Outlives the dialogs. 0 stands for 100 %, and the popup menu offers -2 (33 %) to 7 (1600 %).
int fullScreenZoom = 0;

int VirtualKey(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Escape) return kKeyEscape;
    if (event.key() == Qt::Key_Space) return kKeySpace;
    return KeyCodeOf(event.key(), (event.modifiers() & Qt::KeypadModifier) != 0);
}

} // namespace

int FullScreenZoom() { return fullScreenZoom; }
void SetFullScreenZoom(int level) { fullScreenZoom = level; }

// The limits are tested on the old level, so the keys reach 5 and -2 but not beyond. A level of 7
// chosen from the menu stays at 7 on plus and goes to 6 on minus.
int FullScreenZoomAfterKey(int level, int key) {
    if (key == kKeyAdd && level <= 4) return level + 1;
    if (key == kKeySubtract && level >= -1) return level - 1;
    return level;
}

TPanelPoint FullScreenScrollAfterKey(int key, TPanelPoint scroll, int imageWidth, int imageHeight, int boxWidth,
                                     int boxHeight, int scale48) {
    // Box sizes are screen pixels and scale48 is the zoom in 48ths, so box * 48 / scale48 is the
    // visible part in image pixels. A 960-pixel box at scale 96 shows 480 of them, and a
    // 1000-pixel image scrolls up to 520. The lower limit of 1 prevents a division by zero; an
    // image smaller than the box gets a maximum of 0.
    scale48 = std::max(scale48, 1);
    const int maxX = std::max(imageWidth - boxWidth * 48 / scale48, 0);
    const int maxY = std::max(imageHeight - boxHeight * 48 / scale48, 0);
    switch (key) {
    case kKeyLeft: scroll.X = std::max(scroll.X - 2, 0); break;
    case kKeyUp: scroll.Y = std::max(scroll.Y - 2, 0); break;
    case kKeyRight: scroll.X = std::max(std::min(scroll.X + 2, maxX), 0); break;
    case kKeyDown: scroll.Y = std::max(std::min(scroll.Y + 2, maxY), 0); break;
    default: break;
    }
    return scroll;
}

TFormFullScreen::TFormFullScreen(QWidget* parent)
    : QDialog(parent), imPanel_(new TImaPanel(this)), popupMenu_(new QMenu(this)) {
    setObjectName("FormFullScreen");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowState(Qt::WindowFullScreen);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    setPalette(colours);
    setAutoFillBackground(true);

    imPanel_->setObjectName("ImPanel");
    imPanel_->SetBevelOuter(false);
    imPanel_->SetColor(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(imPanel_);

    popupMenu_->setObjectName("PopupMenu");
    QAction* closeItem = popupMenu_->addAction("Close");
    closeItem->setObjectName("Close1");
    connect(closeItem, &QAction::triggered, this, &QDialog::close);
    popupMenu_->addSeparator();
    const struct {
        const char* name;
        const char* text;
        int level;
    } zooms[] = {{"N331", "&33 %", -2},      {"N501", "&50 %", -1},     {"N1001", "&100 %", 0},
                 {"N2001", "&200 %", 1},     {"N3001", "&300 %", 2},    {"N4001", "&400 %", 3},
                 {"N6001", "&600 %", 4},     {"N8001", "&800 %", 5},    {"N12001", "1&200 %", 6},
                 {"N16001", "1&600 %", 7}};
    // The level is captured by value because the zooms array is gone when the constructor returns.
    for (const auto& z : zooms) {
        QAction* item = popupMenu_->addAction(z.text);
        item->setObjectName(z.name);
        item->setData(z.level);
        connect(item, &QAction::triggered, this, [this, level = z.level] { ZoomItemClick(level); });
    }
    (new TFCLang(this))->Translate();

    // May be called before the panel knows its image size, hence the test of ready_. The last
    // argument of the blit is true for the reduced levels, 50 % and 33 %.
    imPanel_->OnPBoxPaint = [this](QPainter& painter) {
        if (!ready_ || !document_) return;
        if (const TBitmap* view = document_->ViewBitmap())
            imPanel_->BlitBitmap(painter, *view, 0, 0, imPanel_->GetZoom() < 0);
    };
    imPanel_->OnClick = [this] { close(); };
    imPanel_->OnPBoxMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
        MouseDown(button, modifiers, x, y);
    };
    imPanel_->OnPBoxMouseMove = [this](Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y) {
        if (gesture_) gesture_->MouseMove(x, y, ShiftStateOf(modifiers, buttons));
    };
    imPanel_->OnPBoxMouseUp = [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
        MouseUp(button, modifiers, x, y);
    };
}

// Has to stay out of the header: TDragger is only declared there, and deleting gesture_ needs the
// complete type.
TFormFullScreen::~TFormFullScreen() = default;

void TFormFullScreen::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The panel is sized once. A later show event of the same dialog keeps the zoom and scroll
    // position reached so far.
    if (ready_ || !document_) return;
    imPanel_->SetImageSize(document_->Width(), document_->Height(), fullScreenZoom);
    imPanel_->UpdateLayout();
    ready_ = true;
    imPanel_->PaintBox()->update();
}

void TFormFullScreen::Zoom(int level) {
    fullScreenZoom = level;
    imPanel_->SetZoom(level);
    imPanel_->PaintBox()->update();
}

void TFormFullScreen::ZoomItemClick(int level) { Zoom(level); }

void TFormFullScreen::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
    // A second button pressed during a gesture is ignored; the gesture goes on with the button
    // that began it.
    if (gesture_) return;
    if (button == Qt::LeftButton || button == Qt::RightButton)
        gesture_ = CreateDragger(dkPan);
    else if (button == Qt::MiddleButton)
        gesture_ = CreateDragger(dkZoom);
    if (!gesture_) return;
    gestureIsPan_ = button != Qt::MiddleButton;
    const uint32_t shift = ShiftStateOf(modifiers, button);
    gesture_->Start(imPanel_, nullptr, shift, x, y);
    gesture_->MouseDown(x, y, shift);
}

void TFormFullScreen::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
    if (!gesture_) return;
    gesture_->MouseUp(x, y, button, ShiftStateOf(modifiers, Qt::NoButton));
    // The click state must be read before the gesture is destroyed, and the menu opens after that,
    // with no gesture pending. A right button that dragged the picture is no click and opens no
    // menu.
    const bool menu = gestureIsPan_ && button == Qt::RightButton && gesture_->IsClick();
    gesture_.reset();
    if (menu) popupMenu_->popup(QCursor::pos());
}

// Cases that break out of the switch repaint the picture at the end. Those that return have
// changed nothing in it, such as a zoom key at its limit.
void TFormFullScreen::FormKeyDown(int key, uint32_t shift) {
    if (!document_) return;
    switch (key) {
    case kKeyPageUp:
    case kKeyPageDown:
        document_->StepVisualization(key, shift);
        break;
    case kKeyLeft:
    case kKeyUp:
    case kKeyRight:
    case kKeyDown: {
        const TPanelRect& box = imPanel_->Geometry().PaintBox();
        const TPanelPoint to =
            FullScreenScrollAfterKey(key, {imPanel_->ScrollX(), imPanel_->ScrollY()}, document_->Width(),
                                     document_->Height(), box.Width(), box.Height(), imPanel_->ZoomScale48());
        imPanel_->ScrollTo(to.X, to.Y, false, true);
        break;
    }
    case kKeyMenu:
        popupMenu_->popup(mapToGlobal(QPoint(200, 50)));
        return;
    case kKeyAdd:
    case kKeySubtract: {
        const int level = FullScreenZoomAfterKey(fullScreenZoom, key);
        if (level == fullScreenZoom) return;
        Zoom(level);
        break;
    }
    default:
        return;
    }
    imPanel_->PaintBox()->update();
}

void TFormFullScreen::keyPressEvent(QKeyEvent* event) {
    const int key = VirtualKey(*event);
    // The base class handler is not called for other keys either, so QDialog's default handling of
    // Enter does not apply.
    if (key == kKeyEscape) return; // closes on release, not through the dialog's own Escape
    FormKeyDown(key, ShiftStateOf(event->modifiers(), QApplication::mouseButtons()));
}

void TFormFullScreen::keyReleaseEvent(QKeyEvent* event) {
    const int key = VirtualKey(*event);
    // A held key can deliver repeated release events; skipping them closes the view only when the
    // key is really let go.
    if (!event->isAutoRepeat() && (key == kKeyEscape || key == kKeySpace)) close();
}

void TFormFullScreen::wheelEvent(QWheelEvent* event) {
    uint32_t shift = ShiftStateOf(event->modifiers(), event->buttons());
    // Turning the wheel with the middle button held counts as turning it with Shift. A purely
    // horizontal turn has a vertical delta of 0 and steps nothing.
    if (event->buttons() & Qt::MiddleButton) shift |= ssShift;
    const int delta = event->angleDelta().y();
    if (delta != 0) FormKeyDown(delta < 0 ? kKeyPageDown : kKeyPageUp, shift);
    event->accept();
}

void ShowFullScreen(TVelmoDocument& document) {
    TFormFullScreen form(QApplication::activeWindow());
    // The document must be set before exec(), since the show event sizes the panel only when there
    // is one.
    form.SetDocument(&document);
    form.exec();
}
