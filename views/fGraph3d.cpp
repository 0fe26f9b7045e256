#include "views/fGraph3d.h"

#include "core/LibLang.h"
#include "core/LibNumeric.h"
#include "core/LibUiHooks.h"
#include "core/uBmpMng.h"
#include "core/uVelmorix.h"
#include "engine/Form3dRender.h"
#include "views/DocumentServices.h"
#include "views/MainChildMenu.h"
#include "views/SubWindows.h"
#include "views/VelmoDocument.h"
#include "views/controls/ControlPaint.h"
#include "views/controls/FCLang.h"
#include "views/controls/HelpKey.h"
#include "views/fGraph3dRules.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

namespace {

constexpr int kPanelHeight = 20;
enum : int { kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40, kKeyApps = 93 };

// Program-wide, not kept between runs.
QSize& RememberedSize() {
    static QSize size(-1, -1);
    return size;
}

uint32_t& Graph3dPlacementSeed() {
    static uint32_t seed = 3;
    return seed;
}

uint32_t ShiftOf(Qt::KeyboardModifiers modifiers) {
    uint32_t shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= ssShift;
    if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
    if (modifiers & Qt::AltModifier) shift |= ssAlt;
    return shift;
}

int VirtualKey(int key) {
    switch (key) {
    case Qt::Key_Left: return kKeyLeft;
    case Qt::Key_Up: return kKeyUp;
    case Qt::Key_Right: return kKeyRight;
    case Qt::Key_Down: return kKeyDown;
    case Qt::Key_PageUp: return kKeyPageUp;
    case Qt::Key_PageDown: return kKeyPageDown;
    case Qt::Key_Menu: return kKeyApps;
    default: return 0;
    }
}

// The save dialog's chosen name, or none.
std::string AskBmpName(const std::string& filter) {
    TFileDialogs* files = DocumentServices().Files;
    std::string name;
    if (files == nullptr || !files->ExecuteSave("", "bmp", "", filter, name)) return {};
    return name;
}

} // namespace

TForm3d::TForm3d(QWidget* parent)
    : QMdiSubWindow(parent), picture_(4, 4, TPixelFormat::pf32bit), theta_(10 * kDegree), client_(new QWidget(this)),
      pbox_(new QWidget(client_)), botPanel_(new QWidget(client_)), lab3d_(new QLabel(botPanel_)),
      pop3d_(new QMenu(this)) {
    setObjectName("Form3d");
    setAttribute(Qt::WA_DeleteOnClose);
    palette_.SetType(6, 0);
    pbox_->setObjectName("PBox");
    pbox_->installEventFilter(this);
    client_->installEventFilter(this);
    client_->setFocusPolicy(Qt::StrongFocus);
    botPanel_->setObjectName("BotPanel");
    lab3d_->setObjectName("Lab3D");
    QFont font = lab3d_->font();
    if (Options().HasCalibri) {
        font.setFamily("Calibri");
        font.setPointSize(std::max(font.pointSize(), 8));
    }
    lab3d_->setFont(font);
    auto* panel = new QHBoxLayout(botPanel_);
    panel->setContentsMargins(4, 0, 4, 0);
    panel->addWidget(lab3d_, 1);
    for (const auto& [arrow, key] : {std::pair{Qt::LeftArrow, kKeyLeft}, std::pair{Qt::RightArrow, kKeyRight}}) {
        auto* button = new QToolButton(botPanel_);
        button->setObjectName(key == kKeyLeft ? "UpDown1Previous" : "UpDown1Next");
        button->setArrowType(arrow);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, pressed = key] { FormKeyDown(pressed, 0); });
        panel->addWidget(button);
    }
    setWidget(client_);

    pop3d_->setObjectName("Pop3d");
    const auto item = [this](QMenu* menu, const char* name, const char* text, auto slot) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
    };
    item(pop3d_, "Angle1", "Angle", [this] { AngleClick(); });
    item(pop3d_, "Step1", "Step", [this] { StepClick(); });
    QMenu* palettes = pop3d_->addMenu("Palette");
    palettes->setObjectName("Palette1");
    item(palettes, "Gray1", "Gray", [this] { PaletteClick(0); });
    item(palettes, "Negative1", "Negative", [this] { PaletteClick(1); });
    palettes->addSeparator();
    item(palettes, "Color1", "Color", [this] { PaletteClick(6); });
    item(palettes, "Rainbow1", "Rainbow", [this] { PaletteClick(3); });
    item(palettes, "Flame1", "Flame", [this] { PaletteClick(2); });
    item(palettes, "Jazz1", "Jazz", [this] { PaletteClick(4); });
    item(palettes, "OpenPal1", "Open ...", [this] { OpenPaletteClick(); });
    pop3d_->addSeparator();
    item(pop3d_, "SaveToDisk1", "Save to disk", [this] { SaveToDiskClick(); });
    item(pop3d_, "SaveSequence1", "Save sequence", [this] { SaveSequenceClick(); });
    item(pop3d_, "CopyToClipboard1", "Copy to clipboard", [this] { CopyClick(); });
    item(pop3d_, "Print1", "Print", [this] { PrintClick(); });
    pop3d_->addSeparator();
    item(pop3d_, "Help1", "Help", [] { ShowHelpContext(306); });
    SetHelpContext(*this, 306);

    resize(315, 346);
    if (RememberedSize().width() > 200) resize(RememberedSize());
    (new TFCLang(this))->Translate();
}

TForm3d::~TForm3d() {
    RememberedSize() = size();
    if (document_ && document_->View3d() == this) document_->SetView3d(nullptr);
}

bool TForm3d::IsActiveWindow() const { return IsActiveSubWindow(*this); }

void TForm3d::BringToFront() { BringSubWindowToFront(*this); }

void TForm3d::SetCentre(int x, int y) {
    centreX_ = x;
    centreY_ = y;
    Refresh();
}

void TForm3d::Refresh() {
    if (!document_) return;
    Render();
    UpdateStatus();
    pbox_->update();
}

void TForm3d::Render() {
    if (document_) Render3d(document_->Image(), theta_, centreX_, centreY_, palette_, picture_);
}

void TForm3d::UpdateStatus() { lab3d_->setText(QString::fromStdString(Status3dText(theta_, centreX_, centreY_))); }

void TForm3d::FormKeyDown(int key, uint32_t shift) {
    const bool withShift = (shift & ssShift) != 0;
    switch (key) {
    case kKeyApps: pop3d_->popup(pbox_->mapToGlobal(QPoint(200, 50) - pbox_->pos())); return;
    case kKeyPageUp:
    case kKeyPageDown:
        if (document_) document_->StepVisualization(key, shift);
        return;
    case kKeyLeft:
    case kKeyRight: {
        const double step = withShift ? largeStep_ : smallStep_;
        theta_ = TurnedAngle(theta_, key == kKeyLeft ? step : -step);
        break;
    }
    case kKeyUp:
    case kKeyDown:
        MoveAlongView(theta_, key == kKeyUp, withShift, picture_.Width(), picture_.Height(), centreX_, centreY_);
        break;
    default: return;
    }
    Refresh();
}

void TForm3d::PBoxMouseDown(Qt::MouseButton button, int x, int y) {
    if (rotateDrag_ || panDrag_) return;
    startX_ = x;
    startY_ = y;
    if (button == Qt::LeftButton) {
        rotateDrag_ = true;
        savedTheta_ = theta_;
    } else if (button == Qt::RightButton) {
        panDrag_ = true;
        startCentreX_ = centreX_;
        startCentreY_ = centreY_;
        pbox_->grabMouse();
    }
}

void TForm3d::PBoxMouseMove(int x, int y) {
    if (rotateDrag_) {
        theta_ = RotateDragAngle(savedTheta_, startX_, x);
        Refresh();
    } else if (panDrag_) {
        PanDragCentre(theta_, startCentreX_, startCentreY_, startX_, startY_, x, y, centreX_, centreY_);
        Refresh();
    }
}

void TForm3d::PBoxMouseUp(Qt::MouseButton button, int x, int y) {
    if (panDrag_) pbox_->releaseMouse();
    const bool wasPan = panDrag_;
    rotateDrag_ = panDrag_ = false;
    if (wasPan && button == Qt::RightButton && std::abs(x - startX_) <= 3 && std::abs(y - startY_) <= 3)
        pop3d_->popup(pbox_->mapToGlobal(QPoint(x, y)));
}

bool TForm3d::SaveToDisk(const std::string& fileName) {
    if (SaveBitmapAsBmp(picture_, fileName, true)) return true;
    ShowWriteError();
    return false;
}

bool TForm3d::SaveSequence(const std::string& fileName) {
    theta_ = 10 * kDegree;
    Refresh();
    SetHourglassCursor();
    const int frames = SequenceFrameCount(smallStep_);
    bool written = true;
    for (int i = 0; i < frames && written; ++i) {
        written = SaveBitmapAsBmp(picture_, SequenceFrameName(fileName, i), true);
        theta_ = TurnedAngle(theta_, smallStep_);
        Refresh();
    }
    SetDefaultCursor();
    if (!written) ShowWriteError();
    return written;
}

void TForm3d::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    FormResize();
}

void TForm3d::FormResize() {
    if (closing_) return;
    setToolTip(isMinimized() ? windowTitle() : QString());
    const int clientWidth = client_->width(), clientHeight = client_->height();
    int width, height;
    PictureSize(clientWidth, clientHeight, kPanelHeight, width, height);
    botPanel_->setGeometry(0, clientHeight - kPanelHeight, clientWidth, kPanelHeight);
    pbox_->setGeometry((clientWidth - width) / 2, (clientHeight - kPanelHeight - height) / 2, width, height);
    if (picture_.Width() != width || picture_.Height() != height) picture_.SetSize(width, height, TPixelFormat::pf32bit);
    client_->update();
    if (document_) Refresh();
}

void TForm3d::PaintPicture(QPainter& painter) {
    if (picture_.Empty()) return;
    const QImage shown(picture_.Bits(), picture_.Width(), picture_.Height(), static_cast<qsizetype>(picture_.Stride()),
                       QImage::Format_RGB32);
    // Memory row 0 is the bottom row of the picture.
    painter.drawImage(0, 0, shown.mirrored(false, true));
}

void TForm3d::closeEvent(QCloseEvent* event) {
    if (document_ && document_->View3d() == this) document_->SetView3d(nullptr);
    // The document may be gone before the deferred delete.
    document_ = nullptr;
    closing_ = true;
    QMdiSubWindow::closeEvent(event);
}

void TForm3d::keyPressEvent(QKeyEvent* event) {
    const int key = VirtualKey(event->key());
    if (key == 0) {
        QMdiSubWindow::keyPressEvent(event);
        return;
    }
    FormKeyDown(key, ShiftOf(event->modifiers()));
}

bool TForm3d::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Paint) {
        // The frame around the picture: grey left and top, the window colour right and bottom.
        QPainter painter(client_);
        const QRect box = pbox_->geometry().adjusted(-1, -1, 0, 0);
        painter.setPen(QColor(128, 128, 128));
        painter.drawLine(box.topLeft(), box.topRight());
        painter.drawLine(box.topLeft(), box.bottomLeft());
        painter.setPen(BgrToQColor(GetSystemColor(COLOR_WINDOW)));
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomRight());
        return false;
    }
    if (watched != pbox_) return QMdiSubWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(pbox_);
        PaintPicture(painter);
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        PBoxMouseDown(mouse->button(), mouse->position().toPoint().x(), mouse->position().toPoint().y());
        return true;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        PBoxMouseMove(mouse->position().toPoint().x(), mouse->position().toPoint().y());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        PBoxMouseUp(mouse->button(), mouse->position().toPoint().x(), mouse->position().toPoint().y());
        return true;
    }
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (document_) document_->WheelVisualization(wheel->angleDelta().y(), ShiftOf(wheel->modifiers()));
        return true;
    }
    default: return QMdiSubWindow::eventFilter(watched, event);
    }
}

void TForm3d::PaletteClick(int type) {
    palette_.SetType(type, 0);
    Refresh();
}

void TForm3d::AngleClick() {
    TAskDialogs* ask = DocumentServices().Ask;
    TAskField angle{-360, 360, 0, 1, true};
    if (ask == nullptr || !ask->AskNumber(TranslateString("Angle") + " ? ", "\xC2\xB0", angle, false)) return;
    theta_ = angle.Value * kDegree;
    Refresh();
}

void TForm3d::StepClick() {
    TAskDialogs* ask = DocumentServices().Ask;
    TAskField small{0.2, 180, smallStep_, 1, true};
    TAskField large{0.2, 180, largeStep_, 1, true};
    if (ask == nullptr || !ask->AskTwoNumbers(TranslateString("Small and large step ?"), small, large, false)) return;
    smallStep_ = small.Value;
    largeStep_ = large.Value;
}

void TForm3d::OpenPaletteClick() {
    if (OpenPalette(this, palette_)) Refresh();
}

void TForm3d::SaveToDiskClick() {
    // Both saves show their own error box.
    if (const std::string name = AskBmpName("Windows Bitmap  *.bmp|*.bmp"); !name.empty())
        static_cast<void>(SaveToDisk(name));
}

void TForm3d::SaveSequenceClick() {
    if (const std::string name = AskBmpName("Windows Bitmaps (sequence)  *.bmp|*.bmp"); !name.empty())
        static_cast<void>(SaveSequence(name));
}

void TForm3d::CopyClick() { ClipboardSetBitmap(picture_); }

void TForm3d::PrintClick() {
    TPrintService* printing = DocumentServices().Printing;
    if (printing != nullptr && document_) printing->PrintBitmap("3D " + document_->FileName(), picture_);
}

void Show3dView(TVelmoDocument* document) {
    if (document == nullptr) return;
    if (T3dView* view = document->View3d()) {
        document->ActivateView(*view);
        return;
    }
    if (document->GetWindowState() == wsMaximized) Options().Run.NextToolWindowFloats = true;
    auto* imageWindow = dynamic_cast<QMdiSubWindow*>(document->ImageView());
    auto* form = new TForm3d;
    if (Options().Run.NextToolWindowFloats || imageWindow == nullptr || imageWindow->mdiArea() == nullptr) {
        const bool floats = std::exchange(Options().Run.NextToolWindowFloats, false);
        if (imageWindow != nullptr) form->setParent(imageWindow->window(), Qt::Window);
        if (floats) {
            form->setWindowFlag(Qt::WindowStaysOnTopHint);
            const QWidget* main = form->parentWidget();
            const QPoint origin = main != nullptr ? main->pos() : QPoint();
            form->move(origin.x() + LcgRandom(50, Graph3dPlacementSeed()) + 250, origin.y() + LcgRandom(50, Graph3dPlacementSeed()) + 100);
        }
    } else {
        imageWindow->mdiArea()->addSubWindow(form);
    }
    form->SetDocument(document);
    document->SetView3d(form);
    const QString caption = QString::fromStdString("3D " + document->NumberedName());
    form->setWindowTitle(caption);
    form->setToolTip(caption);
    form->show();
    form->SetCentre(document->Width() / 2, document->Height() / 2);
}
