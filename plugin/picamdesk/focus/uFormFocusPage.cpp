// The focus window's focuser page: the model, connecting, the hand controls, the LX200 motor
// buttons and the automatic focus run.
#include "plugin/picamdesk/focus/uFormFocus.h"

#include "core/LibNumText.h"
#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/host/uMiscFeedback.h"
#include "plugin/picamdesk/common/uPanelCommands.h"
#include "plugin/picamdesk/host/uPluginLink.h"
#include "plugin/picamdesk/common/uTaggedControls.h"
#include "plugin/picamdesk/telescope/mounts/uTelescope.h"
#include "views/controls/QtText.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kFocusPositionMs = 500;
enum : int { kSimulatorModel = 0, kLx200Model = 1, kAscomModel = 2 };

QSpinBox* FocusNumber(QWidget* parent, int value, int low, int high, int tag, int step = 1) {
    auto* box = new QSpinBox(parent);
    box->setRange(low, high);
    box->setSingleStep(step);
    box->setValue(value);
    SetTag(box, tag);
    return box;
}

} // namespace

void TFormFocus::BuildFocuserPage() {
    FocuserPage = new QWidget(this);
    ModelGroup = new QGroupBox("Model", FocuserPage);
    SetTag(ModelGroup, 1001);
    auto* models = new QVBoxLayout(ModelGroup);
    for (const char* name : {"Simulator", "LX200", "ASCOM compatible"}) models->addWidget(new QRadioButton(name, ModelGroup));
    ModelGroup->findChildren<QRadioButton*>().front()->setChecked(true);
    AutoConnect = new QCheckBox("Autoconnect", FocuserPage);
    SetTag(AutoConnect, 1002);
    ConnectGroup = new QGroupBox(FocuserPage);
    ButConnect = new QPushButton("Connect", ConnectGroup);
    ButDisconnect = new QPushButton("Disconnect", ConnectGroup);
    ButProperties = new QPushButton("   Properties ...", ConnectGroup);
    auto* connectRow = new QHBoxLayout(ConnectGroup);
    for (QWidget* w : std::initializer_list<QWidget*>{ButConnect, ButDisconnect, ButProperties}) connectRow->addWidget(w);
    Pages = new QTabWidget(FocuserPage);
    Pages->addTab(BuildControlPage(), "Control");
    Pages->addTab(BuildLx200Page(), "LX200");
    Pages->addTab(BuildAutofocusPage(), "Autofocus");
    Pages->setTabVisible(kLx200Page, false);
    auto* column = new QVBoxLayout(FocuserPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(ModelGroup);
    column->addWidget(AutoConnect);
    column->addWidget(ConnectGroup);
    column->addWidget(Pages, 1);
    static_cast<QHBoxLayout*>(layout())->addWidget(FocuserPage);
    FocuserPage->hide();

    PositionTimer = new QTimer(this);
    PositionTimer->setInterval(kFocusPositionMs);
    connect(PositionTimer, &QTimer::timeout, this, &TFormFocus::WatchFocuser);
    connect(ButConnect, &QPushButton::clicked, this, &TFormFocus::ButConnectClick);
    connect(ButDisconnect, &QPushButton::clicked, this, &TFormFocus::DisconnectFocuser);
    connect(ButProperties, &QPushButton::clicked, this, [this] {
        if (focuser_ != nullptr) focuser_->SetupDialog();
    });
}

QWidget* TFormFocus::BuildControlPage() {
    auto* page = new QWidget;
    PositionLabel = new QLabel(page);
    auto* grid = new QGridLayout(page);
    grid->addWidget(PositionLabel, 0, 0, 1, 3);
    const int defaults[] = {10, 100, 1000};
    for (int i = 0; i < 3; ++i) {
        Steps[i] = FocusNumber(page, defaults[i], 0, 99999, 1003 + i);
        auto* minus = new QPushButton("-", page);
        auto* plus = new QPushButton("+", page);
        grid->addWidget(minus, i + 1, 0);
        grid->addWidget(Steps[i], i + 1, 1);
        grid->addWidget(plus, i + 1, 2);
        connect(minus, &QPushButton::clicked, this, [this, i] { ControlStep(i, -1); });
        connect(plus, &QPushButton::clicked, this, [this, i] { ControlStep(i, 1); });
    }
    grid->setRowStretch(4, 1);
    return page;
}

QWidget* TFormFocus::BuildLx200Page() {
    auto* page = new QWidget;
    ButOut = new QPushButton("-", page);
    ButIn = new QPushButton("+", page);
    FastSpeed = new QCheckBox("Enable fast speed", page);
    auto* grid = new QGridLayout(page);
    grid->addWidget(ButOut, 0, 0);
    grid->addWidget(ButIn, 0, 1);
    grid->addWidget(FastSpeed, 1, 0, 1, 2);
    grid->setRowStretch(2, 1);
    auto motor = [this](int code) {
        if (focuser_ != nullptr) (void)Tell("motor command " + std::to_string(code), focuser_->Move(code));
    };
    connect(ButIn, &QPushButton::pressed, this, [motor] { motor(kFocusIn); });
    connect(ButOut, &QPushButton::pressed, this, [motor] { motor(kFocusOut); });
    connect(ButIn, &QPushButton::released, this, [motor] { motor(kFocusStop); });
    connect(ButOut, &QPushButton::released, this, [motor] { motor(kFocusStop); });
    connect(FastSpeed, &QCheckBox::clicked, this, [motor](bool on) { motor(on ? kFocusFast : kFocusSlow); });
    return page;
}

QWidget* TFormFocus::BuildAutofocusPage() {
    auto* page = new QWidget;
    AfStep = FocusNumber(page, 300, 1, 99999, 1006);
    AfPositions = FocusNumber(page, 7, 5, 19, 1007, 2);
    AfExposures = FocusNumber(page, 2, 1, 8, 1008);
    AfBacklash = new QCheckBox("Software backlash compensation", page);
    SetTag(AfBacklash, 1009);
    ButStart = new QPushButton("Start", page);
    ButStop = new QPushButton("Stop", page);
    AfLog = new QListWidget(page);
    auto* form = new QFormLayout(page);
    form->addRow("Step", AfStep);
    form->addRow("Positions", AfPositions);
    form->addRow("Exposures", AfExposures);
    form->addRow(AfBacklash);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButStart);
    buttons->addWidget(ButStop);
    form->addRow(buttons);
    form->addRow(AfLog);
    connect(ButStart, &QPushButton::clicked, this, &TFormFocus::StartAutofocus);
    connect(ButStop, &QPushButton::clicked, this, &TFormFocus::StopAutofocus);
    return page;
}

int TFormFocus::Model() const {
    const QList<QRadioButton*> items = ModelGroup->findChildren<QRadioButton*>();
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->isChecked()) return i;
    return kSimulatorModel;
}

void TFormFocus::ShowFocuserPage(bool show) {
    if (show == FocuserPage->isVisible()) return;
    const int pageWidth = std::max(FocuserPage->width(), FocuserPage->sizeHint().width());
    FocuserPage->setVisible(show);
    if (show) {
        resize(width() + pageWidth + layout()->spacing(), std::max(height(), FocuserPage->sizeHint().height()));
        if (AutoConnect->isChecked()) ConnectFocuser(true);
    } else {
        resize(std::max(minimumWidth(), width() - pageWidth - layout()->spacing()), height());
    }
    ButFocuser->setChecked(show);
    skipPolls_ = std::max(skipPolls_, 1);
}

bool TFormFocus::ConnectFocuser(bool silent) {
    if (focuser_ != nullptr) return true;
    focuser_ = CreateFocuser(Model(), Telescope ? Telescope() : nullptr);
    if (focuser_ == nullptr) return false;
    if (!focuser_->Connect(store_.TagString, silent)) {
        if (!silent) PluginErrorBox(focuser_->ErrorText);
        focuser_.reset();
        UpdateButtons();
        return false;
    }
    if (!focuser_->DriverId.empty()) store_.TagString = focuser_->DriverId;
    shownUp_ = true;
    UpdateButtons();
    PositionTimer->start();
    ShowPosition();
    return true;
}

void TFormFocus::ButConnectClick() {
    if (!ConnectFocuser(false)) return;
    const bool lx200 = Model() == kLx200Model;
    Pages->setTabVisible(kLx200Page, lx200);
    Pages->setTabVisible(kControlPage, !lx200);
    Pages->setTabVisible(kAutofocusPage, !lx200);
    Pages->setCurrentIndex(lx200 ? kLx200Page : kControlPage);
}

void TFormFocus::DisconnectFocuser() {
    if (run_.Stop()) EndAutofocus();
    PositionTimer->stop();
    if (focuser_ != nullptr) focuser_->Disconnect();
    focuser_.reset();
    UpdateButtons();
}

void TFormFocus::UpdateButtons() {
    const bool connected = focuser_ != nullptr;
    const bool up = connected && shownUp_;
    ButConnect->setEnabled(!connected);
    ButDisconnect->setEnabled(connected);
    ModelGroup->setEnabled(!connected);
    ButProperties->setEnabled(up && Model() == kAscomModel);
    // The hand controls and the run only while the focuser is there to take them.
    Pages->setEnabled(!connected || up);
    ButStart->setEnabled(up && !run_.Running());
    if (!connected) PositionLabel->clear();
    else if (!up) PositionLabel->setText("The focuser is not connected");
}

void TFormFocus::WatchFocuser() {
    if (focuser_ == nullptr) return;
    if (const bool up = focuser_->DeviceUp(); up != shownUp_) {
        shownUp_ = up;
        if (up) LogInfo(TLogCategory::Focuser, "the focuser is back");
        else LogWarning(TLogCategory::Focuser, "the focuser dropped");
        // A run cannot go on without its focuser.
        if (!up && run_.Stop()) EndAutofocus();
        UpdateButtons();
        StatusLabel->setText(up ? QString() : QString("The focuser is not connected"));
    }
    if (shownUp_) ShowPosition();
}

void TFormFocus::ShowPosition() {
    if (focuser_ != nullptr && FocuserPage->isVisible() && Pages->currentIndex() == kControlPage)
        PositionLabel->setText(Q("Position = " + FormatInt(focuser_->ReadPosition())));
}

void TFormFocus::ControlStep(int index, int sign) {
    const int step = Steps[index]->value();
    if (step == 0) {
        DeskServices().Beep();
        return;
    }
    if (focuser_ == nullptr) return;
    if (const TDeviceOutcome moved = Tell("move of " + std::to_string(sign * step) + " steps", focuser_->GotoRelative(sign * step));
        !moved)
        PluginErrorBox(FailureText("Focuser", "move", moved));
}

TDeviceOutcome TFormFocus::Tell(const std::string& what, TDeviceOutcome outcome) {
    if (!outcome) StatusLabel->setText(Q(FailureText("Focuser", what, outcome)));
    // A failure told before is over once a command goes.
    else if (StatusLabel->text().startsWith("Focuser: ")) StatusLabel->clear();
    return LogOutcome(TLogCategory::Focuser, what, std::move(outcome));
}

void TFormFocus::StartAutofocus() {
    if (focuser_ == nullptr) return;
    run_.settings = {AfStep->value(), AfPositions->value(), AfExposures->value(), AfBacklash->isChecked()};
    run_.Start();
    UpdateButtons();
    AutofocusStep();
}

void TFormFocus::StopAutofocus() {
    run_.Stop();
    EndAutofocus();
}

void TFormFocus::AutofocusStep() {
    if (focuser_ == nullptr) return;
    const TAutofocusAction action = run_.Step(focuser_->ReadPosition(), focus_);
    StatusLabel->setText(Q(run_.Status()));
    AfLog->clear();
    for (const std::string& line : run_.Log()) AfLog->addItem(Q(line));
    const TDeviceOutcome moved =
        action.move ? Tell("autofocus move to " + std::to_string(action.target), focuser_->GotoAbsolute(action.target))
                    : TDeviceOutcome::Sent();
    if (!moved) {
        // A refused move ends the run: its measurements would be of the wrong position.
        const std::string error = FailureText("Focuser", "move", moved);
        run_.Stop();
        EndAutofocus();
        StatusLabel->setText(Q("Autofocus stopped. " + error));
        PluginErrorBox(error);
        return;
    }
    if (action.finished) EndAutofocus();
}

void TFormFocus::EndAutofocus() {
    UpdateButtons();
    if (auto* cameraPanel = dynamic_cast<TCameraPanel*>(panel_))
        QMetaObject::invokeMethod(cameraPanel, [cameraPanel] { cameraPanel->PanelCommand(PC_AUTOFOCUS_DONE); },
                                  Qt::QueuedConnection);
}
