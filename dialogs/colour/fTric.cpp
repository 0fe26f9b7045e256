/*
 * Composes up to three channel images into a preview and offers the same composition to the
 * caller. The slots, cmy_, alignment_ and the balance controls are the shared state: a handler
 * changes part of it and then calls UpdatePreview, which recomposes at the size of the reference
 * document, renders, and refreshes captions and labels. Prepare fills the slots before the modal
 * loop; afterwards the caller reads ReferenceDocument, Compose and CopyDisplayTo. The slots are
 * plain pointers to documents this dialog never deletes, so ForgetDocument has to run before one
 * of them goes away.
 */
#include "dialogs/colour/fTric.h"

#include "core/ImaColor.h"
#include "core/LibAutosave.h"
#include "core/LibLang.h"
#include "core/uVelmorix.h"
#include "dialogs/colour/ColorDialogParts.h"
#include "engine/ImageShift.h"
#include "views/ImaPanel.h"
#include "views/VelmoDocument.h"
#include "views/controls/AutosaveForm.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCLang.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Caption and text colour of one channel button. Both tables below are indexed like channels_, so
// slot 0 is Red or Cyan depending on cmy_.
struct TChannelLook {
    const char* Name;
    QColor Colour;
};
constexpr int kNameLength = 26;
constexpr int kTrichromyHelpTopic = 920;
const TChannelLook kRgbLooks[3] = {{"Red", {208, 48, 16}}, {"Green", {16, 144, 16}}, {"Blue", {16, 48, 224}}};
const TChannelLook kCmyLooks[3] = {{"Cyan", {10, 160, 200}}, {"Magenta", {180, 20, 180}}, {"Yellow", {174, 174, 10}}};

// Read while the click is being handled. ShiftClick and RotationClick take the answer as an
// argument, so they can also be called without a keyboard.
bool ShiftHeld() { return (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) != 0; }

} // namespace

// The order of the last steps matters: RestoreForm works on the finished widgets, UpdateLabels
// then reads rbNone_ as it stands after that, and the dialog registers itself only once it is
// built.
TFormTric::TFormTric(QWidget* parent) : QDialog(parent) {
    setObjectName("FormTric");
    setWindowTitle("Trichromy");
    setSizeGripEnabled(true);
    auto* column = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    column->addLayout(top);

    const char* buttonNames[] = {"ButImR", "ButImG", "ButImB"};
    for (int k = 0; k < 3; ++k) {
        channelButtons_[k] = new QPushButton(this);
        channelButtons_[k]->setObjectName(buttonNames[k]);
        // The property counts from 1, while the lambda and channels_ count from 0.
        channelButtons_[k]->setProperty("channel", k + 1);
        top->addWidget(channelButtons_[k], k, 0);
        connect(channelButtons_[k], &QPushButton::clicked, this, [this, k] { ChooseChannel(k); });
    }
    butRgbCmy_ = new QPushButton("RGB / CMY", this);
    butRgbCmy_->setObjectName("ButRgbCmy");
    auto* reset = new QPushButton("Reset", this);
    top->addWidget(butRgbCmy_, 3, 0);
    top->addWidget(reset, 4, 0);
    connect(butRgbCmy_, &QPushButton::clicked, this, &TFormTric::ButRgbCmyClick);
    connect(reset, &QPushButton::clicked, this, &TFormTric::ButResetClick);

    auto* align = new QGroupBox("Align", this);
    auto* alignGrid = new QGridLayout(align);
    rbNone_ = Tagged(new QRadioButton("None", align), "RBAlignNone");
    rbManual_ = Tagged(new QRadioButton("Manual", align), "RBAlignManual");
    rbAuto_ = Tagged(new QRadioButton("Automatic", align), "RBAlignAuto");
    rbNone_->setChecked(true);
    alignGrid->addWidget(rbNone_, 0, 0);
    alignGrid->addWidget(rbManual_, 0, 1);
    alignGrid->addWidget(rbAuto_, 0, 2);
    connect(rbNone_, &QRadioButton::clicked, this, &TFormTric::AlignNoneClick);
    connect(rbManual_, &QRadioButton::clicked, this, &TFormTric::AlignManualClick);
    connect(rbAuto_, &QRadioButton::clicked, this, &TFormTric::AlignAutoClick);
    const char* arrows[] = {"<", ">", "^", "v"};
    // Two rows of four arrows: tag & 3 picks the sign and 1 + tag / 4 the row, so tag 5 is ">" in
    // row 2, column 1. ShiftArrow receives the same tag, so this layout and its numbering must
    // change together.
    for (int tag = 0; tag < 8; ++tag) {
        auto* button = new QPushButton(arrows[tag & 3], align);
        button->setProperty("shiftTag", tag);
        alignGrid->addWidget(button, 1 + tag / 4, tag % 4);
        connect(button, &QPushButton::clicked, this, [this, tag] { ShiftClick(tag, ShiftHeld()); });
    }
    const char* turns[] = {"-", "+", "-", "+"};
    // The rotation buttons continue the arrow rows in columns 4 and 5: tag 3 is "+" in row 2,
    // column 5.
    for (int tag = 0; tag < 4; ++tag) {
        auto* button = new QPushButton(turns[tag], align);
        button->setProperty("rotationTag", tag);
        alignGrid->addWidget(button, 1 + tag / 2, 4 + tag % 2);
        connect(button, &QPushButton::clicked, this, [this, tag] { RotationClick(tag, ShiftHeld()); });
    }
    // Same order as the values array in UpdateLabels, which fills label k from value k.
    const char* labelNames[] = {"LabRedShiftX", "LabRedShiftY", "LabBluShiftX",
                                "LabBluShiftY", "LabRedRot",    "LabBluRot"};
    for (int k = 0; k < 6; ++k) {
        alignLabels_[k] = new QLabel(align);
        alignLabels_[k]->setObjectName(labelNames[k]);
        alignGrid->addWidget(alignLabels_[k], 3, k);
    }
    top->addWidget(align, 0, 1, 5, 1);

    balance_ = BalanceGroup(this, {"EdCR", "EdCG", "EdCB"}, kNoMulMethod, kNoBiasMethod, 0);
    top->addWidget(balance_.Group, 0, 2, 5, 1);

    auto* post = new QGroupBox("Post-processing", this);
    auto* postColumn = new QVBoxLayout(post);
    cbBalance_ = Tagged(new QCheckBox("Color balance", post), "CBBalance");
    cbCurves_ = Tagged(new QCheckBox("Color curves", post), "CBCurves");
    cbFringes_ = Tagged(new QCheckBox("Reduce color fringes", post), "CBColorFringes");
    cbClamp_ = Tagged(new QCheckBox("Clamp range", post), "CBClamp");
    for (QCheckBox* box : {cbBalance_, cbCurves_, cbFringes_, cbClamp_}) postColumn->addWidget(box);
    top->addWidget(post, 0, 3, 5, 1);

    const TPreviewRow row = AddPreviewRow(*this, *column, kTrichromyHelpTopic);
    panel_ = row.Panel;
    ok_ = row.Ok;
    connect(ok_, &QPushButton::clicked, this, &TFormTric::ButOKClick);
    connect(row.Cancel, &QPushButton::clicked, this, &TFormTric::ButCancelClick);

    RestoreForm(Autosaver(), *this);
    const TTrichromyOptions& options = Options().Trichromy;
    BindBalance(balance_, this, UserMultipliers(options), UserBiases(options), [this] { UpdatePreview(false); });
    preview_ = new TColorPreview(*this, *panel_, *ok_);
    preview_->WatchEdits();
    UpdateCaptions();
    UpdateLabels();
    (new TFCLang(this))->Translate();
    // Registered so that ForgetDocument can be reached when a document closes; the destructor
    // takes the entry back.
    DocumentServices().BoundDialog(TBoundDialog::Trichromy) = this;
}

TFormTric::~TFormTric() {
    // A reference, so that the assignment reaches the registry itself. The entry is cleared only
    // while it still points here; one made later by another dialog stays.
    TDocumentBoundDialog*& slot = DocumentServices().BoundDialog(TBoundDialog::Trichromy);
    if (slot == this) slot = nullptr;
}

const TQImage& TFormTric::PreviewImage() const { return preview_->Image(); }

TVelmoDocument* TFormTric::ReferenceDocument() const {
    // Green comes first because the other two planes are aligned on it, then red, then blue. With
    // only red and blue chosen, red is the reference.
    for (int k : {1, 0, 2})
        if (channels_[k] != nullptr) return channels_[k];
    return nullptr;
}

bool TFormTric::HasAllImages() const {
    return channels_[0] != nullptr && channels_[1] != nullptr && channels_[2] != nullptr;
}

bool TFormTric::ColorBalance() const { return cbBalance_->isChecked(); }
bool TFormTric::ColorCurves() const { return cbCurves_->isChecked(); }
bool TFormTric::ColorFringes() const { return cbFringes_->isChecked(); }
bool TFormTric::ClampRange() const { return cbClamp_->isChecked(); }

// One document can sit in several slots, so the loop clears each match instead of stopping at the
// first. The preview is not redrawn here.
void TFormTric::ForgetDocument(TVelmoDocument& document) {
    for (TVelmoDocument*& channel : channels_)
        if (channel == &document) channel = nullptr;
}

TTrichromySettings TFormTric::Settings() const {
    TTrichromySettings settings;
    settings.Alignment = alignment_;
    // Travels separately from the shifts: with None selected the composer is told not to align,
    // whatever values alignment_ holds.
    settings.Aligned = !rbNone_->isChecked();
    settings.Cmy = cmy_;
    settings.MulMethod = balance_.MulMethod->currentIndex();
    settings.BiasMethod = balance_.BiasMethod->currentIndex();
    settings.Mul = balance_.MulEdits->Values();
    settings.Bias = balance_.BiasEdits->Values();
    return settings;
}

namespace {
// Turns an empty slot into a null image, so an incomplete set can be passed to the composer.
const TQImage* ImageOf(const TVelmoDocument* document) { return document != nullptr ? &document->Image() : nullptr; }
} // namespace

// Uses the sources and settings of the preview, but always with autoRange false. The coefficients
// returned in used are dropped, since only the preview displays them.
void TFormTric::Compose(TQImage& target) {
    TWhiteBalanceData used;
    TrichromyComposition(target, ImageOf(channels_[0]), ImageOf(channels_[1]), ImageOf(channels_[2]), Settings(),
                         false, used);
}

void TFormTric::CopyDisplayTo(TQImage& target) const { preview_->Image().CopyVisuTo(target); }

void TFormTric::UpdateCaptions() {
    const TChannelLook* looks = cmy_ ? kCmyLooks : kRgbLooks;
    for (int k = 0; k < 3; ++k) {
        // An empty slot shows its filter in brackets, such as "[ Red ]", or "[ Cyan ]" once cmy_
        // is set.
        const std::string caption = channels_[k] != nullptr
                                        ? ShortenedName(channels_[k]->NumberedName(), kNameLength)
                                        : std::string("[ ") + looks[k].Name + " ]";
        channelButtons_[k]->setText(QString::fromStdString(caption));
        QPalette palette = channelButtons_[k]->palette();
        palette.setColor(QPalette::ButtonText, looks[k].Colour);
        channelButtons_[k]->setPalette(palette);
    }
}

void TFormTric::UpdateLabels() {
    // Rotations are shown at half their stored value: a RedRot of 3 reaches AlignmentLabel as 1.5.
    const double values[6] = {alignment_.RedX,  alignment_.RedY,       alignment_.BlueX,
                              alignment_.BlueY, alignment_.RedRot / 2, alignment_.BlueRot / 2};
    // Grey tells the user that the values are not applied while None is selected.
    const QColor colour = rbNone_->isChecked() ? QColor(144, 144, 144) : QColor(Qt::black);
    for (int k = 0; k < 6; ++k) {
        alignLabels_[k]->setText(QString::fromStdString(AlignmentLabel(values[k])));
        QPalette palette = alignLabels_[k]->palette();
        palette.setColor(QPalette::WindowText, colour);
        alignLabels_[k]->setPalette(palette);
    }
}

// The common end of the handlers that change a slot or a setting. autoRange is handed to the
// composer; callers pass true only when no green image supplies the display settings.
void TFormTric::UpdatePreview(bool autoRange) {
    UpdateCaptions();
    TVelmoDocument* reference = ReferenceDocument();
    // With no image there is nothing to compose, but the labels are still refreshed so that an
    // alignment change shows.
    if (reference == nullptr) {
        preview_->Clear();
        UpdateLabels();
        return;
    }
    preview_->Resize(reference->Width(), reference->Height(), true);
    TWhiteBalanceData used;
    const bool all = TrichromyComposition(preview_->Image(), ImageOf(channels_[0]), ImageOf(channels_[1]),
                                          ImageOf(channels_[2]), Settings(), autoRange, used);
    // The fields take over the coefficients actually used only when the composer returns true;
    // otherwise they keep what they show.
    if (all) {
        balance_.MulEdits->ShowUsed({used.MulR, used.MulG, used.MulB});
        balance_.BiasEdits->ShowUsed({used.BiasR, used.BiasG, used.BiasB});
    }
    preview_->Render();
    UpdateLabels();
}

void TFormTric::Prepare() {
    // Slots are filled by channel letter only when all three are empty, so a choice from an
    // earlier showing is kept when the dialog opens again.
    if (channels_[0] == nullptr && channels_[1] == nullptr && channels_[2] == nullptr) {
        if (TDocumentRegistry* documents = DocumentServices().Documents)
            for (int k = 0; k < 3; ++k) channels_[k] = documents->FindByChannelLetter("RGB"[k]);
        KeepChannelsOnce(channels_[0], channels_[1], channels_[2]);
    }
    // The preview takes its display settings from green before it is rendered. Without green,
    // autoRange is true instead.
    if (channels_[1] != nullptr) channels_[1]->Image().CopyVisuTo(preview_->Image());
    UpdatePreview(channels_[1] == nullptr);
}

bool TFormTric::ShowTrichromy(QWidget* mainForm) {
    // Centred on the first showing only, so a position the user chose later is kept.
    if (!centred_) CentreOn(*this, mainForm);
    centred_ = true;
    Prepare();
    // Only OK ends with 1. Cancel ends with 2, and Escape with Qt's own 0, so both return false.
    return exec() == 1 && ReferenceDocument() != nullptr;
}

// The document must not be null. The newest choice wins: other slots of a different size are
// emptied, since the planes are composed at one size. Choosing a 1200 x 800 red next to a 1000 x
// 800 green empties the green slot.
void TFormTric::SetChannel(int index, TVelmoDocument* document) {
    channels_[index] = document;
    for (int k = 0; k < 3; ++k)
        if (k != index && channels_[k] != nullptr &&
            (channels_[k]->Width() != document->Width() || channels_[k]->Height() != document->Height()))
            channels_[k] = nullptr;
    if (index == 1) document->Image().CopyVisuTo(preview_->Image());
    // Tested after the size check, which may just have emptied the green slot.
    UpdatePreview(channels_[1] == nullptr);
}

void TFormTric::ChooseChannel(int index) {
    TDocumentServices& services = DocumentServices();
    // A single open document is taken without asking; with more, the Ask service chooses. A null
    // answer leaves the slot as it was.
    if (services.Documents == nullptr || services.Documents->Count() == 0) return;
    TVelmoDocument* chosen = nullptr;
    if (services.Documents->Count() == 1) chosen = services.Documents->ActiveDocument();
    else if (services.Ask != nullptr) chosen = services.Ask->SelectImage(channels_[index], "Select an image");
    if (chosen != nullptr) SetChannel(index, chosen);
}

// Empties the slots only; alignment and coefficients stay. UpdatePreview then finds no reference
// and clears the preview.
void TFormTric::ButResetClick() {
    channels_ = {};
    UpdatePreview(true);
}

void TFormTric::ButRgbCmyClick() {
    cmy_ = !cmy_;
    UpdatePreview(false);
}

void TFormTric::AlignNoneClick() {
    // setChecked does not emit clicked, so calling this from code does not run the handler twice.
    rbNone_->setChecked(true);
    alignment_.Clear();
    UpdatePreview(false);
}

// Keeps the current shifts, so the result of an automatic alignment can be refined with the
// arrows.
void TFormTric::AlignManualClick() {
    rbManual_->setChecked(true);
    UpdatePreview(false);
}

void TFormTric::AlignAutoClick() {
    rbAuto_->setChecked(true);
    // Shifts are measured against green, so all three images are needed; until then only the
    // button's state changes.
    if (!HasAllImages()) return;
    const TQImage& green = channels_[1]->Image();
    double rx = 0, ry = 0, bx = 0, by = 0;
    TImageShiftSource red = TImageShiftSource::None, blue = TImageShiftSource::None;
    // Both measurements must succeed. If red fails, blue is not even tried, and the whole
    // alignment is cleared below rather than left half done.
    const bool found = FindImageShift(green, channels_[0]->Image(), rx, ry, &red) &&
                       FindImageShift(green, channels_[2]->Image(), bx, by, &blue);
    // Planets align by their centres of light; the button says when that is how it was done.
    const bool byLight = found && (red == TImageShiftSource::CentreOfLight || blue == TImageShiftSource::CentreOfLight);
    rbAuto_->setText(QString::fromStdString(TranslateString("Automatic") +
                                            (byLight ? " (" + TranslateString("centre of light") + ")" : "")));
    // Only the shifts are replaced; the rotations keep their values. A measured rx of 3.5 is
    // stored as a RedX of -3.5.
    if (found) {
        // The composer moves a plane by the values it gets: back by the measured shift.
        alignment_.RedX = -rx;
        alignment_.RedY = -ry;
        alignment_.BlueX = -bx;
        alignment_.BlueY = -by;
    } else {
        alignment_.Clear();
    }
    UpdatePreview(false);
}

// The step is chosen anew for each click, so holding Shift affects that click alone.
void TFormTric::ShiftClick(int tag, bool shiftHeld) {
    step_ = ArrowStep(shiftHeld);
    ShiftArrow(alignment_, tag, step_);
    UpdatePreview(false);
}

void TFormTric::RotationClick(int tag, bool shiftHeld) {
    step_ = ArrowStep(shiftHeld);
    RotationArrow(alignment_, tag, step_);
    UpdatePreview(false);
}

void TFormTric::MulMethodChosen(int method) { balance_.MulEdits->Choose(method); }

void TFormTric::BiasMethodChosen(int method) { balance_.BiasEdits->Choose(method); }

// Coefficients and form state are saved even when no image is chosen; the result is then 2, so the
// caller composes nothing.
void TFormTric::ButOKClick() {
    TTrichromyOptions& options = Options().Trichromy;
    StoreUserValues(options, *balance_.MulEdits, *balance_.BiasEdits);
    StoreForm(Autosaver(), *this);
    done(ReferenceDocument() != nullptr ? 1 : 2);
}

// Saves nothing to the options, but slots and alignment stay in this object for the next showing.
void TFormTric::ButCancelClick() { done(2); }

// OK, Cancel and Escape all pass through here, so the preview is shrunk however the dialog closes.
// The next UpdatePreview with a reference resizes it again.
void TFormTric::done(int result) {
    preview_->Shrink();
    QDialog::done(result);
}
