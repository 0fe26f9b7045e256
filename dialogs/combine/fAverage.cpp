/*
 * Two weight fields and a slider are kept in step: a change in whichever control has the focus is
 * passed to the other two. The slider and edSel_ hold the second image's weight, and edSorg_ holds
 * the rest up to 100. Such a change ends in Recompute, which writes the mix straight into the
 * active document's pixels. The dialog restores the undo copy but does not save one, so that copy
 * must exist before the first change. SetDocuments has to come before the dialog is shown, because
 * showEvent takes the names from there.
 */
#include "dialogs/combine/fAverage.h"

#include "core/ImaColor.h"
#include "dialogs/DialogParts.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCBars.h"
#include "views/controls/FCLang.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Both fields start at 50, like the slider, so the weights add up to 100 before anything is
// touched.
TNumEdit* NewWeightEdit(QWidget* parent, const char* name) {
    TNumEdit* edit = NewNumberEdit(parent, name, 0, 100, 1, 50);
    edit->SetAlwaysInteger(true);
    return edit;
}
} // namespace

TFormAverage::TFormAverage(QWidget* parent)
    : QDialog(parent), edSorg_(NewWeightEdit(this, "EdSorg")), edSel_(NewWeightEdit(this, "EdSel")),
      tbAvg_(new TMXTrack(this)), labFirst_(new QLabel(this)), labSecond_(new QLabel(this)) {
    setObjectName("FormAverage");
    setWindowTitle("Weighted average");
    tbAvg_->setObjectName("TbAvg");
    tbAvg_->SetMinValue(0);
    tbAvg_->SetMaxValue(100);
    tbAvg_->SetValue(50);
    auto* grid = new QGridLayout;
    grid->addWidget(labFirst_, 0, 0);
    grid->addWidget(edSorg_, 0, 1);
    grid->addWidget(new QLabel("%", this), 0, 2);
    grid->addWidget(labSecond_, 1, 0);
    grid->addWidget(edSel_, 1, 1);
    grid->addWidget(new QLabel("%", this), 1, 2);
    grid->addWidget(tbAvg_, 2, 0, 1, 3);
    QPushButton* ok = nullptr;
    auto* all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addLayout(NewButtonRow(*this, 616, ok));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(tbAvg_, &TMXTrack::Change, this, &TFormAverage::SliderChanged);
    for (TNumEdit* edit : {edSorg_, edSel_}) {
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { EditChanged(edit); });
    }
    TFCLang(this).Translate();
}

bool TFormAverage::Execute(TVelmoDocument& document, TVelmoDocument& second) {
    SetDocuments(document, second);
    return exec() == QDialog::Accepted;
}

// Only pointers are kept, so both documents must outlive the use of the dialog.
void TFormAverage::SetDocuments(TVelmoDocument& document, TVelmoDocument& second) {
    document_ = &document;
    second_ = &second;
}

void TFormAverage::showEvent(QShowEvent* event) {
    const std::pair<QLabel*, TVelmoDocument*> labels[] = {{labFirst_, document_}, {labSecond_, second_}};
    for (const auto& [label, document] : labels) {
        if (document == nullptr) continue;
        const QString name = QString::fromStdString(document->NumberedName());
        label->setText(name);
        label->setToolTip(name);
    }
    QDialog::showEvent(event);
}

// At most two typed characters: 100 comes from the slider or from the other weight.
bool TFormAverage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // The cast holds because the filter is installed on the two weight fields alone.
        auto* edit = static_cast<TNumEdit*>(watched);
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        const bool printable = !typed.isEmpty() && typed.at(0).isPrint();
        // Selected text is not counted, since the key would replace it. With "50" fully selected,
        // 2 - 2 = 0 and the key passes; with nothing selected, 2 >= 2 and it is swallowed here.
        // Backspace and the arrow keys give no printable text and pass.
        if (printable && edit->text().size() - edit->selectedText().size() >= 2) return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFormAverage::SliderChanged() {
    // When EditChanged moves the slider, the focus is in a field and this returns, so the controls
    // cannot set each other in a circle.
    if (!tbAvg_->hasFocus()) return;
    edSel_->SetValue(tbAvg_->Value());
    edSorg_->SetValue(100 - tbAvg_->Value());
    Recompute();
}

void TFormAverage::EditChanged(TNumEdit* edit) {
    if (!edit->hasFocus()) return;
    // Typing 30 here puts the slider and the second weight at 70; typing 30 in the other field
    // puts the slider at 30 and this one at 70.
    if (edit == edSorg_) {
        tbAvg_->SetValue(100 - edSorg_->AsInteger());
        edSel_->SetValue(tbAvg_->Value());
    } else {
        tbAvg_->SetValue(edSel_->AsInteger());
        edSorg_->SetValue(100 - tbAvg_->Value());
    }
    Recompute();
}

void TFormAverage::Recompute() {
    if (document_ == nullptr || second_ == nullptr) return;
    // The mix overwrites the image, so without this each change would be blended into the previous
    // result instead of the original pixels. Weights of 30 and 70 then become the factors 0.3 and
    // 0.7.
    document_->RestoreUndo();
    document_->Image().AddWeighted(second_->Image(), static_cast<float>(edSorg_->GetValue() / 100),
                                   static_cast<float>(edSel_->GetValue() / 100));
    document_->UpdateAllViews();
}
