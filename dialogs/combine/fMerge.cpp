/*
 * A change of a control sets dirty_, and a preview merges both images into the active document and
 * clears it. The flag previewed_ records that this use has taken an undo copy: the first preview
 * saves one, later previews and Cancel restore it. OK runs a preview if the shown result is
 * missing or out of date, then marks the document as modified. Because the form outlives a single
 * use, SetDocuments must run each time to reset both flags, while the signs and values stay.
 */
#include "dialogs/combine/fMerge.h"

#include "core/ImaColor.h"
#include "dialogs/combine/CombineRules.h"
#include "dialogs/DialogParts.h"
#include "engine/IPTransform.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCButton.h"
#include "views/controls/FCLang.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

TFormMerge::TFormMerge(QWidget* parent)
    : QDialog(parent), operation_(new QComboBox(this)), butPreview_(new TXMButton(this)),
      butRealtime_(new TXMButton(this)) {
    setObjectName("FormMerge");
    setWindowTitle("Merge");
    auto* grid = new QGridLayout;
    for (int image = 0; image < 2; ++image) {
        labels_[image] = new QLabel(this);
        grid->addWidget(labels_[image], image, 0);
        for (int k = 0; k < 2; ++k) {
            // Steps are numbered row by row: image 1 with k 0 gives index 2, whose field is named
            // sp3.
            const int step = 2 * image + k;
            QComboBox* sign = signs_[step] = new QComboBox(this);
            sign->addItems({"+", "-", "x", "/"});
            // The first step starts as + 0 and the second as x 1, so both images enter the merge
            // unchanged until the user sets something.
            sign->setCurrentIndex(k == 0 ? 0 : 2);
            TNumEdit* edit = steps_[step] = NewNumberEdit(this, ("sp" + std::to_string(step + 1)).c_str(), -1e30, 1e30,
                                                           1, k == 0 ? 0 : 1);
            edit->SetErrValue(1);
            grid->addWidget(sign, image, 1 + 2 * k);
            grid->addWidget(edit, image, 2 + 2 * k);
            connect(sign, &QComboBox::currentIndexChanged, this, &TFormMerge::Changed);
            connect(edit, &QLineEdit::textChanged, this, &TFormMerge::Changed);
        }
    }
    operation_->setObjectName("CBOperation");
    // The position in this list is passed to MergeFilter as the operation, just as the sign's
    // position goes to MergeStepValue. Reordering or inserting entries would select different
    // operations.
    operation_->addItems({"Add", "Subtract", "Multiply", "Divide", "Minimum", "Maximum", "Distance", "Average"});
    grid->addWidget(operation_, 2, 1, 1, 4);
    connect(operation_, &QComboBox::currentIndexChanged, this, &TFormMerge::Changed);
    butPreview_->setObjectName("ButPreview");
    butPreview_->setText("Preview");
    butRealtime_->setObjectName("ButRealtime");
    butRealtime_->setText("Realtime");
    connect(butPreview_, &QPushButton::clicked, this, &TFormMerge::ButPreviewClick);
    connect(butRealtime_, &QPushButton::clicked, this, &TFormMerge::ButRealtimeClick);
    QPushButton* ok = nullptr;
    QHBoxLayout* buttons = NewButtonRow(*this, 617, ok);
    buttons->insertWidget(0, butRealtime_);
    // Inserted at 0 after Realtime, so Preview ends up to the left of it.
    buttons->insertWidget(0, butPreview_);
    connect(ok, &QPushButton::clicked, this, &TFormMerge::ButOKClick);
    auto* all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addLayout(buttons);
    TFCLang(this).Translate();
}

bool TFormMerge::Execute(TVelmoDocument& document, TVelmoDocument& second) {
    SetDocuments(document, second);
    return exec() == QDialog::Accepted;
}

void TFormMerge::SetDocuments(TVelmoDocument& document, TVelmoDocument& second) {
    document_ = &document;
    second_ = &second;
    labels_[0]->setText(QString::fromStdString(document.NumberedName().substr(0, 17)));
    labels_[1]->setText(QString::fromStdString(second.NumberedName().substr(0, 17)));
    // If this stayed true from an earlier use, the first preview would restore an undo copy that
    // does not belong to this document instead of saving a new one.
    previewed_ = false;
    dirty_ = true;
    butRealtime_->SetDown(false);
    butPreview_->SetDown(false);
}

void TFormMerge::Changed() {
    dirty_ = true;
    if (butRealtime_->Down()) ButPreviewClick();
}

void TFormMerge::ButPreviewClick() {
    if (document_ == nullptr || second_ == nullptr) return;
    // Leaving here changes neither flag: dirty_ stays set and previewed_ keeps its value, which
    // ButOKClick relies on.
    if (!document_->Image().SameSizeAs(second_->Image(), false)) return;
    // The engine works in place: every preview starts again from the undo copy.
    if (previewed_) document_->RestoreUndo();
    else document_->SaveUndo();
    std::array<bool, 4> additive{};
    std::array<double, 4> value{};
    // Each sign and number is reduced to a flag and a value, the form in which the engine takes
    // the four steps.
    for (int i = 0; i < 4; ++i) value[i] = MergeStepValue(signs_[i]->currentIndex(), steps_[i]->GetValue(), additive[i]);
    MergeFilter(document_->Image(), second_->Image(), operation_->currentIndex(), additive[0], additive[1], additive[2],
                additive[3], value[0], value[1], value[2], value[3]);
    document_->UpdateDataRange();
    // For integer data the range and background are brought to whole numbers as well: 12.4 becomes
    // 12 and 12.5 becomes 13.
    if (!document_->IsFloatData()) {
        TQImage& image = document_->Image();
        image.Minimum = std::round(image.Minimum);
        image.Maximum = std::round(image.Maximum);
        image.Background = std::round(image.Background);
    }
    document_->UpdateAllViews();
    previewed_ = true;
    dirty_ = false;
}

void TFormMerge::ButRealtimeClick() {
    const bool down = !butRealtime_->Down();
    butRealtime_->SetDown(down);
    butPreview_->SetDown(down);
    // Switching on shows a first result at once. After that, Changed starts a preview for each new
    // setting while the button is down.
    if (down && !previewed_) ButPreviewClick();
}

void TFormMerge::ButOKClick() {
    if (document_ != nullptr) {
        // A clean preview is already the final result in the document, so it is not computed
        // again.
        if (dirty_) {
            ButPreviewClick();
            document_->UpdateDataRange();
            document_->UpdateAllViews();
        }
        // Nothing merged (images of different sizes) leaves the document as it was.
        if (previewed_) document_->SetModified(true);
    }
    accept();
}

void TFormMerge::reject() {
    // Without a preview nothing was written and no copy was saved, so restoring would bring back
    // an unrelated older state.
    if (document_ != nullptr && previewed_) {
        document_->RestoreUndo();
        UndoImage().SetId(0);
        document_->UpdateAllViews();
    }
    QDialog::reject();
}
