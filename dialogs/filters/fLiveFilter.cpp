#include "dialogs/filters/fLiveFilter.h"

#include "core/ImaColor.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "dialogs/DialogParts.h"
#include "dialogs/filters/LiveFilterRules.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCBars.h"
#include "views/controls/FCButton.h"
#include "views/controls/FCLang.h"
#include "views/controls/HelpKey.h"
#include "views/controls/ToolWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
TXMButton* AddButton(QHBoxLayout* row, QWidget* form, const QString& caption, const char* name) {
    auto* button = new TXMButton(form);
    button->setText(caption);
    button->setObjectName(name);
    row->addWidget(button);
    return button;
}
} // namespace

void ShadeControls(TMXTrack& slider, std::initializer_list<TNumEdit*> edits, bool inUse) {
    slider.SetBarColor(GetSystemColor(inUse ? COLOR_WINDOW : COLOR_BTNFACE));
    for (TNumEdit* edit : edits) {
        SetEditColour(*edit, inUse);
        QPalette palette = edit->palette();
        const QColor text = inUse ? QApplication::palette().color(QPalette::Text) : QColor(Qt::gray);
        palette.setColor(QPalette::Text, text);
        edit->setPalette(palette);
        SetNumEditGrayed(*edit, !inUse);
    }
}

TLiveFilterForm::TLiveFilterForm(QWidget* owner, TBoundDialog slot, const QString& caption, int helpContext,
                                 TButtons buttons)
    : QWidget(owner, kToolWindowFlags), slot_(slot), helpContext_(helpContext) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    SetHelpContext(*this, helpContext);
    auto* column = new QVBoxLayout(this);
    grid_ = new QGridLayout;
    column->addLayout(grid_);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    if (buttons.Preview) {
        butPreview_ = AddButton(row, this, "Preview", "ButPreview");
        connect(butPreview_, &QPushButton::clicked, this, &TLiveFilterForm::ButPreviewClick);
    }
    if (buttons.Preview && buttons.Realtime) {
        butRealtime_ = AddButton(row, this, "Realtime", "ButRealtime");
        connect(butRealtime_, &QPushButton::clicked, this, &TLiveFilterForm::ButRealtimeClick);
    }
    if (buttons.Compare) {
        butCompare_ = AddButton(row, this, "Compare", "ButCompare");
        // Its place is kept while hidden, so OK and Cancel stay where the user expects them.
        KeepPlaceWhenHidden(*butCompare_);
        butCompare_->setVisible(false);
        connect(butCompare_, &QPushButton::clicked, this, &TLiveFilterForm::ButCompareClick);
    }
    row->addStretch();
    connect(AddButton(row, this, "OK", "ButOK"), &QPushButton::clicked, this, &TLiveFilterForm::ButOKClick);
    connect(AddButton(row, this, "Cancel", "ButCa"), &QPushButton::clicked, this, &TLiveFilterForm::ButCaClick);
    connect(AddButton(row, this, "Help", "ButHe"), &QPushButton::clicked, this, &TLiveFilterForm::ButHeClick);
    DocumentServices().BoundDialog(slot_) = this;
    Options().RestoreFormPosition(*this);
}

TLiveFilterForm::~TLiveFilterForm() {
    TDocumentBoundDialog*& reference = DocumentServices().BoundDialog(slot_);
    if (reference == this) reference = nullptr;
}

void TLiveFilterForm::SetDocument(TVelmoDocument& document) {
    (new TFCLang(this))->Translate();
    document_ = &document;
}

void TLiveFilterForm::CloseIfDocument(TVelmoDocument& document) {
    if (document_ != &document) return;
    document_ = nullptr;
    close();
}

bool TLiveFilterForm::RealtimeDown() const { return butRealtime_ != nullptr && butRealtime_->Down(); }

TLiveParameter& TLiveFilterForm::AddParameter(const QString& label, int sliderMin, int sliderMax, double editMin,
                                              double editMax, double increment, std::function<double(int)> valueOf,
                                              std::function<int(double)> positionOf) {
    TLiveParameter& parameter = parameters_.emplace_back();
    const int row = grid_->rowCount();
    parameter.Label = new QLabel(label, this);
    parameter.Slider = new TMXTrack(this);
    parameter.Slider->SetMinValue(sliderMin);
    parameter.Slider->SetMaxValue(sliderMax);
    parameter.Edit = new TNumEdit(this);
    parameter.Edit->SetMinValue(editMin);
    parameter.Edit->SetMaxValue(editMax);
    parameter.Edit->SetIncrement(increment);
    parameter.ValueOf = std::move(valueOf);
    parameter.PositionOf = std::move(positionOf);
    grid_->addWidget(parameter.Label, row, 0);
    grid_->addWidget(parameter.Slider, row, 1);
    grid_->addWidget(parameter.Edit, row, 2);
    connect(parameter.Slider, &TMXTrack::Change, this, [this, &parameter] {
        // Only a slider the user moves writes its edit; the edit then moves nothing back.
        if (!parameter.Slider->hasFocus()) return;
        fromSlider_ = true;
        parameter.Edit->SetValue(parameter.ValueOf(parameter.Slider->Value()));
        fromSlider_ = false;
    });
    connect(parameter.Edit, &QLineEdit::textChanged, this, [this, &parameter] { EditChanged(parameter); });
    return parameter;
}

TLiveParameter& TLiveFilterForm::AddPercent(const QString& label, double editMax, double increment, double initial) {
    TLiveParameter& parameter = AddParameter(label, 0, 1000, 0, editMax, increment, PercentOfPosition, PositionOfPercent);
    SetParameterValue(parameter, initial);
    return parameter;
}

TLiveParameter& TLiveFilterForm::AddExpValue(const QString& label, double editMax, double top, double curvature,
                                             double fineStep, double initial) {
    TLiveParameter& parameter = AddParameter(
        label, 0, 1000, 0, editMax, fineStep, [top, curvature](int p) { return ExpValueOfPosition(p, top, curvature); },
        [top, curvature](double v) { return PositionOfExpValue(v, top, curvature); });
    parameter.Edit->SetPrecision(3);
    TNumEdit* edit = parameter.Edit;
    parameter.Changed = [edit, fineStep](double v) { edit->SetIncrement(SigmaIncrement(v, fineStep)); };
    SetParameterValue(parameter, initial);
    return parameter;
}

QCheckBox* TLiveFilterForm::AddCheck(const QString& label, bool initial) {
    auto* box = new QCheckBox(label, this);
    box->setChecked(initial);
    grid_->addWidget(box, grid_->rowCount(), 1);
    connect(box, &QCheckBox::toggled, this, [this] {
        dirty_ = true;
        ParameterChanged();
    });
    return box;
}

void TLiveFilterForm::SetParameterValue(TLiveParameter& parameter, double value) {
    parameter.Edit->SetValue(value);
    parameter.Slider->SetValue(parameter.PositionOf(parameter.Edit->GetValue()));
}

double TLiveFilterForm::Value(int index) { return parameters_[index].Edit->GetValue(); }

void TLiveFilterForm::EditChanged(TLiveParameter& parameter) {
    dirty_ = true;
    const double value = parameter.Edit->GetValue();
    if (!fromSlider_ || !parameter.Slider->hasFocus()) parameter.Slider->SetValue(parameter.PositionOf(value));
    if (parameter.Changed) parameter.Changed(value);
    ParameterChanged();
}

void TLiveFilterForm::ParameterChanged() {
    if (RealtimeDown()) ButPreviewClick();
}

void TLiveFilterForm::ButPreviewClick() {
    if (document_ == nullptr) return;
    Compute(*document_);
    AfterCompute(*document_);
    previewed_ = true;
    dirty_ = false;
    ShowResultState();
}

void TLiveFilterForm::AfterCompute(TVelmoDocument& document) {
    document.UpdateDataRangeRounded();
    document.UpdateAllViews();
}

void TLiveFilterForm::ShowResultState() {
    if (butCompare_ != nullptr) butCompare_->setVisible(true);
    showingResult_ = true;
}

void TLiveFilterForm::ButRealtimeClick() {
    if (butRealtime_ == nullptr) return;
    const bool down = !butRealtime_->Down();
    butRealtime_->SetDown(down);
    butPreview_->SetDown(down);
    if (!down) {
        if (!parameters_.empty()) parameters_.front().Slider->setFocus();
    } else if (PreviewWhenRealtimeGoesDown()) {
        ButPreviewClick();
    }
}

void TLiveFilterForm::ButCompareClick() {
    if (document_ == nullptr) return;
    if (showingResult_) document_->CompareWithPrevious();
    else document_->UpdateAllViews();
    showingResult_ = !showingResult_;
}

void TLiveFilterForm::ButOKClick() {
    if (document_ != nullptr) {
        const bool wasDirty = dirty_;
        if (PreviewOnOk()) ButPreviewClick();
        FinishOk(*document_, wasDirty);
        StoreValues();
        document_->SetModified(true);
    } else {
        // A dialog made without a document asks the values of a macro step: they are all it gives.
        StoreValues();
    }
    close();
}

void TLiveFilterForm::FinishOk(TVelmoDocument& document, bool) {
    if (!showingResult_) document.UpdateAllViews();
}

void TLiveFilterForm::ButCaClick() {
    if (document_ != nullptr) Cancel(*document_);
    close();
}

void TLiveFilterForm::Cancel(TVelmoDocument& document) {
    if (!previewed_) return;
    document.RestoreUndo();
    UndoImage().SetId(0);
    document.UpdateAllViews();
}

void TLiveFilterForm::ButHeClick() {
    ShowHelpContext(helpContext_);
}

void TLiveFilterForm::closeEvent(QCloseEvent* event) {
    Options().StoreFormPosition(*this);
    event->accept();
}
