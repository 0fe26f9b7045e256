#include "dialogs/editmodes/fMask.h"

#include "core/ImaColor.h"
#include "core/ImaMask.h"
#include "core/uVelmorix.h"
#include "dialogs/DialogParts.h"
#include "dialogs/editmodes/fMaskSmooth.h"
#include "dialogs/uDialogServices.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCLang.h"
#include "views/controls/ToolWindows.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QToolButton* NewToggle(QWidget* parent, const char* hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString("But") + hint);
    button->setText(hint);
    button->setToolTip(hint);
    button->setCheckable(true);
    return button;
}

QPushButton* NewMaskButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

QWidget* NewPanel(QWidget* parent, const char* name) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    return panel;
}

// The active document with an active mask, or none.
TVelmoDocument* MaskedDocument() {
    TVelmoDocument* document = ActiveDocument();
    return document != nullptr && document->Image().IsMasked() ? document : nullptr;
}
} // namespace

void RedrawMaskChange(TVelmoDocument& document) {
    if (Options().Run.MaskShading != 0) document.UpdateAllViews();
    else document.RedrawView();
}

TFormMask::TFormMask(QWidget* mainWindow)
    : QWidget(mainWindow, kToolWindowFlags), fillPanel_(NewPanel(this, "PanelFill")),
      movePanel_(NewPanel(this, "PanelMove")), brushPanel_(NewPanel(this, "PanelBrush")),
      edTolerance_(NewNumberEdit(fillPanel_, "EdTolerance", 0, 1e15, 1, 0)),
      edBrushSize_(NewNumberEdit(brushPanel_, "EdBrushSize", 1, 1000, 1, 30)), cbBrush_(new QComboBox(brushPanel_)),
      butSmooth_(NewMaskButton(this, "ButSmooth", "Smooth")), butFormula_(NewMaskButton(this, "ButFormula", "Formula")),
      butInvert_(NewMaskButton(this, "ButInvert", "Invert")), butUndo_(NewMaskButton(this, "ButUndo", "Undo/Redo")) {
    setObjectName("FormMask");
    setWindowTitle("Mask");
    const char* toolHints[] = {"Rectangle", "Ellipse", "Path", "Fill", "Move", "Brush"};
    const char* modeHints[] = {"Replace", "Add", "Subtract", "Intersect"};
    auto* toolRow = new QHBoxLayout;
    for (int tool = 0; tool < 6; ++tool) {
        tools_[static_cast<size_t>(tool)] = NewToggle(this, toolHints[tool]);
        toolRow->addWidget(ToolButton(tool));
        connect(ToolButton(tool), &QToolButton::clicked, this, [this, tool] { ChooseTool(tool); });
    }
    auto* modeRow = new QHBoxLayout;
    for (int mode = 0; mode < 4; ++mode) {
        modes_[static_cast<size_t>(mode)] = NewToggle(this, modeHints[mode]);
        modeRow->addWidget(ModeButton(mode));
        connect(ModeButton(mode), &QToolButton::clicked, this, [this, mode] { ChooseMode(mode); });
    }

    auto* fill = new QHBoxLayout(fillPanel_);
    fill->addWidget(new QLabel("Tolerance", fillPanel_));
    fill->addWidget(edTolerance_);
    edTolerance_->SetValue(Options().Misc.FillTolerance);
    connect(edTolerance_, &QLineEdit::textChanged, this,
            [this] { Options().Misc.FillTolerance = static_cast<float>(edTolerance_->GetValue()); });

    auto* move = new QGridLayout(movePanel_);
    const struct {
        const char* name;
        const char* caption;
        int dx, dy, row, column;
    } arrows[] = {{"ButLeft", "<", -1, 0, 1, 0}, {"ButRight", ">", 1, 0, 1, 2}, {"ButUp", "^", 0, 1, 0, 1},
                  {"ButDown", "v", 0, -1, 2, 1}};
    for (const auto& arrow : arrows) {
        QPushButton* button = NewMaskButton(movePanel_, arrow.name, arrow.caption);
        move->addWidget(button, arrow.row, arrow.column);
        connect(button, &QPushButton::clicked, this, [this, dx = arrow.dx, dy = arrow.dy] { ArrowClick(dx, dy); });
    }
    move->addWidget(new QLabel("One pixel", movePanel_), 1, 3);

    auto* brush = new QHBoxLayout(brushPanel_);
    cbBrush_->setObjectName("CbBrush");
    cbBrush_->addItems({"Circle", "Square"});
    edBrushSize_->SetValue(Options().Run.BrushSize);
    brush->addWidget(edBrushSize_);
    brush->addWidget(cbBrush_);
    connect(edBrushSize_, &QLineEdit::textChanged, this, &TFormMask::BrushChanged);
    connect(cbBrush_, &QComboBox::currentIndexChanged, this, &TFormMask::BrushChanged);

    auto* buttons = new QGridLayout;
    buttons->addWidget(butSmooth_, 0, 0);
    buttons->addWidget(butFormula_, 0, 1);
    buttons->addWidget(butInvert_, 1, 0);
    buttons->addWidget(butUndo_, 1, 1);
    connect(butSmooth_, &QPushButton::clicked, this, &TFormMask::SmoothClick);
    connect(butFormula_, &QPushButton::clicked, this, &TFormMask::FormulaClick);
    connect(butUndo_, &QPushButton::clicked, this, &TFormMask::UndoRedoClick);
    connect(butInvert_, &QPushButton::clicked, this, [] {
        if (TMainWindowHooks* main = DocumentServices().MainWindow) main->ClickMenuItem("MaskInvert1");
    });

    auto* all = new QVBoxLayout(this);
    all->addLayout(toolRow);
    all->addLayout(modeRow);
    all->addWidget(fillPanel_);
    all->addWidget(movePanel_);
    all->addWidget(brushPanel_);
    all->addLayout(buttons);
    TFCLang(this).Translate();
    cbBrush_->setCurrentIndex(0);
    ChooseTool(Options().Run.MaskTool);
    ChooseMode(Options().Run.MaskCombineMode);
    if (mainWindow != nullptr) QWidget::move(mainWindow->x() + 250, mainWindow->y() + 180);
}

void TFormMask::ChooseTool(int tool) {
    Options().Run.MaskTool = static_cast<uint8_t>(tool);
    for (int k = 0; k < 6; ++k) ToolButton(k)->setChecked(k == tool);
    fillPanel_->setVisible(tool == 3);
    movePanel_->setVisible(tool == 4);
    brushPanel_->setVisible(tool == 5);
}

void TFormMask::ChooseMode(int mode) {
    Options().Run.MaskCombineMode = static_cast<uint8_t>(mode);
    for (int k = 0; k < 4; ++k) ModeButton(k)->setChecked(k == mode);
}

void TFormMask::BrushChanged() {
    Options().Run.BrushSquare = cbBrush_->currentIndex() == 1;
    Options().Run.BrushSize = edBrushSize_->AsInteger();
    if (TVelmoDocument* document = ActiveDocument()) document->RedrawView();
}

void TFormMask::ArrowClick(int dx, int dy) {
    TVelmoDocument* document = MaskedDocument();
    if (document == nullptr) return;
    TQMask& mask = document->Image().GetMask();
    mask.Shift(dx, dy);
    mask.SetModified();
    RedrawMaskChange(*document);
}

void TFormMask::UndoRedoClick() {
    TVelmoDocument* document = ActiveDocument();
    if (document == nullptr) return;
    TQMask& mask = document->Image().GetMask();
    if (!mask.HasBackup()) return;
    const TQMask& backup = MaskBackup();
    if (!mask.IsAllocated() && backup.Width() == document->Width() && backup.Height() == document->Height())
        backup.AssignTo(mask);
    mask.SwapBackup();
    mask.SetModified();
    RedrawMaskChange(*document);
    if (TMainWindowHooks* main = DocumentServices().MainWindow) main->UpdateDocumentMenus(document);
}

template <class TRun> void TFormMask::RunHidden(TRun run) {
    const bool wasVisible = isVisible();
    if (wasVisible) hide();
    run(pos() + QPoint(40, 40));
    if (wasVisible) show();
}

void TFormMask::SmoothClick() {
    TVelmoDocument* document = MaskedDocument();
    if (document == nullptr) return;
    RunHidden([this, document](QPoint at) {
        document->Image().GetMask().SaveBackup();
        TFormMaskSmooth smoothing(*document, parentWidget());
        smoothing.move(at);
        smoothing.exec();
    });
}

void TFormMask::FormulaClick() {
    TVelmoDocument* document = ActiveDocument();
    const auto& formula = DialogServices().MaskFormula;
    if (document == nullptr || !formula) return;
    TMaskFormulaDialog* dialog = formula();
    if (dialog == nullptr) return;
    RunHidden([document, dialog](QPoint at) { dialog->Execute(*document, at.x(), at.y()); });
}

void TFormMask::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    const auto& setMouseMode = DocumentServices().SetMouseMode;
    if (Options().IsMaskMode() && setMouseMode) setMouseMode(0);
}
