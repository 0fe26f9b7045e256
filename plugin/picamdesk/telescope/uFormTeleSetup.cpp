// The telescope window's Setup page beyond the goto entry: the guide connection, the option
// group of the chosen entry, the adaptive-optics options and the camera relay names.
#include "plugin/picamdesk/telescope/uFormTele.h"

#include "plugin/camera/uCamera.h"
#include "core/PluginAbi.h"
#include "plugin/picamdesk/common/uTaggedControls.h"
#include "plugin/picamdesk/host/uMiscFeedback.h"
#include "plugin/picamdesk/ports/uPortDevice.h"
#include "plugin/picamdesk/telescope/mounts/uSXAdOpTE.h"
#include "plugin/picamdesk/telescope/uTeleProtocols.h"
#include "views/controls/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Entries that need no port keep their port list, greyed.
void GreyPortList(QComboBox* box, bool greyed) {
    box->setProperty("greyed", greyed);
    box->setStyleSheet(greyed ? "QComboBox { color: grey; background: palette(button); }" : "");
}

} // namespace

void TFormTele::BuildSetupOptions(QWidget* page, QFormLayout* form) {
    GuideList = TaggedChoices(page, GuideProtocolNames(), 0, 1005);
    GuidePortList = TaggedChoices(page, PortNames(false), 1, 1006);
    form->addRow("Guide protocol", GuideList);
    form->addRow("Guide port", WithPortDevice(GuidePortList));

    LxOptions = new QGroupBox("LX200/ETX options", page);
    auto* lx = new QVBoxLayout(LxOptions);
    HighPrecision->setParent(LxOptions);
    Star2000->setParent(LxOptions);
    Lx200J2000->setParent(LxOptions);
    lx->addWidget(HighPrecision);
    lx->addWidget(Star2000);
    lx->addWidget(Lx200J2000);
    CgeOptions = new QGroupBox("CGE/Nexstar options", page);
    auto* cge = new QVBoxLayout(CgeOptions);
    NexStarList = TaggedChoices(CgeOptions, {"32 bit, CGE-Nexstar GPS", "16 bit, Nexstar i", "16 bit raw, Nexstar",
                                           "32 bit SynScan compatible"},
                              0, 1007);
    DefaultGuideSpeed = TaggedCheck(CgeOptions, "Default guide speed", false, 1008);
    cge->addWidget(NexStarList);
    cge->addWidget(DefaultGuideSpeed);
    ExtraOptions = new QGroupBox("Extra options", page);
    auto* extra = new QVBoxLayout(ExtraOptions);
    ButAscomProperties = new QPushButton("ASCOM properties ...", ExtraOptions);
    extra->addWidget(new QLabel("No options available", ExtraOptions));
    extra->addWidget(ButAscomProperties);
    form->addRow(LxOptions);
    form->addRow(CgeOptions);
    form->addRow(ExtraOptions);

    ButAdaptiveOptics = new QPushButton("Adaptive optics ..", page);
    AoGroup = new QGroupBox("Adaptive Optics options    /    Mount bump", page);
    auto* ao = new QGridLayout(AoGroup);
    ButAoCenter = new QPushButton("Center", AoGroup);
    AoFast = TaggedCheck(AoGroup, "Fast", false, 1030);
    AoInvRa = TaggedCheck(AoGroup, "Inv.RA", false, 1031);
    AoInvDec = TaggedCheck(AoGroup, "Inv.DEC", false, 1032);
    AoSwap = TaggedCheck(AoGroup, "Swap RA/DEC", false, 1033);
    ao->addWidget(ButAoCenter, 0, 0);
    ao->addWidget(AoFast, 0, 1);
    ao->addWidget(AoInvRa, 1, 0);
    ao->addWidget(AoInvDec, 1, 1);
    ao->addWidget(AoSwap, 1, 2);
    AoGroup->setVisible(false);
    form->addRow(ButAdaptiveOptics);
    form->addRow(AoGroup);

    connect(GotoList, &QComboBox::currentIndexChanged, this, &TFormTele::UpdateSetupPage);
    connect(GuideList, &QComboBox::currentIndexChanged, this, &TFormTele::UpdateSetupPage);
    connect(ButAscomProperties, &QPushButton::clicked, this, [this] {
        if (mount_ != nullptr) mount_->SetupDialog();
    });
    connect(ButAdaptiveOptics, &QPushButton::clicked, this, [this] { AoGroup->setVisible(AoGroup->isHidden()); });
    connect(ButAoCenter, &QPushButton::clicked, this, &TFormTele::AoCenterClick);
    for (QCheckBox* box : {AoInvRa, AoInvDec, AoSwap}) connect(box, &QCheckBox::toggled, this, &TFormTele::ApplyAoOptions);
}

void TFormTele::UpdateSetupPage() {
    const int protocol = GotoList->currentIndex();
    GreyPortList(PortList, !NeedsPort(protocol));
    GreyPortList(GuidePortList, !NeedsGuidePort(GuideList->currentIndex()));
    LxOptions->setVisible(IsLx200Entry(protocol));
    CgeOptions->setVisible(protocol == gpCge);
    ExtraOptions->setVisible(!IsLx200Entry(protocol) && protocol != gpCge);
    ButAscomProperties->setVisible(protocol == gpAscom);
}

void TFormTele::ShowSetupOptions(bool connected) {
    GuideList->setEnabled(!connected);
    GuidePortList->setEnabled(!connected);
    NexStarList->setEnabled(!connected);
    DefaultGuideSpeed->setEnabled(!connected);
    ButAscomProperties->setEnabled(connected);
    const bool adaptiveOptics =
        connected && (mount_->Supports(kAdaptiveOptics) || (guide_ != nullptr && guide_->Supports(kAdaptiveOptics)));
    ButAdaptiveOptics->setEnabled(adaptiveOptics);
    AoFast->setEnabled(adaptiveOptics);
    UpdateSetupPage();
}

bool TFormTele::ConnectGuide(bool showErrors) {
    const int protocol = GuideEntryProtocol(GuideList->currentIndex());
    if (protocol < 0 || (protocol == gpSimulator && GotoList->currentIndex() == gpSimulator)) {
        guide_ = mount_.get();
        return true;
    }
    std::unique_ptr<TTelescope> guide = CreateMount(protocol);
    if (guide == nullptr) {
        if (showErrors) PluginErrorBox("This protocol is not available");
        return false;
    }
    if (!guide->Connect(GuidePortList->currentIndex() + 1, showErrors, false)) {
        if (showErrors && IsCameraRelays(protocol)) PluginErrorBox("Camera relays not found");
        guide->Disconnect();
        return false;
    }
    guideOwned_ = std::move(guide);
    guide_ = guideOwned_.get();
    return true;
}

void TFormTele::ApplyAoOptions() {
    for (TTelescope* mount : {mount_.get(), guide_}) {
        if (auto* optics = dynamic_cast<TSXAdOpTE*>(mount)) {
            optics->InvertRa = AoInvRa->isChecked();
            optics->InvertDec = AoInvDec->isChecked();
            optics->SwapRaDec = AoSwap->isChecked();
        }
    }
}

void TFormTele::AoCenterClick() {
    TTelescope* optics = guide_ != nullptr && guide_->Supports(kAdaptiveOptics) ? guide_ : mount_.get();
    if (optics != nullptr) optics->AoCenter(!AoFast->isChecked());
}

void TFormTele::GetAoPosition(int& x, int& y) {
    x = y = -1;
    if (guide_ != nullptr && guide_->Supports(kAdaptiveOptics)) guide_->GetAoPosition(x, y);
}

void TFormTele::RefreshRelayNames() {
    const struct {
        TCamera* camera;
        int protocol;
    } relays[] = {{ImagingCamera, gpCamera1Relays}, {GuideCamera, gpCamera2Relays}};
    for (const auto& relay : relays) {
        if (relay.camera == nullptr || !relay.camera->IsBound() || relay.camera->TelescopeCommand(0, 0) != 1) continue;
        // The driver writes the name into the buffer given: a 32-bit answer carries no text.
        char name[PLUGIN_TEXT_SIZE] = {};
        relay.camera->TelescopeCommand(1, DriverAddress(name));
        name[PLUGIN_TEXT_SIZE - 1] = '\0';
        const QString text = QString::fromLatin1(name) + " ";
        GotoList->setItemText(relay.protocol, text);
        GuideList->setItemText(GuideIndexOf(relay.protocol), text);
    }
}

void TFormTele::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    LastDecSign = 0;
    RefreshRelayNames();
}
