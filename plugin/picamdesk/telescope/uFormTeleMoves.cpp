// The telescope window's Move page: direction buttons held down, timed or stepped moves, and
// their emulation by gotos for mounts that slew better than they move.
#include "plugin/picamdesk/telescope/uFormTele.h"

#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/common/uTaggedControls.h"
#include "plugin/picamdesk/common/uMisc.h"
#include "views/controls/BiSpin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace {

constexpr int kReleaseDelayMs = 20, kEmulatedPressMs = 60, kEmulatedStepExtraMs = 1000;
constexpr double kEmulatedDecStep = 5, kEmulatedRaStep = 1.0 / 3;

// Per direction tag 1..8: the move, and the emulating goto's RA (hours) and Dec (degrees) signs.
struct TDirectionButton {
    const char* glyph;
    TMoveDirection move;
    int raSign, decSign;
};
// East on the left, as the sky is seen.
constexpr TDirectionButton kDirectionButtons[] = {
    {"\u2196", TMoveDirection::NorthEast, 1, 1}, {"\u2191", TMoveDirection::North, 0, 1},
    {"\u2197", TMoveDirection::NorthWest, -1, 1}, {"\u2190", TMoveDirection::East, 1, 0},
    {"\u2192", TMoveDirection::West, -1, 0},     {"\u2199", TMoveDirection::SouthEast, 1, -1},
    {"\u2193", TMoveDirection::South, 0, -1},    {"\u2198", TMoveDirection::SouthWest, -1, -1}};
// Step tags 1..4.
constexpr TDirectionButton kStepButtons[] = {{"\u2191", TMoveDirection::North, 0, 1},
                                             {"\u2193", TMoveDirection::South, 0, -1},
                                             {"\u2190", TMoveDirection::East, 1, 0},
                                             {"\u2192", TMoveDirection::West, -1, 0}};
// The grid places of the direction buttons around STOP.
constexpr int kDirectionRow[] = {0, 0, 0, 1, 1, 2, 2, 2}, kDirectionColumn[] = {0, 1, 2, 0, 2, 0, 1, 2};

} // namespace

void TFormTele::BuildMoveControls(QWidget* page, QGridLayout* grid) {
    auto* pad = new QGridLayout;
    for (int n = 0; n < 8; ++n) {
        QPushButton*& button = DirectionButtons[n];
        button = new QPushButton(kDirectionButtons[n].glyph, page);
        pad->addWidget(button, kDirectionRow[n], kDirectionColumn[n]);
        connect(button, &QPushButton::pressed, this, [this, n] { DirectionPressed(n + 1); });
        connect(button, &QPushButton::released, this, &TFormTele::DirectionReleased);
    }
    pad->addWidget(ButStop, 1, 1);
    grid->addLayout(pad, 3, 0, 1, 2);

    StepGroup = new QGroupBox("Step (seconds)", page);
    auto* steps = new QGridLayout(StepGroup);
    StepX = TaggedNumber(StepGroup, 1.5, 0, 99, 1012);
    StepY = TaggedNumber(StepGroup, 1.5, 0, 99, 1013);
    steps->addWidget(new QLabel("X", StepGroup), 0, 0);
    steps->addWidget(StepX, 0, 1);
    steps->addWidget(new QLabel("Y", StepGroup), 1, 0);
    steps->addWidget(StepY, 1, 1);
    for (int n = 0; n < 4; ++n) {
        StepButtons[n] = new QPushButton(kStepButtons[n].glyph, StepGroup);
        steps->addWidget(StepButtons[n], 2 + n / 2, n % 2);
        connect(StepButtons[n], &QPushButton::clicked, this, [this, n] { StepClicked(n + 1); });
    }
    grid->addWidget(StepGroup, 4, 0, 1, 2);

    Emulate = TaggedCheck(page, "Emulate with GOTO", false, 1014);
    ReadAltAz = TaggedCheck(page, "Read AZI and ALT", false, 1015);
    AltAzLabel = new QLabel(page);
    grid->addWidget(Emulate, 5, 0, 1, 2);
    grid->addWidget(ReadAltAz, 6, 0);
    grid->addWidget(AltAzLabel, 6, 1);
    connect(Emulate, &QCheckBox::toggled, this, &TFormTele::EmulateChanged);
    stepsHeld_.setSingleShot(true);
    connect(&stepsHeld_, &QTimer::timeout, this, [this] { ShowMoveOptions(IsConnected()); });
    EmulateChanged();
}

bool TFormTele::Emulating() const { return Emulate->isChecked() && Emulate->isEnabled(); }

void TFormTele::ShowMoveOptions(bool connected) {
    Emulate->setEnabled(connected && mount_->Supports(kCanGoto) && mount_->Supports(kCanReadPosition));
    for (QPushButton* button : DirectionButtons) button->setEnabled(connected);
    for (QPushButton* button : StepButtons) button->setEnabled(connected && !StepsHeld());
    EmulateChanged();
}

void TFormTele::EmulateChanged() {
    const bool emulating = Emulating();
    // The glyphs' red and blue trade places.
    const QString glyphColour = emulating ? "color: #0000ff" : "color: #ff0000";
    for (QPushButton* button : DirectionButtons) button->setStyleSheet(glyphColour);
    for (QPushButton* button : StepButtons) button->setStyleSheet(glyphColour);
    SpeedBox->setEnabled(!emulating && mount_ != nullptr && mount_->Supports(kCanChooseRate));
    StepGroup->setTitle(emulating ? "Step (degrees)" : "Step (seconds)");
}

bool TFormTele::GotoFromReading(double dRaHours, double dDec) {
    double ra = 0, dec = 0;
    ReadPosition(ra, dec);
    if (ra < 0) return false;
    ra += dRaHours;
    dec += dDec;
    NormaliseRaDec(ra, dec);
    return mount_->GotoRaDec(ra, dec);
}

void TFormTele::DirectionPressed(int tag) {
    if (mount_ == nullptr || tag < 1 || tag > 8) return;
    if (slewStatus_ != ssIdle) slewStatus_ = ssArrived;
    const TDirectionButton& button = kDirectionButtons[tag - 1];
    if (!Emulating()) {
        (void)Tell("move", mount_->Move(button.move, -1));
        return;
    }
    GotoFromReading(button.raSign * kEmulatedRaStep, button.decSign * kEmulatedDecStep);
    DeskServices().Sleep(kEmulatedPressMs);
}

void TFormTele::DirectionReleased() {
    if (mount_ == nullptr) return;
    DeskServices().Sleep(kReleaseDelayMs);
    if (Emulating()) (void)Tell("stop of the goto", mount_->AbortSlew());
    else (void)Tell("stop", mount_->StopAll());
}

void TFormTele::StepClicked(int tag) {
    if (mount_ == nullptr || tag < 1 || tag > 4 || StepsHeld()) return;
    const TDirectionButton& button = kStepButtons[tag - 1];
    const double step = (button.decSign != 0 ? StepY : StepX)->GetValue();
    if (!Emulating()) {
        (void)Tell("step", mount_->Move(button.move, static_cast<int>(std::lround(step * 1000))));
        return;
    }
    GotoFromReading(button.raSign * step / 15, button.decSign * step);
    // The slew gets the step's seconds and one more before the next step reads the position; the
    // step buttons wait that long, not the window.
    HoldSteps(static_cast<int>(std::lround(step * 1000)) + kEmulatedStepExtraMs);
}

void TFormTele::HoldSteps(int ms) {
    for (QPushButton* button : StepButtons) button->setEnabled(false);
    stepsHeld_.start(ms);
}

bool TFormTele::StepsHeld() const { return stepsHeld_.isActive(); }
