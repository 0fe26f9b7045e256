#include "dialogs/colour/ColorDialogParts.h"

#include "core/LibUiHooks.h"
#include "dialogs/DialogParts.h"
#include "views/DocumentViews.h"
#include "views/ImaPanel.h"
#include "views/MainChildRules.h"
#include "views/MouseTools.h"
#include "views/controls/BiSpin.h"
#include "views/controls/HelpKey.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>

TColorPreview::TColorPreview(QWidget& dialog, TImaPanel& panel, QWidget& okButton)
    : QObject(&dialog), dialog_(dialog), panel_(panel), ok_(okButton) {
    Resize(16, 16, false);
    panel_.OnPBoxPaint = [this](QPainter& painter) {
        if (!bitmap_.Empty()) panel_.BlitBitmap(painter, bitmap_, 0, 0, false);
    };
    panel_.OnPBoxMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
        if (button == Qt::LeftButton) {
            ok_.setFocus();
            return;
        }
        if (button != Qt::RightButton && button != Qt::MiddleButton) return;
        dragger_ = CreateDragger(button == Qt::RightButton ? dkPan : dkZoom);
        dragger_->Start(&panel_, nullptr, ShiftStateOf(modifiers, button), x, y);
        dragger_->MouseDown(x, y, ShiftStateOf(modifiers, button));
    };
    panel_.OnPBoxMouseMove = [this](Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y) {
        if (dragger_) dragger_->MouseMove(x, y, ShiftStateOf(modifiers, buttons));
    };
    panel_.OnPBoxMouseUp = [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
        if (!dragger_) return;
        dragger_->MouseUp(x, y, button, ShiftStateOf(modifiers));
        dragger_.reset();
    };
    dialog_.installEventFilter(this);
    panel_.PaintBox()->installEventFilter(this);
}

TColorPreview::~TColorPreview() = default;

void TColorPreview::WatchEdits() {
    for (TNumEdit* edit : dialog_.findChildren<TNumEdit*>()) edit->installEventFilter(this);
}

void TColorPreview::Resize(int width, int height, bool colour) {
    if (image_.GetWidth() != width || image_.GetHeight() != height || image_.IsColor() != colour)
        image_.Allocate(width, height, colour);
    if (bitmap_.Width() != width || bitmap_.Height() != height) bitmap_.SetSize(width, height, TPixelFormat::pf32bit);
}

void TColorPreview::Render() {
    image_.RenderToBitmap(bitmap_);
    if (panel_.ImageWidth() != image_.GetWidth() || panel_.ImageHeight() != image_.GetHeight())
        panel_.SetImageSize(image_.GetWidth(), image_.GetHeight(), panel_.GetZoom());
    panel_.PaintBox()->update();
}

void TColorPreview::Clear() {
    image_.Fill(0);
    Render();
}

void TColorPreview::Shrink() {
    // The display stays: the command gives it to the result after the dialog closed.
    const int type = image_.DisplayType;
    const float low = image_.DisplayLow, high = image_.DisplayHigh;
    Resize(16, 16, false);
    image_.Fill(0);
    image_.SetVisu(type, low, high);
    image_.RenderToBitmap(bitmap_);
}

bool TColorPreview::EditHasFocus() const {
    return qobject_cast<TNumEdit*>(QApplication::focusWidget()) != nullptr;
}

void TColorPreview::StepDisplay(bool pageUp, bool shiftHeld) {
    int lowSteps = 0, highSteps = 0;
    PreviewKeySteps(pageUp, shiftHeld, lowSteps, highSteps);
    image_.StepVisu(lowSteps, highSteps);
    Render();
}

bool TColorPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool shiftHeld = (key->modifiers() & Qt::ShiftModifier) != 0;
        const bool keypad = (key->modifiers() & Qt::KeypadModifier) != 0;
        if (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown) {
            StepDisplay(key->key() == Qt::Key_PageUp, shiftHeld);
            return true;
        }
        if (keypad && (key->key() == Qt::Key_Plus || key->key() == Qt::Key_Minus)) {
            if (key->key() == Qt::Key_Plus) panel_.ZoomIn();
            else panel_.ZoomOut();
            return true;
        }
        // The numeric edits take neither sign.
        if (qobject_cast<TNumEdit*>(watched) != nullptr && (key->text() == "+" || key->text() == "-")) return true;
        return false;
    }
    if (event->type() == QEvent::Wheel && watched == panel_.PaintBox()) {
        if (!EditHasFocus()) {
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            if (delta != 0)
                StepDisplay(delta > 0, (static_cast<QWheelEvent*>(event)->modifiers() & Qt::ShiftModifier) != 0);
        }
        return true;
    }
    return false;
}

TCoefficientEdits::TCoefficientEdits(QObject* parent, std::array<TNumEdit*, 3> edits, int userMethod,
                                     std::array<double, 3> remembered, std::function<int()> method,
                                     std::function<void(int)> setMethod)
    : QObject(parent), edits_(edits), rules_(userMethod, remembered), method_(std::move(method)),
      setMethod_(std::move(setMethod)) {
    for (TNumEdit* edit : edits_)
        connect(edit, &QLineEdit::textEdited, this, [this] { Typed(); });
}

void TCoefficientEdits::Typed() {
    int method = method_();
    rules_.Typed(method, Values());
    if (method != method_()) setMethod_(method);
    RefreshColours();
    if (OnChange) OnChange();
}

void TCoefficientEdits::MethodChosen() {
    const bool focused = std::any_of(edits_.begin(), edits_.end(), [](const TNumEdit* e) { return e->hasFocus(); });
    if (IsUser() && !focused) {
        for (int k = 0; k < 3; ++k) edits_[k]->SetValue(ShownCoefficient(rules_.Remembered()[k]));
    }
    RefreshColours();
    if (OnChange) OnChange();
}

void TCoefficientEdits::ShowUsed(const std::array<double, 3>& values) {
    if (IsUser()) return;
    for (int k = 0; k < 3; ++k) edits_[k]->SetValue(ShownCoefficient(values[k]));
}

void TCoefficientEdits::RoundShownValues() {
    for (TNumEdit* edit : edits_) edit->SetValue(ShownCoefficient(edit->GetValue()));
}

std::array<double, 3> TCoefficientEdits::Values() const {
    return {edits_[0]->GetValue(), edits_[1]->GetValue(), edits_[2]->GetValue()};
}

void TCoefficientEdits::RefreshColours() {
    const QColor colour = IsUser() ? QColor(0, 0, 160) : QApplication::palette().color(QPalette::Text);
    for (TNumEdit* edit : edits_) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Text, colour);
        edit->setPalette(palette);
    }
}

void TCoefficientEdits::SetEnabled(bool enabled) {
    for (TNumEdit* edit : edits_) edit->setEnabled(enabled);
}

void SetupMultiplierEdit(TNumEdit& edit, double value) {
    edit.SetMinValue(0);
    edit.SetMaxValue(1000);
    edit.SetIncrement(0.01);
    edit.SetDecimals(3);
    edit.SetValue(ShownCoefficient(value));
    FitEditToText(edit, "1000.000");
}

void SetupBiasEdit(TNumEdit& edit, double value) {
    edit.SetMinValue(0);
    edit.SetMaxValue(1e15);
    edit.SetIncrement(10);
    edit.SetValue(ShownCoefficient(value));
    FitEditToText(edit, "65535.000");
}

TWhiteBalanceData CoefficientsOf(const TCoefficientEdits& mul, const TCoefficientEdits& bias) {
    return WhiteBalanceOfEdits(mul.Values(), bias.Values());
}

void CentreOn(QWidget& dialog, const QWidget* owner) {
    if (owner == nullptr) return;
    const QRect frame = owner->frameGeometry();
    dialog.move(frame.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
}

TLevelGrid::TLevelGrid(QWidget* parent, int columns, int rows)
    : QWidget(parent), columns_(columns), rows_(rows), cells_(static_cast<size_t>(columns * rows), Qt::lightGray) {
    setMinimumSize(columns * 14, rows * 14);
}

void TLevelGrid::SetCell(int row, int column, const QColor& colour) {
    cells_[static_cast<size_t>(row * columns_ + column)] = colour;
    update();
}

void TLevelGrid::Fill(const QColor& colour) {
    std::fill(cells_.begin(), cells_.end(), colour);
    update();
}

void TLevelGrid::ShowLevels(const int* levels, int count, const QColor& empty) {
    if (count == 0 || levels[0] < 0) {
        Fill(empty);
        return;
    }
    for (int row = 0; row < rows_; ++row)
        for (int column = 0; column < columns_; ++column) {
            const int index = PatternLevelIndex(row, column);
            const int level = index >= 0 && index < count ? levels[index] : 0;
            SetCell(row, column, QColor(level, level, level));
        }
}

void TLevelGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double w = static_cast<double>(width()) / columns_, h = static_cast<double>(height()) / rows_;
    for (int row = 0; row < rows_; ++row)
        for (int column = 0; column < columns_; ++column)
            painter.fillRect(QRectF(column * w, row * h, w - 1, h - 1), Cell(row, column));
}

QStringList WhiteBalanceMethodNames() {
    return {"Average", "Adaptive", "Histogram", "White point", "None", "User defined"};
}

QStringList BiasMethodNames() { return {"RGB", "Average", "Minimum", "None", "User defined"}; }

TNumEdit* IntegerEdit(QWidget* parent, const char* name, double lower, double upper, double step, double value) {
    auto* edit = Tagged(new TNumEdit(parent), name);
    edit->SetMinValue(lower);
    edit->SetMaxValue(upper);
    edit->SetIncrement(step);
    edit->SetAlwaysInteger(true);
    edit->SetValue(value);
    return edit;
}

TBalanceControls BalanceGroup(QWidget* parent, const std::array<const char*, 3>& mulNames, int mulMethod,
                              int biasMethod, double bias) {
    TBalanceControls controls;
    auto* group = new QGroupBox("White balance", parent);
    controls.Group = group;
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel("Algorithm", group), 0, 0);
    controls.MulMethod = Tagged(new QComboBox(group), "CBWBAlgorithm");
    controls.MulMethod->addItems(WhiteBalanceMethodNames());
    controls.MulMethod->setCurrentIndex(mulMethod);
    grid->addWidget(controls.MulMethod, 0, 1, 1, 3);
    grid->addWidget(new QLabel("Bias", group), 1, 0);
    controls.BiasMethod = Tagged(new QComboBox(group), "CBBiasAlgorithm");
    controls.BiasMethod->addItems(BiasMethodNames());
    controls.BiasMethod->setCurrentIndex(biasMethod);
    grid->addWidget(controls.BiasMethod, 1, 1, 1, 3);
    grid->addWidget(new QLabel("RGB", group), 2, 0);
    const char* biasNames[] = {"EdBiasR", "EdBiasG", "EdBiasB"};
    for (int k = 0; k < 3; ++k) {
        controls.Mul[k] = Tagged(new TNumEdit(group), mulNames[k]);
        SetupMultiplierEdit(*controls.Mul[k], 1);
        controls.Bias[k] = Tagged(new TNumEdit(group), biasNames[k]);
        SetupBiasEdit(*controls.Bias[k], bias);
        grid->addWidget(controls.Mul[k], 2, k + 1);
        grid->addWidget(controls.Bias[k], 3, k + 1);
    }
    return controls;
}

void BindBalance(TBalanceControls& controls, QObject* owner, const std::array<double, 3>& userMul,
                 const std::array<double, 3>& userBias, const std::function<void()>& changed) {
    QComboBox* mulMethod = controls.MulMethod;
    QComboBox* biasMethod = controls.BiasMethod;
    controls.MulEdits = new TCoefficientEdits(
        owner, controls.Mul, kUserMulMethod, userMul, [mulMethod] { return mulMethod->currentIndex(); },
        [mulMethod](int m) { mulMethod->setCurrentIndex(m); });
    controls.BiasEdits = new TCoefficientEdits(
        owner, controls.Bias, kUserBiasMethod, userBias, [biasMethod] { return biasMethod->currentIndex(); },
        [biasMethod](int m) { biasMethod->setCurrentIndex(m); });
    for (TCoefficientEdits* edits : {controls.MulEdits, controls.BiasEdits}) {
        edits->OnChange = changed;
        // Values kept from an earlier run may still carry float noise.
        edits->RoundShownValues();
        edits->RefreshColours();
    }
    TCoefficientEdits* mulEdits = controls.MulEdits;
    TCoefficientEdits* biasEdits = controls.BiasEdits;
    QObject::connect(mulMethod, &QComboBox::activated, owner, [mulEdits](int m) { mulEdits->Choose(m); });
    QObject::connect(biasMethod, &QComboBox::activated, owner, [biasEdits](int m) { biasEdits->Choose(m); });
}

TPreviewRow AddPreviewRow(QWidget& dialog, QBoxLayout& column, int helpTopic) {
    TPreviewRow row;
    row.Panel = new TImaPanel(&dialog);
    row.Panel->setObjectName("ImPanel");
    column.addWidget(row.Panel, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    row.Ok = new QPushButton("OK", &dialog);
    row.Ok->setDefault(true);
    row.Cancel = new QPushButton("Cancel", &dialog);
    auto* help = new QPushButton("Help", &dialog);
    help->setObjectName("ButHelp");
    QObject::connect(help, &QPushButton::clicked, &dialog, [helpTopic] { ShowHelpContext(helpTopic); });
    SetHelpContext(dialog, helpTopic);
    buttons->addWidget(row.Ok);
    buttons->addWidget(row.Cancel);
    buttons->addWidget(help);
    column.addLayout(buttons);
    return row;
}
