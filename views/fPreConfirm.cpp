#include "views/fPreConfirm.h"

#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "core/uVelmorix.h"
#include "views/ImaPanel.h"
#include "views/MainChildRules.h"
#include "views/MouseTools.h"
#include "views/controls/FCButton.h"
#include "views/controls/FCLang.h"
#include "views/controls/ToolWindows.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QWheelEvent>

namespace {

constexpr int kTopHeight = 96;
constexpr int kButtonTop = 64;
constexpr int kButton = 24;

QString Text(const std::string& text) { return QString::fromStdString(text); }

} // namespace

TFormPreConfirm::TFormPreConfirm(QWidget* mainWindow)
    : QWidget(mainWindow, kToolWindowFlags), TopPanel(new QWidget(this)) {
    setObjectName("FormPreConfirm");
    setFocusPolicy(Qt::StrongFocus);
    const auto label = [this](const char* name, const QString& text, int x, int y, int width) {
        auto* made = new QLabel(text, TopPanel);
        made->setObjectName(name);
        made->setGeometry(x, y, width, 18);
        return made;
    };
    Label1 = label("Label1", "File name", 8, 4, 110);
    Label2 = label("Label2", "Auto alignment", 8, 22, 110);
    Label3 = label("Label3", "Status", 8, 40, 110);
    const auto button = [this](const char* name, const QString& text, const QString& hint, int x, int width) {
        auto* made = new TXMButton(TopPanel);
        made->setObjectName(name);
        made->setText(text);
        made->setToolTip(hint);
        made->setFocusPolicy(Qt::NoFocus);
        made->setGeometry(x, kButtonTop, width, kButton);
        return made;
    };
    ButLeft = button("ButLeft", "<", "", 8, kButton);
    ButRight = button("ButRight", ">", "", 32, kButton);
    ButUp = button("ButUp", "^", "", 56, kButton);
    ButDown = button("ButDown", "v", "", 80, kButton);
    ButC1 = button("ButC1", "+", "", 108, kButton);
    ButC2 = button("ButC2", "-", "", 132, kButton);
    LabMa = label("LabMa", "", 160, kButtonTop + 3, 130);
    ButLum1 = button("ButLum1", "L+", "Lum +", 292, kButton);
    ButLum2 = button("ButLum2", "L-", "Lum -", 316, kButton);
    ButLumAuto = button("ButLumAuto", "A", "Lum auto", 340, kButton);
    ButZoomIn = button("ButZoomIn", "Z+", "", 368, kButton);
    ButZoomOut = button("ButZoomOut", "Z-", "", 392, kButton);
    ButPrev = button("ButPrev", "P", "Preview", 416, kButton);
    ButAccept = button("ButAccept", "OK", "", 448, 56);
    ButSkip = button("ButSkip", "Skip", "", 508, 56);
    ImPanel = new TImaPanel(this);
    ImPanel->setObjectName("ImPanel");
    ImPanel->PaintBox()->setFocusPolicy(Qt::NoFocus);
    ImPanel->PaintBox()->installEventFilter(this);
    TopPanel->setObjectName("TopPanel");
    TopPanel->setGeometry(0, 0, 572, kTopHeight);
    (new TFCLang(this))->Translate();
    // The three captions end in ":" and their values stand 20 pixels right of the longest.
    for (QLabel* caption : {Label1, Label2, Label3}) {
        caption->setText(caption->text() + ":");
        caption->adjustSize();
    }
    const int valueX = Label2->x() + std::max({Label1->width(), Label2->width(), Label3->width()}) + 20;
    LabFileName = label("LabFileName", "", valueX, 4, 572 - valueX);
    LabDxDy = label("LabDxDy", "-", valueX, 22, 572 - valueX);
    LabOpt = label("LabOpt", "", valueX, 40, 572 - valueX);

    connect(ButAccept, &QPushButton::clicked, this, [this] { Accept(); });
    connect(ButSkip, &QPushButton::clicked, this, [this] { SetAnswer(raSkip); });
    connect(ButLeft, &QPushButton::clicked, this, [this] { Act(TReviewAction::MarkerLeft); });
    connect(ButRight, &QPushButton::clicked, this, [this] { Act(TReviewAction::MarkerRight); });
    connect(ButUp, &QPushButton::clicked, this, [this] { Act(TReviewAction::MarkerUp); });
    connect(ButDown, &QPushButton::clicked, this, [this] { Act(TReviewAction::MarkerDown); });
    connect(ButC1, &QPushButton::clicked, this, [this] { StepCentroid(true); });
    connect(ButC2, &QPushButton::clicked, this, [this] { StepCentroid(false); });
    connect(ButLum1, &QPushButton::clicked, this, [this] { Act(TReviewAction::HighUp); });
    connect(ButLum2, &QPushButton::clicked, this, [this] { Act(TReviewAction::HighDown); });
    connect(ButLumAuto, &QPushButton::clicked, this, [this] { LumAutoClicked(); });
    connect(ButZoomIn, &QPushButton::clicked, this, [this] { Act(TReviewAction::ZoomIn); });
    connect(ButZoomOut, &QPushButton::clicked, this, [this] { Act(TReviewAction::ZoomOut); });
    connect(ButPrev, &QPushButton::clicked, this, [this] { SetExpanded(!IsExpanded()); });

    ImPanel->OnPBoxPaint = [this](QPainter& painter) { PaintImage(painter); };
    ImPanel->OnPBoxMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
        if (image_ == nullptr) return;
        if (button == Qt::LeftButton) {
            rules_.MarkerX = x;
            rules_.MarkerY = y;
            Repaint();
            return;
        }
        if (button == Qt::RightButton)
            dragger_ = std::make_unique<TDraggerPan>();
        else if (button == Qt::MiddleButton)
            dragger_ = std::make_unique<TDraggerZoom>();
        else
            return;
        const uint32_t shift = ShiftStateOf(modifiers, button);
        dragger_->Start(ImPanel, nullptr, shift, x, y);
        dragger_->MouseDown(x, y, shift);
    };
    ImPanel->OnPBoxMouseMove = [this](Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y) {
        if (dragger_) dragger_->MouseMove(x, y, ShiftStateOf(modifiers, buttons));
    };
    ImPanel->OnPBoxMouseUp = [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
        if (!dragger_) return;
        dragger_->MouseUp(x, y, button, ShiftStateOf(modifiers));
        dragger_.reset();
    };
    SetMarkerMode(false);
    bitmap_.SetSize(16, 16, TPixelFormat::pf32bit);
    resize(572, 4 * kTopHeight);
}

TFormPreConfirm::~TFormPreConfirm() = default;

void TFormPreConfirm::Open() {
    rules_.Reset();
    if (QWidget* main = parentWidget()) {
        const QRect frame = main->geometry();
        move(frame.x() + (frame.width() - width()) / 2, frame.y() + frame.height() / 10 + 100);
    }
    show();
}

void TFormPreConfirm::Close() {
    ReleaseImage();
    ShrinkBitmap();
    hide();
}

void TFormPreConfirm::SetCaption(const std::string& caption) { setWindowTitle(Text(caption)); }

void TFormPreConfirm::SetSkipEnabled(bool enabled) { ButSkip->setEnabled(enabled); }

void TFormPreConfirm::ShowImage(TQImage& image) {
    image_ = &image;
    if (ButLumAuto->Down()) image.AutoVisu();
    image.StepVisu(rules_.LowSteps, rules_.HighSteps);
    rules_.PlaceMarker(image.GetWidth(), image.GetHeight());
    if (bitmap_.Width() != image.GetWidth() || bitmap_.Height() != image.GetHeight()) {
        bitmap_.SetSize(image.GetWidth(), image.GetHeight(), TPixelFormat::pf32bit);
        ImPanel->SetImageSize(image.GetWidth(), image.GetHeight(), ImPanel->GetZoom());
    }
    rendered_ = false;
    Repaint();
}

void TFormPreConfirm::ReleaseImage() {
    image_ = nullptr;
    dragger_.reset();
}

void TFormPreConfirm::ShrinkBitmap() {
    bitmap_.SetSize(16, 16, TPixelFormat::pf32bit);
    rendered_ = false;
}

void TFormPreConfirm::SetMarkerMode(bool visible) {
    for (QWidget* control : std::initializer_list<QWidget*>{ButLeft, ButRight, ButUp, ButDown, ButC1, ButC2, LabMa})
        control->setVisible(visible);
    LabMa->setText(Text(CentroidText(rules_.CentroidSize)));
}

bool TFormPreConfirm::MarkerMode() const { return !ButLeft->isHidden(); }

void TFormPreConfirm::ShowResult(const std::string& fileName, bool rejected, double flatDarkScale, double darkScale,
                                 double dy, double dx) {
    LabFileName->setText(Text(ReviewFileText(fileName)));
    LabDxDy->setText(Text(ReviewShiftText(dx, dy)));
    LabOpt->setText(Text(ReviewStatusText(std::fabs(dx) >= 9999, rejected, darkScale, flatDarkScale)));
    ShowLabelsNow();
}

void TFormPreConfirm::SetStatus(const std::string& text) {
    LabOpt->setText(Text(text + "..."));
    ShowLabelsNow();
}

// The run works between its calls without the event loop; the title reaches the screen at once, so
// the labels are painted at once too, or they would show the previous frame beside the new title.
void TFormPreConfirm::ShowLabelsNow() {
    if (TopPanel->isVisible()) TopPanel->repaint();
}

void TFormPreConfirm::SetExpanded(bool expanded) {
    resize(width(), expanded ? 4 * TopPanel->height() : kButtonTop);
}

bool TFormPreConfirm::IsExpanded() const { return height() >= kButtonTop + 16; }

void TFormPreConfirm::BringToFront() {
    if (isVisible()) raise();
}

void TFormPreConfirm::ResetAnswer() { rules_.Answer = raWaiting; }

int TFormPreConfirm::PollAnswer() {
    QCoreApplication::processEvents();
    return rules_.Answer;
}

int TFormPreConfirm::WaitAnswer() {
    if (rules_.Answer == raWaiting) {
        QEventLoop loop;
        waiting_ = &loop;
        loop.exec();
        waiting_ = nullptr;
    }
    return rules_.Answer;
}

void TFormPreConfirm::AcceptedStar(float& x, float& y) const {
    x = starX_;
    y = starY_;
}

void TFormPreConfirm::SetAnswer(int answer) {
    rules_.Answer = answer;
    if (waiting_ != nullptr) waiting_->quit();
}

void TFormPreConfirm::Accept() {
    if (image_ != nullptr)
        rules_.AcceptedStar(*image_, starX_, starY_);
    else
        starX_ = static_cast<float>(rules_.MarkerX), starY_ = static_cast<float>(rules_.MarkerY);
    SetAnswer(raAccept);
}

void TFormPreConfirm::Act(TReviewAction action) {
    if (image_ == nullptr) return;
    switch (action) {
    case TReviewAction::Accept: Accept(); return;
    case TReviewAction::Skip: SetAnswer(raSkip); return;
    case TReviewAction::ZoomIn: ImPanel->ZoomIn(); return;
    case TReviewAction::ZoomOut: ImPanel->ZoomOut(); return;
    case TReviewAction::LowDown: image_->StepVisu(-1, 0); break;
    case TReviewAction::HighDown: image_->StepVisu(0, -1); break;
    case TReviewAction::LowUp: image_->StepVisu(1, 0); break;
    case TReviewAction::HighUp: image_->StepVisu(0, 1); break;
    default: break;
    }
    if (!rules_.Apply(action)) return;
    rendered_ = false;
    Repaint();
}

void TFormPreConfirm::StepCentroid(bool larger) {
    rules_.CentroidSize = StepCentroidSize(rules_.CentroidSize, larger);
    LabMa->setText(Text(CentroidText(rules_.CentroidSize)));
    Repaint();
}

void TFormPreConfirm::LumAutoClicked() {
    ButLumAuto->SetDown(!ButLumAuto->Down());
    if (!ButLumAuto->Down() || image_ == nullptr) return;
    image_->AutoVisu();
    rules_.LowSteps = rules_.HighSteps = 0;
    rendered_ = false;
    Repaint();
}

void TFormPreConfirm::PaintImage(QPainter& painter) {
    if (!IsExpanded() || rules_.Answer == raStop || image_ == nullptr) return;
    if (!rendered_ && bitmap_.Width() == image_->GetWidth() && bitmap_.Height() == image_->GetHeight()) {
        image_->RenderToBitmap(bitmap_);
        rendered_ = true;
    }
    if (!rendered_) return;
    ImPanel->BlitBitmap(painter, bitmap_, 0, 0, Options().Image.ZoomAntialias && ImPanel->GetZoom() < 0);
    if (!MarkerMode()) return;
    const QColor orange(240, 128, 0);
    const TPanelPoint centre = ImPanel->ImageToScreen(rules_.MarkerX, rules_.MarkerY);
    if (rules_.CentroidSize > 1) {
        const int half = rules_.MarkerHalfSide(ImPanel->ZoomScale48());
        painter.setPen(orange);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(centre.X - half, centre.Y - half, 2 * half, 2 * half);
        return;
    }
    painter.setPen(orange);
    painter.drawLine(centre.X - 5, centre.Y, centre.X + 6, centre.Y);
    painter.drawLine(centre.X, centre.Y - 5, centre.X, centre.Y + 6);
    painter.setPen(Qt::white);
    painter.drawPoint(centre.X, centre.Y);
}

void TFormPreConfirm::Repaint() { ImPanel->PaintBox()->update(); }

void TFormPreConfirm::keyPressEvent(QKeyEvent* event) {
    if (image_ == nullptr) return QWidget::keyPressEvent(event);
    const TReviewAction action = ReviewKeyAction(event->key(), (event->modifiers() & Qt::ShiftModifier) != 0,
                                                 (event->modifiers() & Qt::KeypadModifier) != 0);
    if (action == TReviewAction::None) return QWidget::keyPressEvent(event);
    Act(action);
}

void TFormPreConfirm::wheelEvent(QWheelEvent* event) {
    if (image_ == nullptr || event->angleDelta().y() == 0) return QWidget::wheelEvent(event);
    Act(ReviewWheelAction(event->angleDelta().y() > 0, (event->modifiers() & Qt::ShiftModifier) != 0,
                          (event->buttons() & Qt::MiddleButton) != 0));
    event->accept();
}

bool TFormPreConfirm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ImPanel->PaintBox() && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormPreConfirm::closeEvent(QCloseEvent* event) {
    SetAnswer(raStop);
    bitmap_.SetSize(0, 0, TPixelFormat::pf32bit);
    rendered_ = false;
    QWidget::closeEvent(event);
}

void TFormPreConfirm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ImPanel->setGeometry(0, TopPanel->height(), width(), std::max(height() - TopPanel->height(), 0));
}
