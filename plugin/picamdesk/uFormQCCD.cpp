/*
 * Builds the camera panel and ties its controls to TCcdControl, which runs the cameras and the
 * exposure. Button handlers first copy the controls into the settings, then call the control
 * object and show its status. A running exposure is carried forward by the timer, which also
 * restores the panel when it ends. The choices are loaded from a file in the constructor and saved
 * in the destructor.
 */
#include "plugin/picamdesk/uFormQCCD.h"

#include "core/LibNumText.h"
#include "plugin/camera/uCamera.h"
#include "plugin/picamdesk/uDeskServices.h"
#include "plugin/picamdesk/uMisc.h"
#include "plugin/picamdesk/uMiscWindows.h"
#include "views/controls/FCGauge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kTimerMs = 150, kInfoMs = 1500;
const char* const kGuiFile = "gui.ini";

// Kept as a dynamic Qt property. Nonzero numbers are each used by one control here; 0 is shared by
// several, among them the driver boxes, whose choice is saved separately through TagInteger.
void Tag(QWidget* control, int tag) { control->setProperty("tag", tag); }

QComboBox* Choices(QWidget* parent, const QStringList& items, int tag) {
    auto* box = new QComboBox(parent);
    box->addItems(items);
    Tag(box, tag);
    return box;
}

QCheckBox* Check(QWidget* parent, const char* text, bool on, int tag) {
    auto* box = new QCheckBox(text, parent);
    box->setChecked(on);
    Tag(box, tag);
    return box;
}

// The panel of the host window, with the drivers of the program's folder.
const bool registered = [] {
    // Registered during static initialisation, before a panel is needed. The folder is asked for
    // only when a panel is made, because applicationDirPath needs the application object, and it
    // gets the trailing separator the constructor expects.
    SetCameraPanelFactory([](QWidget* owner) -> TCameraPanel* {
        return new TFormQCCD(owner, EnsureTrailingSlash(QCoreApplication::applicationDirPath().toStdString()));
    });
    return true;
}();

} // namespace

// The order matters: the controls are made first, then the driver lists are filled, then the saved
// choices are applied, and the timer starts last because its handler uses the controls. folder_
// must stay declared before control_, which is built from it.
TFormQCCD::TFormQCCD(QWidget* owner, std::string programFolder)
    : TCameraPanel(owner, Qt::Tool | Qt::WindowStaysOnTopHint), folder_(std::move(programFolder)),
      control_(folder_, reinterpret_cast<intptr_t>(owner)) {
    (void)registered;
    setObjectName("FormQCCD");
    setWindowTitle("CCD Camera - Control panel");
    Pages = new QTabWidget(this);
    auto* image = new QWidget(Pages);
    auto* settingsPage = new QWidget(Pages);
    auto* setup = new QWidget(Pages);
    Pages->addTab(image, "Image");
    Pages->addTab(settingsPage, "Settings");
    Pages->addTab(setup, "Setup");

    CBCCD = Choices(setup, {}, 0);
    CBGuide = Choices(setup, {}, 0);
    ButCheckCCD = new QPushButton("SETUP", setup);
    ButCheckGUD = new QPushButton("SETUP", setup);
    Background = Check(setup, "Enable", true, 1010);
    auto* setupGrid = new QGridLayout(setup);
    setupGrid->addWidget(new QLabel("Imaging camera", setup), 0, 0);
    setupGrid->addWidget(CBCCD, 0, 1);
    setupGrid->addWidget(ButCheckCCD, 0, 2);
    setupGrid->addWidget(new QLabel("Extra guide camera", setup), 1, 0);
    setupGrid->addWidget(CBGuide, 1, 1);
    setupGrid->addWidget(ButCheckGUD, 1, 2);
    setupGrid->addWidget(Background, 2, 1);

    DarkFrame = Check(image, "Dark frame", false, 0);
    NewWindow = Check(image, "New window", true, 1011);
    ObjectEdit = new QLineEdit(image);
    Tag(ObjectEdit, 1012);
    DisplayMode = Choices(image, {"Auto", "Auto - soft", "Auto - hard", "User defined"}, 1013);
    ZoomBox = Choices(image, {"25%", "33%", "50%", "100%", "200%"}, 1014);
    ZoomBox->setCurrentIndex(3);
    auto* imageForm = new QFormLayout(image);
    imageForm->addRow(DarkFrame, NewWindow);
    imageForm->addRow("Object", ObjectEdit);
    imageForm->addRow("Display", DisplayMode);
    imageForm->addRow("Zoom", ZoomBox);

    // Stays empty until an imaging camera is connected and FillBinningBox runs.
    BinningBox = Choices(settingsPage, {}, 0);
    ReadTemperature = Check(settingsPage, "CCD Temperature", true, 1015);
    auto* settingsForm = new QFormLayout(settingsPage);
    settingsForm->addRow("Binning", BinningBox);
    settingsForm->addRow(ReadTemperature);

    ButStart = new QPushButton("START", this);
    ExposureBox = Choices(this, {"0.1", "1", "10", "60"}, 1001);
    ExposureBox->setEditable(true);
    ExposureBox->setCurrentText("1");
    Gauge = new TMyGauge(this);
    Gauge->hide();
    StatusLabel = new QLabel(this);
    InfoLabel = new QLabel(this);
    ScriptEditor = new QPlainTextEdit(this);
    ScriptEditor->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages);
    auto* startRow = new QHBoxLayout;
    startRow->addWidget(ButStart);
    startRow->addWidget(ExposureBox);
    startRow->addWidget(Gauge, 1);
    layout->addLayout(startRow);
    layout->addWidget(StatusLabel);
    layout->addWidget(InfoLabel);

    connect(ButCheckCCD, &QPushButton::clicked, this, [this] { ButCheckCCDClick(false); });
    connect(ButCheckGUD, &QPushButton::clicked, this, [this] { ButCheckGUDClick(false); });
    connect(ButStart, &QPushButton::clicked, this, &TFormQCCD::ButStartClick);
    // Applies the option at once instead of at the next SETUP or START. The handler reads controls
    // from all pages, so they must exist before this connection is made.
    connect(Background, &QCheckBox::toggled, this, [this] {
        ReadSettings();
        control_.ApplyThreadOptions(CBCCD->currentIndex() == CBGuide->currentIndex(), CBCCD->currentText().toStdString());
    });

    std::vector<std::string> drivers;
    FindDriverFiles(folder_, drivers);
    // Both boxes get the same drivers in the same order, so equal indexes mean the same driver;
    // the handlers rely on this when they compare them.
    for (const std::string& name : drivers) {
        CBCCD->addItem(QString::fromStdString(name));
        CBGuide->addItem(QString::fromStdString(name));
    }
    asave_.LoadFromFile(kGuiFile, *this);
    // One number holds both choices: imaging 2 and guide 1 are saved as 258, which splits into 258
    // % 256 = 2 and 258 / 256 = 1. The checks below skip an index beyond the list, as when the
    // folder now has fewer drivers.
    const int imaging = asave_.TagInteger % 256, guide = asave_.TagInteger / 256;
    if (imaging < CBCCD->count()) CBCCD->setCurrentIndex(imaging);
    if (guide < CBGuide->count()) CBGuide->setCurrentIndex(guide);
    move(320, 240);
    SetStatus("Click \"SETUP\" to start");
    UpdateButtons();

    Timer = new QTimer(this);
    Timer->setInterval(kTimerMs);
    connect(Timer, &QTimer::timeout, this, &TFormQCCD::TimerTick);
    Timer->start();
}

TFormQCCD::~TFormQCCD() {
    // No timer round may come during the teardown. The choices are saved here because Qt deletes
    // the child controls only after this body.
    Timer->stop();
    asave_.TagInteger = CBCCD->currentIndex() + 256 * CBGuide->currentIndex();
    asave_.SaveToFile(kGuiFile, *this);
    control_.DisconnectCameras();
}

void TFormQCCD::ShowAllPanels() { BringToTop(*this); }

void TFormQCCD::SetScriptText(const std::string& text) { ScriptEditor->setPlainText(QString::fromStdString(text)); }

void TFormQCCD::SetStatus(const std::string& text) {
    StatusLabel->setText(QString::fromStdString(text));
    // Paints at once, so the text shows even if the caller goes on with work that holds up the
    // event loop.
    StatusLabel->repaint();
}

void TFormQCCD::ReadSettings() {
    TCcdSettings& s = control_.settings;
    s.background = Background->isChecked();
    // An empty box has index -1, which becomes 0, the first mode.
    s.binningIndex = std::max(BinningBox->currentIndex(), 0);
    s.exposure = ExposureTime();
    s.newWindow = NewWindow->isChecked();
    s.zoomIndex = ZoomBox->currentIndex();
    s.readTemperature = ReadTemperature->isChecked();
    s.object = ObjectEdit->text().toStdString();
    s.displayMode = DisplayMode->currentIndex();
}

void TFormQCCD::FillBinningBox() {
    // Clearing the box does not touch the stored binningIndex, so the previous choice can be
    // selected again once the new modes are listed.
    BinningBox->clear();
    const TBinningData& b = control_.Binnings();
    for (int i = 0; i < b.modeCount; ++i) BinningBox->addItem(QString::fromStdString(b.modeNames[static_cast<size_t>(i)]));
    BinningBox->setCurrentIndex(control_.settings.binningIndex);
}

// The settings are read first so that the setup works with what the panel shows. If no camera is
// connected afterwards, the binning list stays as it was, while caption, status and buttons are
// still refreshed.
void TFormQCCD::ButCheckCCDClick(bool silent) {
    ReadSettings();
    control_.SetupImaging(CBCCD->currentText().toStdString(), silent);
    if (control_.ImagingConnected()) FillBinningBox();
    setWindowTitle(QString::fromStdString(control_.Caption()));
    SetStatus(control_.Status());
    UpdateButtons();
}

void TFormQCCD::ButCheckGUDClick(bool silent) {
    ReadSettings();
    control_.SetupGuide(CBGuide->currentText().toStdString(), CBCCD->currentIndex() == CBGuide->currentIndex(), silent);
    SetStatus(control_.Status());
    UpdateButtons();
}

void TFormQCCD::UpdateButtons() {
    ButStart->setEnabled(control_.ImagingConnected());
    // A guide camera can be set up only after the imaging camera, but its button stays usable
    // while a guide camera is connected.
    ButCheckGUD->setEnabled(control_.ImagingConnected() || control_.GuideConnected());
}

void TFormQCCD::ButStartClick() {
    // During an exposure the same button means STOP, and no settings are read.
    if (control_.Exposing()) {
        control_.Abort();
        return;
    }
    ReadSettings();
    if (!control_.StartExposure(DarkFrame->isChecked())) {
        SetStatus(control_.Status());
        return;
    }
    // A typed time joins the list only after a successful start, and only once.
    if (ExposureBox->findText(ExposureBox->currentText()) < 0) ExposureBox->addItem(ExposureBox->currentText());
    Gauge->SetMinValue(0);
    // The gauge counts tenths of a second: 2.5 s gives a maximum of 25, matching the elapsed
    // milliseconds divided by 100 in TimerTick.
    Gauge->SetMaxValue(static_cast<int>(std::lround(control_.settings.exposure * 10)));
    Gauge->SetProgress(0);
    // Asks the state again instead of assuming it: if nothing is running after the start, the
    // gauge stays hidden and the button keeps START.
    Gauge->setVisible(control_.Exposing());
    ButStart->setText(control_.Exposing() ? "STOP" : "START");
    SetStatus(control_.Status());
}

double TFormQCCD::ExposureTime() {
    double seconds = 0;
    if (!TryParseDouble(ExposureBox->currentText().trimmed().toStdString(), seconds)) {
        // Written back so the box shows the time that is really used.
        ExposureBox->setCurrentText("10.0");
        return 10;
    }
    return seconds;
}

void TFormQCCD::SetExposureTime(double seconds) {
    char text[32];
    // Tiny and negative times become 0. Whole numbers use the plain format because three digits
    // would turn 1200 into "1.2e+03"; fractions are shortened, so 0.12345 becomes "0.123".
    if (seconds < 0.00001) seconds = 0;
    std::snprintf(text, sizeof text, seconds == std::floor(seconds) ? "%g" : "%.3g", seconds);
    ExposureBox->setCurrentText(text);
}

void TFormQCCD::TimerTick() {
    TDeskServices& desk = DeskServices();
    // Camera information is requested only between exposures, with a connected camera and a
    // visible panel, and at most once per kInfoMs.
    if (!control_.Exposing() && control_.ImagingConnected() && isVisible() &&
        desk.TickCount() - lastInfoTick_ >= kInfoMs) {
        lastInfoTick_ = desk.TickCount();
        ImagingCamera->RequestInfo();
        InfoLabel->setText(QString::fromStdString(ImagingCamera->InfoText()));
    }
    if (!control_.Exposing()) return;
    Gauge->SetProgress(static_cast<int>((desk.TickCount() - control_.StartTick()) / 100));
    control_.Tick();
    // Tick may have ended the exposure. Only the round that sees this change resets the panel,
    // since later rounds leave at the check above.
    if (control_.Exposing()) return;
    Gauge->hide();
    ButStart->setText("START");
    SetStatus(control_.Status());
}
