/*
 * Edits of the level fields go through LevelChanged, which marks the form dirty and tells the base
 * form. Compute hands the engine the document's image together with the undo image, and the down
 * state of butArea_ decides between bands and area. The offset slider shifts the levels from
 * baseMin_ and baseMax_, which follow the fields unless the slider itself has the focus. For modal
 * use, ExecuteModal runs an event loop that closeEvent ends, and StoreValues reports the OK
 * through accepted_.
 */
#include "dialogs/combine/fIsoph.h"

#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "core/LibNumText.h"
#include "dialogs/combine/CombineRules.h"
#include "dialogs/DialogParts.h"
#include "engine/IPGradient.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCBars.h"
#include "views/controls/FCButton.h"
#include "views/controls/FCLang.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

TFormIsoph::TFormIsoph(QWidget* owner)
    : TLiveFilterForm(owner, TBoundDialog::Isophotes, "Isophotes", 312, {true, false, true}),
      edMin_(NewNumberEdit(this, "EdMin", -1e9, 1e9, 1, Remembered().Min)),
      edMax_(NewNumberEdit(this, "EdMax", -1e9, 1e9, 1, Remembered().Max)),
      edStep_(NewNumberEdit(this, "EdStep", 1, 1e9, 1, Remembered().Step)), cbMono_(new QCheckBox("Monochrome", this)),
      labOffset_(new QLabel("Offset", this)), tbOffset_(new TMXTrack(this)), results_(new QWidget(this)),
      labPixels_(new QLabel(results_)), labSum_(new QLabel(results_)), butCalculate_(new QPushButton("Calculate ...", this)),
      butArea_(new TXMButton(this)) {
    edStep_->SetErrValue(100);
    cbMono_->setObjectName("CBMonoChrome");
    cbMono_->setChecked(Remembered().Monochrome);
    tbOffset_->setObjectName("TbOffset");
    tbOffset_->SetMinValue(-100);
    tbOffset_->SetMaxValue(100);
    tbOffset_->SetValue(0);
    butCalculate_->setObjectName("ButCalculate");
    butArea_->setObjectName("ButArea");
    butArea_->setText("Area ...");
    QGridLayout* grid = Grid();
    const std::tuple<const char*, TNumEdit*, QWidget*> rows[] = {
        {"Min", edMin_, butCalculate_}, {"Max", edMax_, butArea_}, {"Step", edStep_, cbMono_}};
    int row = 0;
    for (const auto& [label, edit, beside] : rows) {
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(beside, row++, 2);
        // A structured binding cannot be captured by name in C++17, so the pointer is copied into
        // changed.
        connect(edit, &QLineEdit::textChanged, this, [this, changed = edit] { LevelChanged(changed); });
    }
    const int offsetRow = row;
    grid->addWidget(labOffset_, offsetRow, 0);
    grid->addWidget(tbOffset_, offsetRow, 1, 1, 2);
    auto* counts = new QVBoxLayout(results_);
    counts->addWidget(labPixels_);
    counts->addWidget(labSum_);
    grid->addWidget(results_, offsetRow + 1, 0, 1, 3);
    labOffset_->setVisible(false);
    tbOffset_->setVisible(false);
    results_->setVisible(false);
    // The fields received their values before textChanged was connected, so LevelChanged has not
    // set the bases yet.
    baseMin_ = Remembered().Min;
    baseMax_ = Remembered().Max;
    connect(cbMono_, &QCheckBox::toggled, this, [this] {
        MarkDirty();
        ParameterChanged();
    });
    connect(tbOffset_, &TMXTrack::Change, this, &TFormIsoph::OffsetChanged);
    connect(butCalculate_, &QPushButton::clicked, this, &TFormIsoph::ButCalculateClick);
    connect(butArea_, &QPushButton::clicked, this, &TFormIsoph::ButAreaClick);
    // After the frame's own handler has turned the button.
    connect(ButRealtime(), &QPushButton::clicked, this, &TFormIsoph::RealtimeToggled);
}

TIsophValues& TFormIsoph::Remembered() {
    static TIsophValues values;
    return values;
}

void TFormIsoph::SetDocument(TVelmoDocument* document) {
    // This path leaves before the base form gets a document and before FirstUse is cleared, so a
    // macro query does not use up the starting levels meant for the first real image.
    if (document == nullptr) {
        (new TFCLang(this))->Translate();
        for (QPushButton* button : {static_cast<QPushButton*>(butArea_), static_cast<QPushButton*>(ButPreview()),
                                    static_cast<QPushButton*>(ButRealtime()), butCalculate_})
            button->setEnabled(false);
        return;
    }
    TLiveFilterForm::SetDocument(*document);
    TIsophValues& remembered = Remembered();
    if (!remembered.FirstUse) return;
    remembered.FirstUse = false;
    const TQImage& image = document->Image();
    // FirstUse is already cleared here, so the starting levels are offered once, whatever the
    // image. Data from 0 to 255 gets 40 to 200 in steps of 80, that is 40, 120 and 200; an image
    // reaching 4000 keeps the wide defaults.
    if (image.Minimum < 0 || image.Maximum > 255) return;
    remembered.Min = 40;
    remembered.Max = 200;
    remembered.Step = 80;
    // The constructor has already filled the fields from the old values, so changing the
    // remembered set alone would not show.
    edMin_->SetValue(40);
    edMax_->SetValue(200);
    edStep_->SetValue(80);
}

// The result lives on this stack frame and StoreValues writes it through accepted_. Both pointers
// are therefore cleared before returning, so that later events on the form cannot reach dead
// locals.
bool TFormIsoph::ExecuteModal() {
    bool accepted = false;
    QEventLoop loop;
    accepted_ = &accepted;
    modalLoop_ = &loop;
    // Qt ignores a change of modality on a visible window, so this has to precede show.
    setWindowModality(Qt::ApplicationModal);
    show();
    loop.exec();
    // The form is only waiting to be deleted now.
    accepted_ = nullptr;
    modalLoop_ = nullptr;
    return accepted;
}

void TFormIsoph::closeEvent(QCloseEvent* event) {
    TLiveFilterForm::closeEvent(event);
    // The loop pointer is null when the form is used without ExecuteModal.
    if (modalLoop_ != nullptr) modalLoop_->quit();
}

bool TFormIsoph::AreaMode() const { return butArea_->Down(); }

void TFormIsoph::ButPreviewClick() {
    // ButCalculateClick sets three fields in a row, and previews asked for in between would use a
    // half-changed set of levels. They are dropped here, and one preview follows at the end.
    if (!calculating_) TLiveFilterForm::ButPreviewClick();
}

void TFormIsoph::Compute(TVelmoDocument& document) {
    const auto low = static_cast<float>(edMin_->GetValue());
    const auto high = static_cast<float>(edMax_->GetValue());
    // Area mode uses only the two limits; the step plays no part, which is why ButAreaClick greys
    // its field.
    if (AreaMode()) {
        double sum = 0;
        int32_t count = 0;
        IsoPhotesArea(document.Image(), UndoImage(), cbMono_->isChecked(), sum, count, low, high);
        ShowCounts(count, sum);
    } else {
        IsoPhotesFilter(document.Image(), UndoImage(), cbMono_->isChecked(), low, high,
                        static_cast<float>(edStep_->GetValue()));
    }
}

void TFormIsoph::ShowCounts(int64_t count, double sum) {
    labPixels_->setText(QString::fromStdString("Pixels = " + FormatInt(count)));
    labSum_->setText(QString::fromStdString(TranslateString("Sum") + " = " + FormatGeneral(sum)));
}

void TFormIsoph::LevelChanged(TNumEdit* edit) {
    MarkDirty();
    ParameterChanged();
    // While the slider is being moved the bases must stay put. Otherwise each shifted level would
    // become the new base and the offsets would pile up.
    if (edit == edMin_ && !tbOffset_->hasFocus()) baseMin_ = edMin_->GetValue();
    if (edit == edMax_ && !tbOffset_->hasFocus()) baseMax_ = edMax_->GetValue();
    // Typing a level makes it the new starting point and puts the slider back to 0. The maximum
    // counts only in area mode, because the slider does not move it otherwise.
    const bool resets = edit != edMax_ || AreaMode();
    if (resets && edit->hasFocus()) tbOffset_->SetValue(0);
}

void TFormIsoph::OffsetChanged() {
    // Setting the slider back to 0 from code must not shift the levels, so only a slider with the
    // focus gets past this.
    if (!tbOffset_->hasFocus()) return;
    const double step = edStep_->GetValue();
    edMin_->SetValue(IsophoteOffsetLevel(baseMin_, step, tbOffset_->Value()));
    if (AreaMode()) edMax_->SetValue(IsophoteOffsetLevel(baseMax_, step, tbOffset_->Value()));
}

void TFormIsoph::RealtimeToggled() {
    const bool down = RealtimeDown();
    labOffset_->setVisible(down);
    tbOffset_->setVisible(down);
    // The slider is hidden now and its focus steers LevelChanged, so the focus is given to OK. The
    // button is found by its object name, which must stay ButOK.
    if (!down) findChild<QPushButton*>("ButOK")->setFocus();
}

void TFormIsoph::ButCalculateClick() {
    if (Document() == nullptr) return;
    float p20 = 0, p98 = 0;
    // Measured on the undo image, so an isophote preview already shown does not distort the
    // suggested levels.
    GetPercentileRange(UndoImage().Plane1(), p20, p98, 0.20, 0.98);
    calculating_ = true;
    tbOffset_->SetValue(0);
    edMin_->SetValue(NiceRound(p20));
    edMax_->SetValue(NiceRound(p98));
    // A sixth of the range between the two percentiles: 100 and 700 give 600 / 6 = 100, which
    // NiceStep then turns into the field's value.
    edStep_->SetValue(NiceStep((p98 - p20) / 6.0));
    calculating_ = false;
    if (RealtimeDown()) ButPreviewClick();
}

void TFormIsoph::ButAreaClick() {
    // The click does not turn the button by itself here; the state is read first and set further
    // down. The preview has to come after SetDown, since Compute asks AreaMode.
    const bool entering = !AreaMode();
    SetFieldGreyed(*edStep_, entering);
    if (entering) ShowCounts(0, 0);
    results_->setVisible(entering);
    adjustSize();
    butArea_->SetDown(entering);
    // Lets the resized form be laid out and painted before the preview starts.
    QCoreApplication::processEvents();
    if (RealtimeDown()) ButPreviewClick();
}

void TFormIsoph::StoreValues() {
    TIsophValues& remembered = Remembered();
    remembered.Min = edMin_->GetValue();
    remembered.Max = edMax_->GetValue();
    remembered.Step = edStep_->GetValue();
    remembered.Monochrome = cbMono_->isChecked();
    // Null outside ExecuteModal. It must be written before the form closes, because the waiting
    // loop returns the flag after that.
    if (accepted_ != nullptr) *accepted_ = true;
}
