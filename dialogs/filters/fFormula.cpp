#include "dialogs/filters/fFormula.h"

#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "core/LibNumeric.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "engine/IPTransform.h"
#include "views/VelmoDocument.h"

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>

std::string& FormulaSlot(int index) { return FormulaSlotOf(Options().Formula, index); }

void ShowFormulaError(const std::string& error, QWidget& memo) {
    const std::string caption = TranslateString("Formula");
    if (error == "Syntax") ShowErrorMessage(caption, TranslateString("Syntax error"));
    else if (error == "Math") ShowErrorMessage(caption, TranslateString("Math error"));
    if (error != "Stop") memo.setFocus();
}

TFormFormula::TFormFormula(QWidget* owner)
    : TLiveFilterForm(owner, TBoundDialog::Formula, "Formula", 630, {.Compare = false, .Realtime = false}) {
    auto* but1 = new QPushButton("<", this);
    auto* but2 = new QPushButton(">", this);
    but1->setObjectName("But1");
    but2->setObjectName("But2");
    Grid()->addWidget(but1, 0, 0);
    Grid()->addWidget(but2, 0, 2);
    memo_ = new QPlainTextEdit(this);
    Grid()->addWidget(memo_, 1, 0, 1, 3);
    connect(but1, &QPushButton::clicked, this, [this] { StepSlot(-1); });
    connect(but2, &QPushButton::clicked, this, [this] { StepSlot(1); });
    connect(memo_, &QPlainTextEdit::textChanged, this, [this] { MarkDirty(); });
    LoadSlot();
}

void TFormFormula::LoadSlot() {
    int& id = Options().Formula.ID;
    id = IntClamp(id, 0, 7);
    memo_->setPlainText(QString::fromStdString(UnescapeLineBreaks(FormulaSlot(id))));
    setWindowTitle(QString::fromStdString(TranslateString("Formula") + " [" + std::to_string(id + 1) + "]"));
}

void TFormFormula::StepSlot(int step) {
    Options().Formula.ID = IntClamp(Options().Formula.ID + step, 0, 7);
    LoadSlot();
}

void TFormFormula::ButPreviewClick() {
    TVelmoDocument* document = Document();
    if (document == nullptr) return;
    TQImage& image = document->Image();
    UndoImage().DisplayLow = image.DisplayLow;
    UndoImage().DisplayHigh = image.DisplayHigh;
    std::string error;
    FormulaFilter(image, UndoImage(), memo_->toPlainText().toStdString(), error);
    if (!error.empty()) {
        image.RestoreUndo();
        ShowFormulaError(error, *memo_);
    } else {
        SetClean();
    }
    MarkPreviewed();
    document->UpdateDataRangeRounded();
    document->UpdateAllViews();
}

void TFormFormula::StoreValues() {
    FormulaSlot(Options().Formula.ID) = EscapeLineBreaks(memo_->toPlainText().toStdString());
}

void TFormFormula::FinishOk(TVelmoDocument& document, bool wasDirty) {
    if (!wasDirty) return;
    document.UpdateDataRange();
    document.UpdateAllViews();
}

void TFormFormula::Cancel(TVelmoDocument& document) {
    if (!Previewed()) return;
    document.Image().RestoreUndo();
    UndoImage().SetId(0);
    document.UpdateDataRange();
    document.UpdateAllViews();
}
