#include "app/camera/fCamera.h"

#include "app/camera/uCameraRules.h"
#include "app/camera/uQCamera.h"
#include "core/LibFolders.h"
#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "views/VelmoDocument.h"
#include "views/controls/FCLang.h"
#include "views/controls/QtText.h"
#include "views/controls/ToolWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace {

constexpr int32_t kInterfaceVersion = 600;
constexpr int kTimerMs = 150;

QString Tr(const char* text) { return Q(TranslateString(text)); }

QDoubleSpinBox* PercentBox(double low, double high, double value) {
    auto* box = new QDoubleSpinBox;
    box->setDecimals(1);
    box->setRange(low, high);
    box->setValue(value);
    return box;
}

void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

// Text in the window-text colour when on, in grey when off.
void SetLook(QWidget* widget, bool on, const QColor& off) {
    widget->setEnabled(on);
    SetTextColour(widget, on ? QGuiApplication::palette().color(QPalette::WindowText) : off);
}

const QColor kLabelOff(0x88, 0x88, 0x88);
const QColor kEditOff(0x90, 0x90, 0x90);

void FillList(QComboBox* list, const std::array<std::string, 8>& names, int count) {
    list->clear();
    for (int i = 0; i < count && i < 8; ++i) list->addItem(Q(names[i]));
    if (list->count() > 0) list->setCurrentIndex(0);
}

}  // namespace

TFormCamera::TFormCamera(QWidget* mainWindow)
    : QWidget(mainWindow, kToolWindowFlags), imaging_(std::make_unique<TQCamera>()),
      guide_(std::make_unique<TQCamera>()) {
    setObjectName("FormCamera");
    setWindowTitle("Camera control");
    KeepOnScreenWhenShown(*this);
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget;
    layout->addWidget(pages);
    BuildSetupPage(pages);
    BuildSettingsPage(pages);
    BuildImagePage(pages);
    BuildSequencePage(pages);
    BuildDarkFlatPage(pages);
    BuildFocusPage(pages);

    auto* bottom = new QGridLayout;
    butStart_ = new QPushButton("START");
    butStart_->setObjectName("ButStart");
    butStart_->setEnabled(false);
    cbTime_ = new QComboBox;
    cbTime_->setObjectName("CBTime");
    cbTime_->setEditable(true);
    cbTime_->addItems({"1", "5", "10", "30", "60", "120", "240"});
    cbTime_->setEditText("3.0");
    statusLab1_ = new QLabel("Local --:--:--   UT --:--:--   Click SETUP to connect a camera");
    statusLab1_->setObjectName("StatusLab1");
    statusLab2_ = new QLabel("Version 6.00a");
    statusLab2_->setObjectName("StatusLab2");
    if (!Options().HasSegoeUI) {
        for (QLabel* label : {statusLab1_, statusLab2_}) {
            QFont font = label->font();
            font.setFamily("Arial");
            label->setFont(font);
        }
    }
    bottom->addWidget(butStart_, 0, 0);
    bottom->addWidget(cbTime_, 0, 1);
    bottom->addWidget(statusLab1_, 1, 0, 1, 2);
    bottom->addWidget(statusLab2_, 2, 0, 1, 2);
    layout->addLayout(bottom);
    connect(butStart_, &QPushButton::clicked, this, [this] { ButStartClick(); });

    SelectDriver(cbDriversCCD_, Options().Camera.DriverCCD);
    SelectDriver(cbDriversGUD_, Options().Camera.DriverGUD);
    TFCLang(this).Translate();
    timerMain_ = new QTimer(this);
    timerMain_->setInterval(kTimerMs);
    connect(timerMain_, &QTimer::timeout, this, [this] { TimerMainTimer(); });
    timerMain_->start();
    UpdateControls();
    busy_ = false;
}

TFormCamera::~TFormCamera() = default;

void TFormCamera::BuildSetupPage(QTabWidget* pages) {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    cbDriversCCD_ = new QComboBox;
    cbDriversCCD_->setObjectName("CBDriversCCD");
    butCheckCCD_ = new QPushButton("SETUP");
    butCheckCCD_->setObjectName("ButCheckCCD");
    labSetupGUD_ = new QLabel("Extra guide camera");
    labSetupGUD_->setObjectName("LabSetupGUD");
    cbDriversGUD_ = new QComboBox;
    cbDriversGUD_->setObjectName("CBDriversGUD");
    butCheckGUD_ = new QPushButton("SETUP");
    butCheckGUD_->setObjectName("ButCheckGUD");
    butCheckGUD_->setEnabled(false);
    butWheel_ = new QPushButton("Filter Wheel ...");
    butWheel_->setObjectName("ButWheel");
    butTel_ = new QPushButton("Telescope ...  ");
    butTel_->setObjectName("ButTel");
    grid->addWidget(cbDriversCCD_, 0, 0);
    grid->addWidget(butCheckCCD_, 0, 1);
    grid->addWidget(labSetupGUD_, 1, 0, 1, 2);
    grid->addWidget(cbDriversGUD_, 2, 0);
    grid->addWidget(butCheckGUD_, 2, 1);
    grid->addWidget(butWheel_, 3, 0);
    grid->addWidget(butTel_, 3, 1);
    pages->addTab(page, "Setup");
    connect(butCheckCCD_, &QPushButton::clicked, this, [this] { ButCheckCCDClick(); });
    connect(butCheckGUD_, &QPushButton::clicked, this, [this] { ButCheckGUDClick(); });
}

void TFormCamera::BuildSettingsPage(QTabWidget* pages) {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    cbBinning_ = new QComboBox;
    cbBinning_->setObjectName("CBBinning");
    butBinning_ = new QPushButton("1 x 1");
    butBinning_->setObjectName("ButBinning");
    grid->addWidget(new QLabel("Binning"), 0, 0);
    grid->addWidget(cbBinning_, 0, 1);
    grid->addWidget(butBinning_, 0, 2);
    auto* subframe = new QGroupBox("Subframe [%]  Offset [%]");
    auto* sub = new QGridLayout(subframe);
    edSubW_ = PercentBox(1, 100, 100);
    edSubH_ = PercentBox(1, 100, 100);
    edSubX_ = PercentBox(0, 99.9, 0);
    edSubY_ = PercentBox(0, 99.9, 0);
    edSubW_->setObjectName("EdSubW");
    edSubH_->setObjectName("EdSubH");
    edSubX_->setObjectName("EdSubX");
    edSubY_->setObjectName("EdSubY");
    sub->addWidget(edSubW_, 0, 0);
    sub->addWidget(edSubX_, 0, 1);
    sub->addWidget(edSubH_, 1, 0);
    sub->addWidget(edSubY_, 1, 1);
    grid->addWidget(subframe, 1, 0, 1, 3);
    pages->addTab(page, "Settings");
}

void TFormCamera::BuildImagePage(QTabWidget* pages) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    cbDark_ = new QCheckBox("Dark frame");
    cbDark_->setObjectName("CBDark");
    layout->addWidget(cbDark_);
    layout->addStretch();
    pages->addTab(page, "Image");
}

// The sequence controls of the full camera panel; this window takes single exposures only.
void TFormCamera::BuildSequencePage(QTabWidget* pages) {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    const auto number = [](const char* name, int low, int high, int value) {
        auto* box = new QSpinBox;
        box->setObjectName(name);
        box->setRange(low, high);
        box->setValue(value);
        return box;
    };
    const auto check = [](const char* name, const char* text) {
        auto* box = new QCheckBox(text);
        box->setObjectName(name);
        return box;
    };
    const auto edit = [](const char* name, const QString& text) {
        auto* box = new QLineEdit(text);
        box->setObjectName(name);
        return box;
    };
    grid->addWidget(new QLabel("From"), 0, 0);
    grid->addWidget(number("EdSeqFirst", 1, 9999, 1), 0, 1);
    grid->addWidget(new QLabel("To"), 0, 2);
    grid->addWidget(number("EdSeqLast", 1, 9999, 5), 0, 3);
    grid->addWidget(check("CBSeqNewWindow", "New window"), 1, 0, 1, 2);
    grid->addWidget(check("CBAutosave", "Autosave"), 1, 2, 1, 2);
    grid->addWidget(edit("EdSeqName", "M31"), 2, 0, 1, 2);
    auto* pattern = new QLabel("000.fit");
    pattern->setObjectName("LabSeqPattern");
    grid->addWidget(pattern, 2, 2, 1, 2);
    grid->addWidget(edit("EdSeqFolder", Q(Options().DocumentsFolder())), 3, 0, 1, 4);
    grid->addWidget(check("CBDrift", "Drift correction"), 4, 0, 1, 4);
    auto* dither = new QGroupBox("Dithered guide");
    dither->setObjectName("GBDither");
    dither->setCheckable(true);
    dither->setChecked(false);
    auto* shifts = new QGridLayout(dither);
    shifts->addWidget(new QLabel("Max shift X, Y"), 0, 0);
    shifts->addWidget(number("EdDitherX", 0, 9, 2), 0, 1);
    shifts->addWidget(number("EdDitherY", 0, 9, 2), 0, 2);
    shifts->addWidget(new QLabel("Every N images"), 1, 0);
    shifts->addWidget(number("EdDitherN", 1, 100, 1), 1, 1);
    grid->addWidget(dither, 5, 0, 1, 4);
    pages->addTab(page, "Sequence");
}

// The dark and flat correction of the full camera panel, shown as it stands there.
void TFormCamera::BuildDarkFlatPage(QTabWidget* pages) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    for (const auto& [kind, caption] : {std::pair{"Dark", "Dark frame"}, std::pair{"Flat", "Flat field"}}) {
        auto* group = new QGroupBox(caption);
        group->setObjectName(QString("RG") + kind);
        auto* rows = new QVBoxLayout(group);
        auto* disabled = new QRadioButton("Disabled");
        disabled->setObjectName(QString("RB") + kind + "Disabled");
        disabled->setChecked(true);
        auto* enabled = new QRadioButton("Enabled");
        enabled->setObjectName(QString("RB") + kind + "Enabled");
        auto* select = new QPushButton("Select from desktop ...");
        select->setObjectName(QString("ButSel") + kind);
        rows->addWidget(disabled);
        rows->addWidget(enabled);
        rows->addWidget(select);
        layout->addWidget(group);
    }
    layout->addStretch();
    pages->addTab(page, "Dark/Flat");
}

void TFormCamera::BuildFocusPage(QTabWidget* pages) {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    cbFocusBin1_ = new QComboBox;
    cbFocusBin1_->setObjectName("CBFocusBin1");
    edFocusExpo1_ = new QLineEdit("0.3");
    edFocusExpo1_->setObjectName("EDFocusExpo1");
    labFocus2_ = new QLabel("Guider camera");
    labFocus2_->setObjectName("LabFocus2");
    cbFocusBin2_ = new QComboBox;
    cbFocusBin2_->setObjectName("CBFocusBin2");
    edFocusExpo2_ = new QLineEdit("0.3");
    edFocusExpo2_->setObjectName("EDFocusExpo2");
    labFocusSeconds2_ = new QLabel("s");
    labFocusSeconds2_->setObjectName("LabFocusSeconds2");
    butFocus2_ = new QPushButton("Focus");
    butFocus2_->setObjectName("ButFocus2");
    butGuide2_ = new QPushButton("Guide");
    butGuide2_->setObjectName("ButGuide2");
    cbFocusDark2_ = new QCheckBox("Dark");
    cbFocusDark2_->setObjectName("CBFocusDark2");
    cbFocusHotPixels2_ = new QCheckBox("Hot pixels");
    cbFocusHotPixels2_->setObjectName("CBFocusHotPixels2");
    grid->addWidget(cbFocusBin1_, 0, 0);
    grid->addWidget(edFocusExpo1_, 0, 1);
    grid->addWidget(labFocus2_, 1, 0);
    grid->addWidget(cbFocusBin2_, 1, 1);
    grid->addWidget(edFocusExpo2_, 1, 2);
    grid->addWidget(labFocusSeconds2_, 1, 3);
    grid->addWidget(butFocus2_, 2, 0);
    grid->addWidget(butGuide2_, 2, 1);
    grid->addWidget(cbFocusDark2_, 2, 2);
    grid->addWidget(cbFocusHotPixels2_, 2, 3);
    pages->addTab(page, "Focus/Guide");
}

intptr_t TFormCamera::HostWindow() const { return reinterpret_cast<intptr_t>(parentWidget()); }

void TFormCamera::ListDrivers(const std::string& folder, QComboBox* list) {
    list->clear();
    for (const std::string& name : ListDriverNames(folder)) list->addItem(Q(name));
}

void TFormCamera::SelectDriver(QComboBox* list, int index) {
    ListDrivers(ProgramFolder(), list);
    list->setCurrentIndex(std::clamp(index, 0, list->count() - 1));
}

bool TFormCamera::BeginSetup(TQCamera& camera) {
    if (camera.IsBusy()) return false;
    busy_ = true;
    imaging_->WaitIdle();
    guide_->WaitIdle();
    CameraDriverSync = true;
    return true;
}

bool TFormCamera::SetupCamera(TQCamera& camera, const std::string& file, uint8_t role, bool fromClick) {
    const bool changed = file != camera.DriverFileName();
    if (changed) {
        camera.Disconnect();
        if (!camera.Connect(file, HostWindow(), role, kInterfaceVersion)) {
            ShowErrorMessage(TranslateString("Error"), "Cannot load driver: " + file);
            // The next click loads it again instead of taking the old driver's name for it.
            camera.SetDriverFileName("<error>");
            return false;
        }
    }
    camera.ShowSetup(fromClick ? 0 : 1);
    if (!camera.CheckConnected()) {
        camera.SetDriverFileName("<error>");
        return false;
    }
    return changed;
}

void TFormCamera::ButCheckCCDClick(bool fromClick) {
    if (!BeginSetup(*imaging_)) return;
    const bool changed = SetupCamera(*imaging_, DriverFile("d_", cbDriversCCD_->currentText().toStdString()), 0, fromClick);
    if (!imaging_->Connected()) {
        setWindowTitle(Tr("Camera control"));
    } else if (changed) {
        setWindowTitle(Q(imaging_->GetName()));
        if (!guide_->Connected()) SetTextColour(cbDriversGUD_, Qt::black);
        TBinningData data;
        imaging_->GetBinningData(data);
        FillBinnings(data);
        imaging_->SetFullFrame(0);
        imaging_->SetBinning(0, 0);
        Options().Camera.DriverCCD = cbDriversCCD_->currentIndex();
        butBinning_->setText(Q(BinningShortText(cbBinning_->currentText().toStdString())));
    }
    UpdateControls();
    busy_ = false;
}

void TFormCamera::ButCheckGUDClick(bool fromClick) {
    if (!imaging_->Connected() && !guide_->Connected()) return;
    const std::string text = cbDriversGUD_->currentText().toStdString();
    const TGuideDriverChoice choice = ChooseGuideDriver(ProgramFolder(), text);
    if (!choice.file) {
        ShowWarningMessage(TranslateString("Warning"), choice.missing + " not found.");
        return;
    }
    if (text == cbDriversCCD_->currentText().toStdString()) {
        if (imaging_->HasGuideChip() || imaging_->HasCameraMode()) {
            ShowInfoMessage(TranslateString("Guide camera"), TranslateString("Integrated guider is already connected."));
            return;
        }
        if (choice.file->front() != 'g') {
            ShowInfoMessage(TranslateString("Guider camera"),
                            TranslateString("To command two cameras of the same family consult the Guide."));
            return;
        }
    }
    if (!BeginSetup(*guide_)) return;
    if (SetupCamera(*guide_, *choice.file, 1, fromClick)) {
        SetTextColour(cbDriversGUD_, Qt::black);
        TBinningData data;
        guide_->GetBinningData(data);
        FillGuideBinnings(data);
        guide_->SetFullFrame(0);
        guide_->SetBinning(0, 0);
        Options().Camera.DriverGUD = cbDriversGUD_->currentIndex();
    }
    UpdateControls();
    busy_ = false;
}

void TFormCamera::UpdateControls() {
    butStart_->setEnabled(imaging_->Connected());
    const bool bound = imaging_->IsBound() || guide_->IsBound();
    for (QPushButton* button : {butWheel_, butTel_, butCheckGUD_}) button->setEnabled(bound);
    SetLook(labSetupGUD_, bound, kLabelOff);
    const bool guideRow = guide_->Connected() || (imaging_->Connected() && imaging_->HasGuideChip());
    SetLook(labFocus2_, guideRow, kLabelOff);
    SetLook(labFocusSeconds2_, guideRow, kLabelOff);
    SetLook(edFocusExpo2_, guideRow, kEditOff);
    for (QWidget* control : std::initializer_list<QWidget*>{butFocus2_, butGuide2_, cbFocusDark2_, cbFocusHotPixels2_})
        control->setEnabled(guideRow);
}

void TFormCamera::FillBinnings(const TBinningData& data) {
    FillList(cbBinning_, data.modeNames, data.modeCount);
    FillList(cbFocusBin1_, data.modeNames, std::min(data.focusModeCount, data.modeCount));
    if (data.guideCount > 0) {
        cbFocusBin2_->clear();
        for (int i = 0; i < data.guideCount && i < 3; ++i) cbFocusBin2_->addItem(Q(data.guideNames[i]));
        cbFocusBin2_->setCurrentIndex(0);
    }
}

void TFormCamera::FillGuideBinnings(const TBinningData& data) {
    FillList(cbFocusBin2_, data.modeNames, std::min(data.focusModeCount, data.modeCount));
}

double TFormCamera::ExposureTime() {
    const TExposureTime time = ParseExposureTime(cbTime_->currentText().toStdString());
    if (time.shownText) cbTime_->setEditText(Q(*time.shownText));
    return time.seconds;
}

void TFormCamera::RememberTime(double seconds) {
    const QString text = Q(ExposureTimeText(seconds));
    if (cbTime_->findText(text) < 0) {
        const QString shown = cbTime_->currentText();
        cbTime_->addItem(text);
        cbTime_->setEditText(shown);
    }
}

void TFormCamera::ButStartClick() {
    if (imaging_->Connected() && !imaging_->IsBusy()) StartExposure(cbDark_->isChecked());
}

void TFormCamera::StartExposure(bool dark) {
    if (!imaging_->Connected() || busy_) return;
    imaging_->SetFrame(ChipUnits(edSubX_->value()), ChipUnits(edSubY_->value()), 0, ChipUnits(edSubW_->value()),
                       ChipUnits(edSubH_->value()));
    imaging_->SetBinning(std::max(0, cbBinning_->currentIndex()), 0);
    imaging_->Temperature();  // keeps the reading fresh; the value is not shown here
    imaging_->WaitIdle();
    const double seconds = ExposureTime();
    RememberTime(seconds);
    SetStatus(Tr("Setup ..."));
    if (imaging_->StartExposure(!dark, static_cast<float>(seconds))) {
        SetStatus(dark ? Tr("Dark frame ...") : Tr("Exposure ..."));
        butStart_->setText("STOP");
    } else {
        SetStatus(Tr("ERROR") + " !");
    }
}

void TFormCamera::TimerMainTimer() {
    if (imaging_->State() == csEnded) SetStatus(Tr("Download ..."));
    else if (imaging_->State() == csReady) FinishDownload();
}

void TFormCamera::FinishDownload() {
    butStart_->setText("START");
    std::unique_ptr<TQImage> image = imaging_->TakeImage();
    if (!image) {
        SetStatus(Tr("Download error"));
        return;
    }
    try {
        std::unique_ptr<TVelmoDocument> document = CreateDocumentFromImage(std::move(image));
        if (!document) {
            SetStatus(Tr("Memory error"));
            return;
        }
        document->VisualizeAuto();
        if (!document->CreateView(0)) {
            SetStatus(Tr("Bitmap memory error"));
            return;
        }
        // The image window owns the document from here.
        document.release()->UpdateAndShow();
        SetStatus("OK");
    } catch (const std::exception& e) {
        ShowErrorMessage(TranslateString("Error"), e.what());
    }
}

void TFormCamera::SetStatus(const QString& text) {
    statusLab1_->setText(text);
    statusLab1_->repaint();
}

TFormCamera* ShowCameraWindow(QWidget* mainWindow) {
    auto* form = mainWindow->findChild<TFormCamera*>("FormCamera", Qt::FindDirectChildrenOnly);
    if (form == nullptr) form = new TFormCamera(mainWindow);
    form->show();
    form->raise();
    return form;
}
