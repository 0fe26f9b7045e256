#include "dialogs/editmodes/fMaskFormula.h"

#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "core/LibNumeric.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "dialogs/DialogParts.h"
#include "dialogs/filters/fFormula.h"
#include "engine/IPTransform.h"
#include "views/VelmoDocument.h"
#include "views/controls/FCLang.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormMaskFormula::TFormMaskFormula(QWidget* parent)
    : QDialog(parent), memo_(new QPlainTextEdit(this)), cbLayer_(new QCheckBox("Show layer", this)),
      cbTransparency_(new QCheckBox("Show transparency", this)) {
    setObjectName("FormMaskFormula");
    memo_->setObjectName("Memo");
    cbLayer_->setObjectName("CbLayer");
    cbTransparency_->setObjectName("CbTransparency");
    auto* but1 = new QPushButton("<", this);
    auto* but2 = new QPushButton(">", this);
    but1->setObjectName("But1");
    but2->setObjectName("But2");
    auto* preview = new QPushButton("Preview", this);
    preview->setObjectName("ButPreview");
    auto* slotRow = new QHBoxLayout;
    slotRow->addWidget(new QLabel("m =", this));
    slotRow->addStretch();
    slotRow->addWidget(but1);
    slotRow->addWidget(but2);
    auto* shading = new QHBoxLayout;
    shading->addWidget(cbLayer_);
    shading->addWidget(cbTransparency_);
    shading->addStretch();
    shading->addWidget(preview);
    QPushButton* ok = nullptr;
    QHBoxLayout* buttons = NewButtonRow(*this, 660, ok);
    auto* all = new QVBoxLayout(this);
    all->addLayout(slotRow);
    all->addWidget(memo_);
    all->addLayout(shading);
    all->addLayout(buttons);
    connect(but1, &QPushButton::clicked, this, [this] { StepSlot(-1); });
    connect(but2, &QPushButton::clicked, this, [this] { StepSlot(1); });
    connect(preview, &QPushButton::clicked, this, &TFormMaskFormula::Preview);
    connect(ok, &QPushButton::clicked, this, &TFormMaskFormula::accept);
    connect(memo_, &QPlainTextEdit::textChanged, this, [this] { dirty_ = true; });
    // Only the user's click switches the shading; SetDocument sets the boxes without it.
    connect(cbLayer_, &QCheckBox::clicked, this, [this] { ShadingClicked(cbLayer_, 1); });
    connect(cbTransparency_, &QCheckBox::clicked, this, [this] { ShadingClicked(cbTransparency_, 2); });
    TFCLang(this).Translate();
    LoadSlot();
}

void TFormMaskFormula::LoadSlot() {
    int& id = Options().MaskFormula.ID;
    id = IntClamp(id, 0, 7);
    memo_->setPlainText(QString::fromStdString(UnescapeLineBreaks(FormulaSlotOf(Options().MaskFormula, id))));
    setWindowTitle(QString::fromStdString(TranslateString("Mask") + " - " + TranslateString("Formula") + " [" +
                                          std::to_string(id + 1) + "]"));
}

void TFormMaskFormula::StepSlot(int step) {
    Options().MaskFormula.ID = IntClamp(Options().MaskFormula.ID + step, 0, 7);
    LoadSlot();
}

void TFormMaskFormula::SetDocument(TVelmoDocument& document) {
    document_ = &document;
    previewed_ = false;
    dirty_ = true;
    boundDisplay_ = Options().Run.MaskShading;
    cbLayer_->setChecked(boundDisplay_ == 1);
    cbTransparency_->setChecked(boundDisplay_ == 2);
}

void TFormMaskFormula::ShadingClicked(QCheckBox* box, int shading) {
    QCheckBox* other = box == cbLayer_ ? cbTransparency_ : cbLayer_;
    Options().Run.MaskShading = static_cast<uint8_t>(box->isChecked() ? shading : 0);
    other->setChecked(false);
    if (document_ != nullptr) document_->UpdateAllViews();
}

void TFormMaskFormula::Preview() {
    if (document_ == nullptr) return;
    TQMask& mask = document_->Image().GetMask();
    std::string error;
    MaskFormulaFilter(mask, MaskBackup(), document_->Image(), error, memo_->toPlainText().toStdString());
    if (!error.empty()) {
        mask.RestoreBackup();
        ShowFormulaError(error, *memo_);
    } else {
        dirty_ = false;
    }
    previewed_ = true;
    mask.SetModified();
    document_->UpdateAllViews();
}

bool TFormMaskFormula::Execute(TVelmoDocument& document, int left, int top) {
    TQMask& mask = document.Image().GetMask();
    if (!document.Image().IsMasked()) {
        mask.SetSize(document.Width(), document.Height());
        mask.Allocate();
    }
    mask.SaveBackup();
    SetDocument(document);
    move(left, top);
    return exec() == QDialog::Accepted;
}

void TFormMaskFormula::accept() {
    if (dirty_) Preview();
    // A formula that failed keeps the dialog open on the memo, the mask as before.
    if (dirty_) return;
    FormulaSlotOf(Options().MaskFormula, Options().MaskFormula.ID) =
        EscapeLineBreaks(memo_->toPlainText().toStdString());
    QDialog::accept();
}

void TFormMaskFormula::reject() {
    if (previewed_ && document_ != nullptr) {
        TQMask& mask = document_->Image().GetMask();
        mask.RestoreBackup();
        MaskBackup().SetId(0);
        mask.SetModified();
        document_->UpdateAllViews();
    }
    QDialog::reject();
}

void TFormMaskFormula::done(int result) {
    if (Options().Run.MaskShading != boundDisplay_) {
        Options().Run.MaskShading = static_cast<uint8_t>(boundDisplay_);
        if (document_ != nullptr) document_->UpdateAllViews();
    }
    QDialog::done(result);
}
