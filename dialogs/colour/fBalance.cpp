/*
 * Changes the gain and offset of a colour document's three planes, writing the result into the
 * planes while the dialog is open. Bind starts a session by noting the display levels and sampling
 * the histograms. A moved track, a typed number or a reset picture then leads to ApplyChannel,
 * which recomputes one plane from its backup, resamples its histogram and refreshes the views.
 * Unbind has to follow the modal loop: it puts the backups back after a cancel and drops them in
 * both cases, while OK first copies them into the undo image. The flag settingTracks_ keeps the
 * balance handlers quiet while code sets several tracks in a row.
 */
#include "dialogs/colour/fBalance.h"

#include "core/ImaColor.h"
#include "core/LibUiHooks.h"
#include "dialogs/colour/ColourPanelBox.h"
#include "views/VelmoDocument.h"
#include "views/controls/FCBars.h"
#include "views/controls/FCLang.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {
// The vertical display tracks take the panel's height as well, so changing it resizes both.
constexpr int kHistoWidth = 362, kHistoHeight = 170;
constexpr const char* kChannelLetters[3] = {"R", "G", "B"};
const QColor kChannelColours[3] = {QColor(200, 40, 40), QColor(40, 160, 40), QColor(40, 40, 200)};

TMXTrack* NewTrack(QWidget* parent, const QString& name, int minValue, int maxValue, int marks, bool vertical) {
    auto* track = new TMXTrack(parent);
    track->setObjectName(name);
    track->SetMinValue(minValue);
    track->SetMaxValue(maxValue);
    track->SetIncrement(2);
    track->SetMarks(marks);
    track->SetVertical(vertical);
    if (vertical) track->setFixedSize(24, kHistoHeight);
    else track->setMinimumWidth(160);
    return track;
}

// The reset picture: a ring in the channel's colour.
QToolButton* NewResetPicture(QWidget* parent, int tag, const QColor& colour) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString("ResetPicture%1").arg(tag));
    QPixmap picture(12, 12);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2));
    painter.drawEllipse(2, 2, 8, 8);
    // Painting has to end before the pixmap is shared with the icon, since a pixmap should not be
    // copied while a painter is active on it.
    painter.end();
    button->setIcon(picture);
    button->setAutoRaise(true);
    button->setToolTip("Reset");
    return button;
}

// Needs the keypad modifier, so plus and minus of the main keyboard go on to QDialog as ordinary
// keys.
bool KeypadZoomKey(const QKeyEvent& event) {
    return (event.modifiers() & Qt::KeypadModifier) && (event.key() == Qt::Key_Plus || event.key() == Qt::Key_Minus);
}
} // namespace

// The display tracks and the histogram panel are created as children of the dialog, and adding
// them to the group layouts below gives them their final parents. The rows of both grids run red,
// green, blue.
TFormBalance::TFormBalance(QWidget* parent)
    : QDialog(parent), visuMax_(NewTrack(this, "TBVisuMax", -900, 0, 6, true)),
      visuMin_(NewTrack(this, "TBVisuMin", -900, 0, 6, true)), histoBox_(new TColourPanelBox(this, "PBHisto")) {
    setObjectName("FormBalance");
    setWindowTitle("Color balance");
    auto* contrastGroup = new QGroupBox("Contrast", this);
    auto* brightnessGroup = new QGroupBox("Brightness", this);
    auto* contrastGrid = new QGridLayout(contrastGroup);
    auto* brightnessGrid = new QGridLayout(brightnessGroup);
    for (int c = 0; c < 3; ++c) {
        const QString letter = kChannelLetters[c];
        contrast_[c] = NewTrack(contrastGroup, "TBMax" + letter, 0, 1000, 10, false);
        brightness_[c] = NewTrack(brightnessGroup, "TBMin" + letter, 0, 1000, 10, false);
        contrastEdit_[c] = new QLineEdit(contrastGroup);
        brightnessEdit_[c] = new QLineEdit(brightnessGroup);
        contrastEdit_[c]->setObjectName("Ed" + letter + "1");
        brightnessEdit_[c]->setObjectName("Ed" + letter + "2");
        // The tag carries both channel and kind: c for brightness, c + 3 for contrast.
        // ResetPictureClick takes it apart again, so the two places must agree.
        resetPictures_[c] = NewResetPicture(brightnessGroup, c, kChannelColours[c]);
        resetPictures_[c + 3] = NewResetPicture(contrastGroup, c + 3, kChannelColours[c]);
        for (QLineEdit* edit : {contrastEdit_[c], brightnessEdit_[c]}) {
            edit->setMaxLength(4);
            edit->setFixedWidth(44);
        }
        contrastGrid->addWidget(resetPictures_[c + 3], c, 0);
        contrastGrid->addWidget(contrast_[c], c, 1);
        contrastGrid->addWidget(contrastEdit_[c], c, 2);
        brightnessGrid->addWidget(resetPictures_[c], c, 0);
        brightnessGrid->addWidget(brightness_[c], c, 1);
        brightnessGrid->addWidget(brightnessEdit_[c], c, 2);
        // The channel is captured by value because the loop variable is gone by the time a signal
        // arrives.
        connect(contrast_[c], &TMXTrack::Change, this, [this, c] { TrackMoved(c); });
        connect(brightness_[c], &TMXTrack::Change, this, [this, c] { TrackMoved(c); });
        // The signal is textEdited and not textChanged: it reports the user's typing but not
        // setText, so the text written by SetTrack and TrackMoved does not come back as an edit.
        connect(contrastEdit_[c], &QLineEdit::textEdited, this,
                [this, c] { EditTyped(contrastEdit_[c], contrast_[c], c); });
        connect(brightnessEdit_[c], &QLineEdit::textEdited, this,
                [this, c] { EditTyped(brightnessEdit_[c], brightness_[c], c); });
    }
    for (int tag = 0; tag < 6; ++tag)
        connect(resetPictures_[tag], &QToolButton::clicked, this, [this, tag] { ResetPictureClick(tag); });
    auto* visuGroup = new QGroupBox("Visualization", this);
    auto* visuRow = new QHBoxLayout(visuGroup);
    visuRow->addWidget(visuMax_);
    visuRow->addWidget(visuMin_);
    connect(visuMax_, &TMXTrack::Change, this, [this] { VisuTrackMoved(true); });
    connect(visuMin_, &TMXTrack::Change, this, [this] { VisuTrackMoved(false); });
    auto* histoGroup = new QGroupBox("Histogram", this);
    auto* histoRow = new QHBoxLayout(histoGroup);
    histoBox_->setFixedSize(kHistoWidth, kHistoHeight);
    // The panel shows the member bitmap, which gets its size in Bind and its content in
    // DrawHistograms.
    histoBox_->SetPicture(&picture_);
    histoBox_->setCursor(Qt::PointingHandCursor);
    histoBox_->Pressed = [this](QMouseEvent& e) { HistoPressed(e); };
    histoBox_->Moved = [this](QMouseEvent& e) { HistoMoved(e); };
    histoBox_->Released = [this](QMouseEvent&) { drag_.Release(); };
    histoRow->addWidget(histoBox_);

    auto* controls = new QVBoxLayout;
    controls->addWidget(contrastGroup);
    controls->addWidget(brightnessGroup);
    auto* top = new QHBoxLayout;
    top->addLayout(controls);
    top->addWidget(visuGroup);
    top->addWidget(histoGroup);
    const TColourButtons buttons = NewColourButtons(*this);
    butPrevious_ = buttons.Previous;
    connect(buttons.Ok, &QPushButton::clicked, this, &TFormBalance::ButOKClick);
    connect(buttons.Reset, &QPushButton::clicked, this, &TFormBalance::ButResetClick);
    connect(butPrevious_, &QPushButton::clicked, this, &TFormBalance::ButPreviousClick);
    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addLayout(buttons.Row);
    // Until the first OK stores real positions, the remembered ones are neutral, so recalling them
    // amounts to no correction.
    remembered_.fill(kBalanceNeutral);
    (new TFCLang(this))->Translate();
}

// Defined here because the backups are held by unique_ptr, and deleting them needs the complete
// TBWImage, which the header merely declares.
TFormBalance::~TFormBalance() = default;

// Returns false without opening for a document that is not colour, otherwise whether the user
// confirmed. Bind and Unbind enclose the modal loop, and the answer is passed to Unbind because it
// decides whether the planes are restored.
bool TFormBalance::ShowColorBalance(TVelmoDocument& document, QWidget* owner) {
    if (!document.IsColor()) return false;
    Bind(document);
    adjustSize();
    // Centres the dialog on its owner, which is why adjustSize comes first. With an owner of 1000
    // by 800 at (100, 50) and a dialog of 600 by 400, the centre (599, 449) minus (299, 199) puts
    // the dialog at (300, 250).
    if (owner != nullptr) move(owner->mapToGlobal(owner->rect().center()) - rect().center());
    const bool confirmed = exec() == QDialog::Accepted;
    Unbind(confirmed);
    return confirmed;
}

void TFormBalance::Bind(TVelmoDocument& document) {
    document_ = &document;
    ResetTracks();
    for (auto& backup : backups_) backup.reset();
    low0_ = document.VisualLow();
    high0_ = document.VisualHigh();
    mode0_ = document.VisualMode();
    // The window is derived from the starting levels once per session. The display tracks and
    // Reset leave it alone afterwards; dragging in the histogram is what changes it.
    window_ = WindowAroundLevels(low0_, high0_);
    // The size has to be set before sampling, because the number of columns comes from the
    // picture: 362 pixels less 2 gives 360 counts per channel.
    picture_.SetSize(histoBox_->width(), histoBox_->height(), TPixelFormat::pf32bit);
    ComputeHistograms();
    DrawHistograms();
}

void TFormBalance::Unbind(bool confirmed) {
    if (document_ != nullptr && !confirmed) {
        // A channel without a backup was never changed, so there is nothing to put back.
        for (int c = 0; c < 3; ++c)
            if (backups_[c]) backups_[c]->CopyDataTo(PlaneOf(c));
        // Cancel also takes back what the display tracks did.
        if (document_->VisualLow() != low0_ || document_->VisualHigh() != high0_)
            document_->SetVisualization(mode0_, low0_, high0_);
    }
    for (auto& backup : backups_) backup.reset();
    // With no document the handlers return before touching a plane or the display, so a late
    // signal after closing does no harm.
    document_ = nullptr;
}

// Moves the controls but does not recompute the planes. Bind needs nothing more because its planes
// are still unchanged, while ButResetClick has to apply the levels and channels itself.
void TFormBalance::ResetTracks() {
    settingTracks_ = true;
    for (int c = 0; c < 3; ++c) {
        SetTrack(contrast_[c], contrastEdit_[c], kBalanceNeutral);
        SetTrack(brightness_[c], brightnessEdit_[c], kBalanceNeutral);
    }
    visuMax_->SetValue(kVisuMaxDefault);
    visuMin_->SetValue(kVisuMinDefault);
    settingTracks_ = false;
}

TBWImage& TFormBalance::PlaneOf(int channel) { return ChannelPlane(document_->Image(), channel); }

void TFormBalance::SetTrack(TMXTrack* track, QLineEdit* edit, int value) {
    track->SetValue(value);
    // The text is made from the value the track reports back and not from the argument, so the
    // field and the track agree even if the track adjusts what it is given.
    edit->setText(QString::fromStdString(BalanceEditText(track->Value())));
}

// The signal tells the channel but not which of its two tracks moved, so both fields are rewritten
// before the channel is applied.
void TFormBalance::TrackMoved(int channel) {
    if (settingTracks_) return;
    for (auto [track, edit] : {std::pair{contrast_[channel], contrastEdit_[channel]},
                               std::pair{brightness_[channel], brightnessEdit_[channel]}})
        edit->setText(QString::fromStdString(BalanceEditText(track->Value())));
    ApplyChannel(channel, true);
}

// Text that does not convert to a track value leaves the track and the plane as they were, so the
// user can go on typing.
void TFormBalance::EditTyped(QLineEdit* edit, TMXTrack* track, int channel) {
    int value = 0;
    if (settingTracks_ || !BalanceTrackOfText(edit->text().toStdString(), value)) return;
    track->SetValue(value);
    ApplyChannel(channel, true);
}

void TFormBalance::ResetPictureClick(int tag) {
    // For example, tag 4 gives channel 1, and being 3 or more it means contrast: the green
    // contrast track goes back to neutral.
    const int channel = tag % 3;
    if (tag < 3) SetTrack(brightness_[channel], brightnessEdit_[channel], kBalanceNeutral);
    else SetTrack(contrast_[channel], contrastEdit_[channel], kBalanceNeutral);
    ApplyChannel(channel, true);
}

// Recomputes the plane from the backup and not from its present content, so successive moves
// replace one another instead of adding up. With fromUser false the views are not refreshed, which
// lets a caller run through the three channels and refresh once at the end.
void TFormBalance::ApplyChannel(int channel, bool fromUser) {
    if (document_ == nullptr) return;
    TBWImage& plane = PlaneOf(channel);
    // The first change of a channel takes its backup, filled in the same pass.
    const bool first = !backups_[channel];
    if (first) {
        backups_[channel] = std::make_unique<TBWImage>();
        backups_[channel]->SetSize(plane.Width(), plane.Height());
        if (!backups_[channel]->IsAllocated()) {
            // The empty image must not stay behind: Unbind and ButOKClick take a non-null pointer
            // to mean a valid copy of the plane. The plane is still untouched here, and the next
            // change tries the allocation again.
            backups_[channel].reset();
            ShowOutOfMemoryMessage();
            return;
        }
    }
    // The levels are the ones in force now and not those of the start, so a channel keeps the
    // offset worked out at its last change until it is applied again.
    const double low = document_->VisualLow(), high = document_->VisualHigh();
    ApplyBalanceChannel(plane, *backups_[channel], first, BalanceGain(contrast_[channel]->Value()), low,
                        BalanceOffset(brightness_[channel]->Value(), low, high));
    // One channel is resampled, but the picture holds the three histograms together and is redrawn
    // as a whole.
    SampleWindow(plane, window_, picture_.Width() - 2, counts_[channel]);
    DrawHistograms();
    if (fromUser) document_->UpdateAllViews();
}

// Both positions go through CoupleDisplayTracks, which may alter either, so both are written back
// before the levels are taken from them.
void TFormBalance::VisuTrackMoved(bool maxMoved) {
    if (document_ == nullptr) return;
    int maxTrack = visuMax_->Value(), minTrack = visuMin_->Value();
    CoupleDisplayTracks(maxMoved, maxTrack, minTrack);
    visuMax_->SetValue(maxTrack);
    visuMin_->SetValue(minTrack);
    SetDisplayLevels();
    document_->UpdateAllViews();
}

// Positions are converted relative to the levels at the start of the session. Using the current
// levels would make each move build on the one before, and the same position would no longer give
// the same level.
void TFormBalance::SetDisplayLevels() {
    document_->SetVisualization(document_->VisualMode(),
                                static_cast<float>(DisplayTrackLevel(visuMin_->Value(), low0_, high0_)),
                                static_cast<float>(DisplayTrackLevel(visuMax_->Value(), low0_, high0_)));
}

void TFormBalance::ComputeHistograms() {
    if (document_ == nullptr) return;
    for (int c = 0; c < 3; ++c) SampleWindow(PlaneOf(c), window_, picture_.Width() - 2, counts_[c]);
}

void TFormBalance::DrawHistograms() {
    if (document_ == nullptr || picture_.Empty()) return;
    const std::vector<TScaleTick> ticks = BalanceScale(window_, picture_.Width());
    // The background goes first and the bars last, over the scale labels.
    DrawBalanceBackground(picture_, ticks);
    WriteScaleLabels(picture_, ticks, 6, 7, 0xA0A0A0);
    DrawBalanceBars(picture_, counts_, document_->Image().GetPixelCount());
    histoBox_->update();
}

void TFormBalance::HistoPressed(QMouseEvent& event) {
    // A drag starts with the left button, though the release of any button ends it.
    if (event.button() != Qt::LeftButton) return;
    drag_.Press(event.position().toPoint().x(), event.position().toPoint().y(), window_);
}

void TFormBalance::HistoMoved(QMouseEvent& event) {
    const QPoint at = event.position().toPoint();
    // A false result means there is nothing to redraw. Otherwise the window has changed, and since
    // the three channels share it, all of them are sampled again.
    if (!drag_.Move(at.x(), at.y(), histoBox_->width(), histoBox_->height(), window_)) return;
    ComputeHistograms();
    DrawHistograms();
}

void TFormBalance::ButOKClick() {
    butPrevious_->setVisible(true);
    for (int c = 0; c < 3; ++c) {
        // Contrast is kept in slots 0 to 2 and brightness in 3 to 5, as ButPreviousClick reads
        // them.
        remembered_[c] = contrast_[c]->Value();
        remembered_[c + 3] = brightness_[c]->Value();
    }
    if (document_ != nullptr) {
        // Undo gives back the planes as they were before the dialog.
        try {
            TQImage& undo = document_->Image().PrepareUndo();
            // A channel that was never changed has no backup, so its current plane is copied; the
            // undo image thus receives three full planes from before the dialog.
            for (int c = 0; c < 3; ++c)
                (backups_[c] ? *backups_[c] : PlaneOf(c)).CopyDataTo(ChannelPlane(undo, c));
        } catch (const EImageOutOfMemory&) {
            // A partly prepared undo image must not be offered, so undo is dropped. The correction
            // itself stays and the dialog still closes as confirmed.
            ClearUndo();
            ShowOutOfMemoryMessage();
        }
    }
    accept();
}

void TFormBalance::ButResetClick() {
    ResetTracks();
    if (document_ == nullptr) return;
    // The levels go back before the channels are applied, because ApplyChannel reads them from the
    // document to work out the offset.
    SetDisplayLevels();
    for (int c = 0; c < 3; ++c) ApplyChannel(c, false);
    document_->UpdateAllViews();
}

// Recalls the six balance positions of the last OK. The display tracks are not remembered and stay
// where they are. The flag holds back the handlers until the whole set is in place, and then each
// channel is applied once.
void TFormBalance::ButPreviousClick() {
    settingTracks_ = true;
    for (int c = 0; c < 3; ++c) {
        SetTrack(contrast_[c], contrastEdit_[c], remembered_[c]);
        SetTrack(brightness_[c], brightnessEdit_[c], remembered_[c + 3]);
    }
    settingTracks_ = false;
    for (int c = 0; c < 3; ++c) ApplyChannel(c, false);
    if (document_ != nullptr) document_->UpdateAllViews();
}

void TFormBalance::keyPressEvent(QKeyEvent* event) {
    QWidget* focus = focusWidget();
    // While a number field has the focus the keypad signs are left out of zooming, as they may
    // belong to the typing.
    const bool inEdit = std::find(contrastEdit_.begin(), contrastEdit_.end(), focus) != contrastEdit_.end() ||
                        std::find(brightnessEdit_.begin(), brightnessEdit_.end(), focus) != brightnessEdit_.end();
    if (document_ != nullptr && !inEdit && KeypadZoomKey(*event)) {
        if (event->key() == Qt::Key_Plus) document_->ZoomIn();
        else document_->ZoomOut();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormBalance::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0 || document_ == nullptr) return;
    // A turn smaller than a full step of 120 still counts as one notch: 30 gives 1, 240 gives 2
    // and -30 gives -1.
    const int notches = delta > 0 ? std::max(1, delta / 120) : std::min(-1, delta / 120);
    int maxTrack = visuMax_->Value(), minTrack = visuMin_->Value();
    WheelDisplayTracks(notches, (event->buttons() & Qt::MiddleButton) != 0,
                       (event->modifiers() & Qt::ControlModifier) != 0, maxTrack, minTrack);
    visuMax_->SetValue(maxTrack);
    visuMin_->SetValue(minTrack);
    SetDisplayLevels();
    document_->UpdateAllViews();
    event->accept();
}
