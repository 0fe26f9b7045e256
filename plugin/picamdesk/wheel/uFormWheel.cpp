/*
 * Runs the filter wheel setup window and gives the panel access to it through an adapter. Connect
 * makes the wheel of the chosen model; StartFilter then begins a change, and one not over at once
 * is polled by the turn timer through CheckTurn. Both ways end in EndTurn, which records the
 * outcome and the current filter and starts the settling delay. A sequence step goes through
 * StartFilter too, and StepFailure judges it afterwards. A second timer watches whether the device
 * is still reachable.
 */
#include "plugin/picamdesk/wheel/uFormWheel.h"

#include "plugin/camera/uCamera.h"
#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/panel/uFormQCCD.h"
#include "plugin/picamdesk/host/uMiscFeedback.h"
#include "plugin/picamdesk/host/uMiscWindows.h"
#include "plugin/picamdesk/ports/uPortDevice.h"
#include "plugin/picamdesk/common/uTaggedControls.h"
#include "views/controls/BiSpin.h"
#include "views/controls/HelpKey.h"
#include "views/controls/QtText.h"
#include "views/platform/RegisteredMessages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

const char* const kWheelSettingsFile = "f-wheel.ini";
const char* const kWheelMessage = "QZ30FW";
// These codes share one message with the filter numbers that StartFilter broadcasts, so they must
// stay clear of 1 to 12.
constexpr int kWheelConnected = 64, kWheelDisconnected = 65, kWheelNameSize = 256;
// The poll interval also sets how late an arrival or the end of the delay can be noticed: about
// 200 ms.
constexpr int kWatchMs = 1000, kTurnPollMs = 200;
const char* const kWheelCaption = "Filter Wheel Setup";

// The panel's side of the window.
class TWheelWindow : public TPanelWheel {
public:
    explicit TWheelWindow(TFormWheel* form) : form_(form) {}
    QWidget* Window() override { return form_; }
    bool IsConnected() const override { return !form_.isNull() && form_->IsConnected(); }
    bool IsSequenceActive() const override { return !form_.isNull() && form_->IsWheelSequenceActive(); }
    TFilterInfo StartSequenceStep(bool again) override {
        return form_.isNull() ? TFilterInfo{} : form_->StartSequenceStep(again);
    }
    bool Turning() const override { return !form_.isNull() && form_->IsTurning(); }
    // An empty text means success to the caller, so a window that is gone has to answer with a
    // message here and not with an empty value.
    std::string StepFailure() const override {
        return form_.isNull() ? std::string("Filter wheel: the window is gone") : form_->StepFailure();
    }
    TFilterInfo CurrentFilterInfo() const override {
        return form_.isNull() ? TFilterInfo{} : form_->CurrentFilterInfo();
    }
    TFilterInfo NextFilterInfo() const override { return form_.isNull() ? TFilterInfo{} : form_->NextFilterInfo(); }
    void ResetSequence() override {
        if (!form_.isNull()) form_->WheelResetSequence();
    }
    void StartFilter(int n) override {
        if (form_.isNull()) return;
        (void)form_->StartFilter(n); // the window tells a failure
    }
    std::vector<std::string> FilterNames() const override {
        return form_.isNull() ? std::vector<std::string>{} : form_->FilterNames();
    }
    bool ConnectSimulator() override {
        if (form_.isNull()) return false;
        // The model must be selected first, because Connect reads it from the list.
        form_->ModelList->setCurrentIndex(wmSimulator);
        return form_->Connect(false);
    }

private:
    // The form is a child widget of the panel, which deletes it. The pointer turns null by itself
    // then, and the methods above test it before each use.
    QPointer<TFormWheel> form_;
};

// Runs while static objects are initialised, so the panel can make this window without knowing its
// class. The adapter is owned by the caller, the form by the panel.
const bool registered = [] {
    PanelWindowMakers().wheel = [](QWidget* panel) -> std::unique_ptr<TPanelWheel> {
        return std::make_unique<TWheelWindow>(new TFormWheel(panel));
    };
    return true;
}();

} // namespace

TFormWheel::TFormWheel(QWidget* panel)
    : QWidget(panel, kToolWindowFlags), panel_(panel) {
    (void)registered;
    setObjectName("FormWheel");
    KeepOnScreenWhenShown(*this);
    setWindowTitle(kWheelCaption);
    watch_ = new QTimer(this);
    watch_->setInterval(kWatchMs);
    connect(watch_, &QTimer::timeout, this, &TFormWheel::WatchWheel);
    turn_ = new QTimer(this);
    turn_->setInterval(kTurnPollMs);
    connect(turn_, &QTimer::timeout, this, &TFormWheel::CheckTurn);
    SetHelpContext(*this, 3070);
    // The controls have to exist and carry their tags before the settings are loaded into them.
    BuildControls();
    store_.LoadFromFile(kWheelSettingsFile, *this);
    // The automation wheel's program id has no control of its own and travels in the store's
    // TagString. It is copied out after loading and copied back before each write.
    AscomWheelProgramId() = store_.TagString;
    store_.WriteWhenChanged(kWheelSettingsFile, *this, [this] { store_.TagString = AscomWheelProgramId(); });
    // Called outright, since loading signals a change only where a stored value differs from the
    // initial one.
    ModelChanged();
    ShowConnected(false);
    ColourSequence();
}

TFormWheel::~TFormWheel() {
    // TFilterWheel's destructor does not call Disconnect, so it is called here. The settings are
    // saved last, to include an id chosen during this session.
    if (wheel_) wheel_->Disconnect();
    wheel_.reset();
    store_.TagString = AscomWheelProgramId();
    store_.SaveToFile(kWheelSettingsFile, *this);
}

void TFormWheel::BuildControls() {
    ModelList = new QComboBox(this);
    for (const char* name : kWheelModelNames) ModelList->addItem(name);
    SetTag(ModelList, 1020);
    PortList = new QComboBox(this);
    for (int i = 1; i <= 16; ++i) PortList->addItem(QString("COM%1").arg(i));
    SetTag(PortList, 1021);
    TimingEdit = TaggedNumber(this, 500, 10, 100000, 1022);
    ButCalibration = new QPushButton("Calibration", this);
    ButCalibration->setEnabled(false);
    CountBox = new QComboBox(this);
    // Index 0 stands for 2 positions, so the count is the index plus 2 throughout this class;
    // index 4 is the default of 6.
    for (int i = 2; i <= 12; ++i) CountBox->addItem(QString("%1 P").arg(i));
    CountBox->setCurrentIndex(4);
    SetTag(CountBox, 1023);
    SameFilter = new QCheckBox("Send command on same filter", this);
    SetTag(SameFilter, 1024);
    DelayEdit = TaggedNumber(this, 0, 0, 20, 1025);
    AutoSequence = new QCheckBox("Automatic sequence:", this);
    SetTag(AutoSequence, 1026);
    SequenceEdit = new QLineEdit("R,G,B", this);
    SetTag(SequenceEdit, 1027);
    UseCoefficients = new QCheckBox("Use coefficients", this);
    SetTag(UseCoefficients, 1028);
    ButConnect = new QPushButton("Connect", this);
    ButDisconnect = new QPushButton("Disconnect", this);
    ButSetup = new QPushButton("Setup", this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Filter wheel", this), 0, 0);
    grid->addWidget(ModelList, 0, 1, 1, 2);
    grid->addWidget(new QLabel("Port", this), 1, 0);
    grid->addWidget(WithPortDevice(PortList), 1, 1);
    grid->addWidget(CountBox, 1, 2);
    grid->addWidget(new QLabel("Timing", this), 2, 0);
    grid->addWidget(TimingEdit, 2, 1);
    grid->addWidget(ButCalibration, 2, 2);
    grid->addWidget(SameFilter, 3, 0, 1, 3);
    grid->addWidget(new QLabel("Delay for filter change", this), 4, 0);
    grid->addWidget(DelayEdit, 4, 1);
    grid->addWidget(AutoSequence, 5, 0);
    grid->addWidget(SequenceEdit, 5, 1, 1, 2);
    grid->addWidget(UseCoefficients, 6, 0, 1, 3);
    for (int i = 0; i < 12; ++i) {
        NameEdits[static_cast<size_t>(i)] = new QLineEdit(kDefaultFilterNames[static_cast<size_t>(i)], this);
        // The names take tags 1001 to 1012, clear of the 1020 to 1028 used by the other controls.
        SetTag(NameEdits[static_cast<size_t>(i)], 1001 + i);
        FilterButtons[static_cast<size_t>(i)] = new QPushButton(QString::number(i + 1), this);
        grid->addWidget(FilterButtons[static_cast<size_t>(i)], 7 + i, 0);
        grid->addWidget(NameEdits[static_cast<size_t>(i)], 7 + i, 1, 1, 2);
        connect(FilterButtons[static_cast<size_t>(i)], &QPushButton::clicked, this, [this, i] {
            // Filters beyond the chosen count are ignored: at index 4 the count is 6, so button 7
            // does nothing.
            if (i + 1 > CountBox->currentIndex() + 2) return;
            (void)StartFilter(i + 1); // the window tells a failure
        });
    }
    grid->addWidget(ButConnect, 19, 0);
    grid->addWidget(ButDisconnect, 19, 1);
    grid->addWidget(ButSetup, 19, 2);

    connect(ButConnect, &QPushButton::clicked, this, [this] { Connect(true); });
    connect(ButDisconnect, &QPushButton::clicked, this, &TFormWheel::DisconnectIfConnected);
    connect(ButSetup, &QPushButton::clicked, this, [this] {
        if (wheel_) wheel_->SetupDialog();
    });
    // Connected only after the lists are filled, because adding the first item already changes the
    // index and would call these slots on a half-built window.
    connect(ModelList, &QComboBox::currentIndexChanged, this, &TFormWheel::ModelChanged);
    connect(CountBox, &QComboBox::currentIndexChanged, this, &TFormWheel::ColourNames);
    connect(AutoSequence, &QCheckBox::toggled, this, &TFormWheel::ColourSequence);
}

// Only the background changes with the check box; the text can be edited either way.
void TFormWheel::ColourSequence() {
    QPalette palette = SequenceEdit->palette();
    palette.setColor(QPalette::Base, palette.color(AutoSequence->isChecked() ? QPalette::Window : QPalette::Button));
    SequenceEdit->setPalette(palette);
}

void TFormWheel::ModelChanged() {
    const int model = ModelList->currentIndex();
    PortList->setEnabled(WheelModelUsesPort(model));
    ButSetup->setVisible(model == wmAscom);
    // The camera's own wheel under its driver's name.
    QString cameraEntry = kWheelModelNames[wmCamera];
    if (ImagingCamera->IsBound() && ImagingCamera->FilterWheelCommand(0, 0) > 0) {
        // The 32-bit answer cannot carry a pointer: the driver copies the name into the buffer.
        char name[kWheelNameSize] = {};
        ImagingCamera->FilterWheelCommand(1, reinterpret_cast<intptr_t>(name));
        // A name that fills the whole buffer would have no end mark, so the last byte is forced to
        // zero.
        name[kWheelNameSize - 1] = 0;
        if (name[0] != 0) cameraEntry = Q(std::string(name) + " ");
    }
    // Changing an item's text leaves the current index alone, so this does not call ModelChanged
    // again. The generic entry is put back when the camera gives no name.
    ModelList->setItemText(wmCamera, cameraEntry);
}

std::vector<std::string> TFormWheel::AllNames() const {
    std::vector<std::string> names;
    for (QLineEdit* edit : NameEdits) names.push_back(edit->text().toStdString());
    return names;
}

std::vector<std::string> TFormWheel::FilterNames() const {
    std::vector<std::string> names = AllNames();
    // The count lies between 2 and 12, so this only cuts the twelve names and adds none.
    names.resize(static_cast<size_t>(CountBox->currentIndex() + 2));
    return names;
}

void TFormWheel::ColourNames() {
    // Without a connection the count is 0, which disables all twelve rows.
    const int count = IsConnected() ? CountBox->currentIndex() + 2 : 0;
    for (int i = 0; i < 12; ++i) {
        SetControlActive(*NameEdits[static_cast<size_t>(i)], i < count);
        FilterButtons[static_cast<size_t>(i)]->setEnabled(i < count);
    }
    if (auto* panel = dynamic_cast<TFormQCCD*>(panel_)) panel->FillFilterBox();
}

void TFormWheel::ShowConnected(bool connected) {
    ButConnect->setEnabled(!connected);
    ButDisconnect->setEnabled(connected);
    ColourNames();
}

bool TFormWheel::ConnectIfNeeded() { return IsConnected() || Connect(false); }

// The new wheel is held in a local until its Connect succeeds, so a failed attempt leaves wheel_
// and the window as they were. An existing connection counts as success whatever model is
// selected.
bool TFormWheel::Connect(bool showErrors) {
    if (IsConnected()) return true;
    const int model = ModelList->currentIndex();
    std::unique_ptr<TFilterWheel> wheel = MakeFilterWheel(model);
    if (!wheel || !wheel->Connect(PortList->currentIndex() + 1, TimingEdit->AsInteger(), showErrors)) {
        if (model == wmCamera && showErrors) PluginErrorBox("Filter wheel controlled by CCD camera not found");
        return false;
    }
    wheel_ = std::move(wheel);
    current_ = wheel_->InitialFilter();
    if (!wheel_->DeviceNames.empty()) {
        // The device's own names and count take the place of the window's.
        const size_t count = std::min(wheel_->DeviceNames.size(), NameEdits.size());
        for (size_t i = 0; i < count; ++i) NameEdits[i]->setText(Q(wheel_->DeviceNames[i]));
        // The list cannot show fewer than 2 positions: 5 device names select index 3, and a single
        // name selects index 0.
        CountBox->setCurrentIndex(std::max<int>(static_cast<int>(count), 2) - 2);
    }
    // Set before the watch starts, so its first tick reacts only if the wheel has dropped.
    shownUp_ = true;
    ShowConnected(true);
    watch_->start();
    BroadcastNotify(kWheelMessage, kWheelConnected, wheel_->FilterCount);
    return true;
}

void TFormWheel::WatchWheel() {
    if (!wheel_) return;
    const bool up = wheel_->DeviceUp();
    // Only a change of state is acted on; otherwise the log and the title would be written at each
    // tick.
    if (up == shownUp_) return;
    shownUp_ = up;
    if (up) {
        LogInfo(TLogCategory::Wheel, "the filter wheel is back");
        // The position is read right here, so CurrentFilterInfo need not ask the wheel again after
        // the return.
        dropped_ = false;
        current_ = wheel_->Position();
    } else {
        LogWarning(TLogCategory::Wheel, "the filter wheel dropped");
    }
    setWindowTitle(up ? QString(kWheelCaption) : QString(kWheelCaption) + " - the wheel is not connected");
    ColourNames();
}

void TFormWheel::DisconnectIfConnected() {
    // A wheel that dropped is let go as well.
    if (!wheel_) return;
    // A change under way is forgotten without passing through EndTurn, so no outcome is recorded
    // for it.
    watch_->stop();
    turn_->stop();
    turning_ = 0;
    settling_ = false;
    setWindowTitle(kWheelCaption);
    wheel_->Disconnect();
    wheel_.reset();
    // Comes after wheel_ is cleared, because ColourNames asks IsConnected to decide which rows to
    // enable.
    ShowConnected(false);
    BroadcastNotify(kWheelMessage, kWheelDisconnected, 0);
}

// The count chosen in the window, not the number the device reported.
int TFormWheel::FilterCount() const { return IsConnected() ? CountBox->currentIndex() + 2 : 0; }

TDeviceOutcome TFormWheel::StartFilter(int n) {
    if (!IsConnected()) return TDeviceOutcome::NotSent("the filter wheel is not connected");
    if (IsTurning()) return TDeviceOutcome::NotSent("the wheel is still turning to filter " + std::to_string(turning_));
    BroadcastNotify(kWheelMessage, n, 0);
    // Nothing is sent when the wheel is already at the filter, unless the box asks for it. EndTurn
    // still runs, so the outcome is set and the delay starts as after a real change.
    if (!SameFilter->isChecked() && n == current_) {
        EndTurn(n, TDeviceOutcome::Sent());
        return lastTurn_;
    }
    TDeviceOutcome outcome = wheel_->StartFilter(n);
    // Wheels that wait inside their command are over at once and go straight to EndTurn. One that
    // is still moving is left to the timer, and the caller gets the outcome of the start only.
    if (outcome && !wheel_->TurnEnded(outcome)) {
        turning_ = n;
        lastTurn_ = outcome;
        turn_->start();
        return outcome;
    }
    EndTurn(n, std::move(outcome));
    // outcome was moved from, and EndTurn may have replaced it, so the kept copy is returned.
    return lastTurn_;
}

void TFormWheel::CheckTurn() {
    if (turning_ != 0 && wheel_) {
        TDeviceOutcome outcome = TDeviceOutcome::Sent();
        if (!wheel_->TurnEnded(outcome)) return;
        // turning_ is cleared before EndTurn runs, because the error box there has its own event
        // loop: timer ticks and panel calls inside it must not find the change still under way.
        EndTurn(std::exchange(turning_, 0), std::move(outcome));
    }
    turning_ = 0;
    // The delay is in seconds, so 2 gives 2000 ms. The unsigned difference stays right when the
    // tick counter wraps round.
    if (settling_ && DeskServices().TickCount() - settleStart_ >= static_cast<uint32_t>(DelayEdit->AsInteger() * 1000))
        settling_ = false;
    // The timer serves both the turn and the delay, so it stops only when neither is left.
    if (!IsTurning()) turn_->stop();
}

void TFormWheel::EndTurn(int n, TDeviceOutcome outcome) {
    // Wheels that cannot tell their position take the filter sent as theirs.
    if (wheel_ != nullptr && (outcome.Kind != TOutcome::Sent || n != current_ || SameFilter->isChecked())) {
        outcome = LogOutcome(TLogCategory::Wheel, "filter " + std::to_string(n), std::move(outcome));
        current_ = wheel_->Position();
    }
    lastTurn_ = std::move(outcome);
    if (auto* panel = dynamic_cast<TFormQCCD*>(panel_); panel != nullptr && current_ >= 0 && current_ < panel->FilterBox->count())
        panel->FilterBox->setCurrentIndex(current_);
    // The delay follows a failed change as well as a finished one.
    settling_ = DelayEdit->AsInteger() > 0;
    settleStart_ = DeskServices().TickCount();
    if (settling_) turn_->start();
    // Last: the box's own event loop runs the panel, which reads the outcome.
    if (wheel_ != nullptr && !lastTurn_) PluginErrorBox(FailureText("Filter wheel", "filter " + std::to_string(n), lastTurn_));
}

int TFormWheel::FilterByLetter(char letter) const { return ::FilterByLetter(AllNames(), letter); }

int TFormWheel::SequenceStepFilter() const {
    return SequenceFilter(SequenceEdit->text().toStdString(), counter_, AllNames());
}

// A repeated step keeps its filter and does not advance, unless no step has been made yet.
// counter_ is raised after use and so points at the coming step: with "R,G,B" and counter_ at 2
// this step is G, and NextFilterInfo then reports B.
TFilterInfo TFormWheel::StartSequenceStep(bool again) {
    if (!again || stepFilter_ == 0) {
        stepFilter_ = SequenceStepFilter();
        ++counter_;
    }
    // Kept apart from lastTurn_, because StartFilter can refuse before it touches that one.
    stepStart_ = StartFilter(stepFilter_);
    return Info(stepFilter_);
}

// Meant to be asked once the turn is over. The checks run from the start of the step to its
// result: refused start, lost connection, failed turn, and last a wheel standing elsewhere than
// asked. Empty text means the filter was reached.
std::string TFormWheel::StepFailure() const {
    const std::string what = "filter " + std::to_string(stepFilter_);
    if (!stepStart_) return FailureText("Filter wheel", what, stepStart_);
    if (!IsConnected()) return FailureText("Filter wheel", what, TDeviceOutcome::NotSent("the wheel is not connected"));
    if (!lastTurn_) return FailureText("Filter wheel", what, lastTurn_);
    if (current_ != stepFilter_)
        return "Filter wheel: " + what + " was not reached, the wheel is at filter " + std::to_string(current_);
    return {};
}

bool TFormWheel::IsWheelSequenceActive() const { return AutoSequence->isChecked() && IsConnected(); }

TFilterInfo TFormWheel::Info(int filter) const {
    // Covers current_ at 0, where the position is unknown: the caller gets an empty info and no
    // name is looked up.
    if (filter < 1 || filter > 12) return {};
    const std::string name = NameEdits[static_cast<size_t>(filter - 1)]->text().toStdString();
    return {name, FilterCoefficient(name, UseCoefficients->isChecked())};
}

TFilterInfo TFormWheel::CurrentFilterInfo() const {
    // A wheel that is away has no filter in the beam that anyone knows; one that came back is
    // asked where it is, for it may have started again elsewhere.
    if (!IsConnected()) {
        // Remembers a loss only when there is a wheel object that can come back; after a plain
        // disconnect there is none to ask.
        dropped_ = wheel_ != nullptr;
        return {};
    }
    if (dropped_) {
        dropped_ = false;
        current_ = wheel_->Position();
    }
    return Info(current_);
}

TFilterInfo TFormWheel::NextFilterInfo() const { return Info(SequenceStepFilter()); }
