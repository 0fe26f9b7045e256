#include "dialogs/calibration/fBlink.h"

#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "engine/ImageShift.h"
#include "views/MainChildRules.h"
#include "views/VelmoDocument.h"
#include "views/controls/FCLang.h"
#include "views/controls/HelpKey.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {
TBlinkMemory twoImageMemory;
TBlinkMemory threeImageMemory;

QPushButton* NewBlinkButton(QWidget* parent, const char* name, const char* text, bool toggle = false) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCheckable(toggle);
    // Keys belong to the blink, not to the focused button.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

bool IsPageKey(int qtKey) { return qtKey == Qt::Key_PageUp || qtKey == Qt::Key_PageDown; }
bool IsArrowKey(int qtKey) {
    return qtKey == Qt::Key_Left || qtKey == Qt::Key_Right || qtKey == Qt::Key_Up || qtKey == Qt::Key_Down;
}
} // namespace

// ---- shared ----

TBlinkForm::TBlinkForm(QWidget* parent, TBlinkMemory& memory)
    : QDialog(parent), memory_(memory), timer_(new QTimer(this)), speed_(new QSlider(Qt::Horizontal, this)),
      butAlign_(NewBlinkButton(this, "ButAlign", "Auto alignment", true)), butLumP_(NewBlinkButton(this, "ButLumP", "+")),
      butLumM_(NewBlinkButton(this, "ButLumM", "-")), butPal_(NewBlinkButton(this, "ButPal", "Negative")),
      row_(new QHBoxLayout) {
    timer_->setInterval(300);
    connect(timer_, &QTimer::timeout, this, &TBlinkForm::TimerTick);
    speed_->setObjectName("TBFreq");
    speed_->setRange(0, 20);
    speed_->setValue(10);
    speed_->setFocusPolicy(Qt::NoFocus);
    connect(speed_, &QSlider::valueChanged, this, [this](int value) { timer_->setInterval(BlinkInterval(value)); });
    connect(butAlign_, &QPushButton::toggled, this, &TBlinkForm::ButAlignToggled);
    connect(butLumP_, &QPushButton::clicked, this, [this] { StepBrightness(kKeyPageDown, 0); });
    connect(butLumM_, &QPushButton::clicked, this, [this] { StepBrightness(kKeyPageUp, 0); });
    connect(butPal_, &QPushButton::clicked, this, &TBlinkForm::ButPalClick);
    QPushButton* help = NewBlinkButton(this, "ButHelp", "Help");
    connect(help, &QPushButton::clicked, this, [] {
        ShowHelpContext(326);
    });
    SetHelpContext(*this, 326);
    auto* brightness = new QLabel("Brightness", this);
    row_->addWidget(butAlign_);
    row_->addWidget(brightness);
    row_->addWidget(butLumM_);
    row_->addWidget(butLumP_);
    row_->addWidget(butPal_);
    row_->addWidget(help);
    auto* all = new QVBoxLayout(this);
    all->addWidget(speed_);
    all->addLayout(row_);
}

void TBlinkForm::StartAutoAlign() { butAlign_->setChecked(true); }

void TBlinkForm::ButAlignToggled(bool down) {
    if (!down) {
        ClearShifts();
        return;
    }
    if (Align()) return;
    ShowCaption(TranslateString("No match"));
    {
        const QSignalBlocker quiet(butAlign_);
        butAlign_->setChecked(false);
    }
    // The message stays a moment before the next tick replaces it.
    const bool running = timer_->isActive();
    timer_->stop();
    QEventLoop wait;
    QTimer::singleShot(500, &wait, &QEventLoop::quit);
    wait.exec();
    if (running && isVisible()) timer_->start();
}

void TBlinkForm::ButPalClick() {
    const std::vector<TVelmoDocument*> documents = Documents();
    if (documents.empty()) return;
    const int kind = documents[0]->PaletteKind() == 0 ? 1 : 0;
    for (TVelmoDocument* document : documents) document->SetPalette(kind, 0);
    memory_.Negative = kind == 1;
}

void TBlinkForm::TimerTick() {
    if (!Documents().empty()) Tick();
}

void TBlinkForm::ShowCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

void TBlinkForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!memory_.HasPosition()) {
        if (QWidget* main = parentWidget()) {
            const QRect frame = main->frameGeometry();
            move(frame.left() + (frame.width() - width()) / 2, frame.top() + 220);
        }
    } else {
        move(memory_.Left, memory_.Top);
        speed_->setValue(memory_.Speed);
        timer_->setInterval(BlinkInterval(memory_.Speed));
        if (memory_.Negative)
            for (TVelmoDocument* document : Documents())
                if (document->PaletteKind() != 1) document->SetPalette(1, 0);
    }
    qApp->installEventFilter(this);
    timer_->start();
}

void TBlinkForm::hideEvent(QHideEvent* event) {
    timer_->stop();
    qApp->removeEventFilter(this);
    memory_.Left = std::max(0, x());
    memory_.Top = std::max(0, y());
    memory_.Speed = speed_->value();
    QDialog::hideEvent(event);
}

// The window previews every key typed in it, before its buttons or QDialog's Escape see it.
bool TBlinkForm::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::KeyPress;
    if (!press && event->type() != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || (widget != this && !isAncestorOf(widget))) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    return press ? KeyDown(key->key(), ShiftStateOf(key->modifiers())) : KeyUp(key->key());
}

void TBlinkForm::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta != 0) StepBrightness(delta > 0 ? kKeyPageUp : kKeyPageDown, ShiftStateOf(event->modifiers()));
    event->accept();
}

// ---- two images ----

TFormBlink::TFormBlink(QWidget* parent)
    : TBlinkForm(parent, twoImageMemory), butKeep_(NewBlinkButton(this, "ButKeep", "Keep changes", true)) {
    setObjectName("FormBlink");
    setWindowTitle("Blink");
    const char* names[4] = {"ButLeft", "ButRight", "ButUp", "ButDown"};
    const char* texts[4] = {"<", ">", "^", "v"};
    const int keys[4] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
    for (int i = 0; i < 4; ++i) {
        arrows_[i] = NewBlinkButton(this, names[i], texts[i]);
        ButtonRow()->insertWidget(i, arrows_[i]);
        connect(arrows_[i], &QPushButton::clicked, this, [this, key = keys[i]] { KeyDown(key, 0); });
    }
    ButtonRow()->insertWidget(0, butKeep_);
    TFCLang(this).Translate();
    setWindowTitle(windowTitle() + " ");
}

void TFormBlink::Execute(TVelmoDocument& document, TVelmoDocument& second, int dx, int dy, bool automatic) {
    SetDocuments(document, second, dx, dy);
    if (automatic) StartAutoAlign();
    exec();
}

bool TFormBlink::KeepChanges() const { return butKeep_->isChecked(); }

void TFormBlink::ChosenShift(int& dx, int& dy) const {
    dx = dx_;
    dy = dy_;
}

void TFormBlink::SetDocuments(TVelmoDocument& document, TVelmoDocument& second, int dx, int dy) {
    a_ = &document;
    b_ = &second;
    dx_ = dx;
    dy_ = dy;
    closeRequested_ = false;
}

std::vector<TVelmoDocument*> TFormBlink::Documents() const {
    if (a_ == nullptr) return {};
    return {a_, b_};
}

void TFormBlink::Tick() {
    phase_ = !phase_;
    if (phase_) {
        const TBlinkOffset offset = BlinkOffset(a_->GetZoom48th(), dx_, dy_);
        a_->DrawOtherView(*b_, offset.X, offset.Y);
    } else {
        a_->DrawOtherView(*a_, 0, 0);
    }
    std::string shift = BlinkShiftCaption(dx_, dy_);
    if (!shift.empty() && byCentreOfLight_) shift += " (" + TranslateString("centre of light") + ")";
    ShowCaption(shift.empty() ? TranslateString("Blink") : shift);
    if (closeRequested_) reject();
}

bool TFormBlink::Align() {
    double dx = 0, dy = 0;
    TImageShiftSource source = TImageShiftSource::None;
    const bool found = FindImageShift(b_->Image(), a_->Image(), dx, dy, &source);
    dx_ = RoundedShift(dx);
    dy_ = RoundedShift(dy);
    byCentreOfLight_ = source == TImageShiftSource::CentreOfLight;
    return found;
}

void TFormBlink::ClearShifts() {
    dx_ = dy_ = 0;
    byCentreOfLight_ = false;
}

bool TFormBlink::KeyDown(int qtKey, uint32_t shift) {
    if (a_ == nullptr) return false;
    const int key = KeyCodeOf(qtKey, false);
    if (shift & ssShift) {
        if (key == 0) return false;
        a_->SendKey(key, shift);
        return true;
    }
    if (qtKey == Qt::Key_Escape) {
        closeRequested_ = true;
        return true;
    }
    if (IsPageKey(qtKey)) {
        StepBrightness(key, shift);
        return true;
    }
    return IsArrowKey(qtKey) && StepBlinkShift(key, dx_, dy_);
}

bool TFormBlink::KeyUp(int) { return false; }

void TFormBlink::StepBrightness(int key, uint32_t shift) {
    if (a_ == nullptr) return;
    a_->StepVisualization(key, shift);
    b_->StepVisualization(key, shift);
}

// ---- three images ----

TForm3Blink::TForm3Blink(QWidget* parent) : TBlinkForm(parent, threeImageMemory) {
    setObjectName("Form3Blink");
    setWindowTitle("Blink");
    TFCLang(this).Translate();
}

void TForm3Blink::SetDocuments(TVelmoDocument& first, TVelmoDocument& second, TVelmoDocument& third) {
    documents_ = {&first, &second, &third};
}

std::vector<TVelmoDocument*> TForm3Blink::Documents() const {
    if (documents_[0] == nullptr) return {};
    return {documents_.begin(), documents_.end()};
}

void TForm3Blink::Tick() {
    frame_ = (frame_ + 1) % 3;
    const TBlinkOffset offset = BlinkOffset(documents_[0]->GetZoom48th(), dx_[frame_], dy_[frame_]);
    documents_[0]->DrawOtherView(*documents_[frame_], offset.X, offset.Y);
    ShowCaption(TranslateString("Blink") + " (3)");
}

bool TForm3Blink::Align() {
    bool any = false;
    for (int i = 1; i < 3; ++i) {
        double dx = 0, dy = 0;
        any |= FindImageShift(documents_[i]->Image(), documents_[0]->Image(), dx, dy);
        dx_[i] = RoundedShift(dx);
        dy_[i] = RoundedShift(dy);
    }
    return any;
}

void TForm3Blink::ClearShifts() {
    dx_.fill(0);
    dy_.fill(0);
}

bool TForm3Blink::KeyDown(int qtKey, uint32_t shift) {
    // Escape closes on its release.
    if (qtKey == Qt::Key_Escape) return true;
    if (documents_[0] == nullptr || !(IsPageKey(qtKey) || IsArrowKey(qtKey))) return false;
    const int key = KeyCodeOf(qtKey, false);
    for (TVelmoDocument* document : documents_) document->SendKey(key, shift);
    return true;
}

bool TForm3Blink::KeyUp(int qtKey) {
    if (qtKey == Qt::Key_Escape) {
        reject();
        return true;
    }
    return IsPageKey(qtKey) || IsArrowKey(qtKey);
}

void TForm3Blink::StepBrightness(int key, uint32_t shift) {
    for (TVelmoDocument* document : documents_)
        if (document) document->SendKey(key, shift);
}

void ShowBlink3(TVelmoDocument& first, TVelmoDocument& second, TVelmoDocument& third) {
    TForm3Blink form(QApplication::activeWindow());
    form.SetDocuments(first, second, third);
    form.exec();
    first.UpdateAllViews();
}

void InstallBlinkWindows() {
    TDialogServices& services = DialogServices();
    services.Blink = [] { return std::make_unique<TFormBlink>(QApplication::activeWindow()); };
    services.ShowBlink3 = ShowBlink3;
}
