// The telescope window's Setup page: greyed port lists, option groups, the guide connection,
// the adaptive-optics options, the camera relay names and the stored control values.
#include "FormTeleBed.h"

#include "plugin/camera/uCamera.h"
#include "plugin/picamdesk/telescope/mounts/uAscomTE.h"
#include "plugin/picamdesk/telescope/mounts/uSXAdOpTE.h"
#include "plugin/picamdesk/telescope/uSimulatorTE.h"
#include "views/controls/BiSpin.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <dlfcn.h>

namespace {

struct FormTeleSetup : TFormTeleBed {
    // The simulator window stays with the host window: the next test starts without it.
    ~FormTeleSetup() override {
        form.reset();
        delete SimulatorWindow();
    }
    bool Greyed(const QComboBox* box) const { return box->property("greyed").toBool(); }
    // The adaptive-optics unit answers its query.
    void ConnectOpticsAsGuide() {
        form->GotoList->setCurrentIndex(gpSimulator);
        form->GuideList->setCurrentIndex(GuideIndexOf(gpAdaptiveOptics));
        form->GuidePortList->setCurrentIndex(kTelePeerPort - 1);
        peer.replies = {{"X", "Y"}};
        ASSERT_TRUE(form->Connect(true));
        peer.Take();
        peer.replies.clear();
    }
};

TEST_F(FormTeleSetup, PortListsAreGreyedAndOptionGroupsFollowTheEntries) {
    EXPECT_EQ(form->GotoList->currentIndex(), gpSimulator) << "the defaults";
    EXPECT_EQ(form->GuideList->currentText(), "Same connection of GOTO");
    EXPECT_EQ(form->GuidePortList->currentText(), "COM 2");
    EXPECT_EQ(form->PulseSpeed->currentText(), "2 Center");
    struct {
        int protocol;
        bool greyed;
        const QGroupBox* shown;
        bool ascom;
    } cases[] = {
        {gpSimulator, true, form->ExtraOptions, false}, {gpLx200, false, form->LxOptions, false},
        {gpEtx, false, form->LxOptions, false},         {gpCge, false, form->CgeOptions, false},
        {gpAscom, true, form->ExtraOptions, true},      {gpShared, true, form->ExtraOptions, false},
        {gpAudine, false, form->ExtraOptions, false},   {gpShoestringUsb, true, form->ExtraOptions, false},
    };
    for (const auto& c : cases) {
        form->GotoList->setCurrentIndex(c.protocol);
        EXPECT_EQ(Greyed(form->PortList), c.greyed) << c.protocol;
        for (const QGroupBox* group : {form->LxOptions, form->CgeOptions, form->ExtraOptions})
            EXPECT_EQ(!group->isHidden(), group == c.shown) << c.protocol;
        EXPECT_EQ(!form->ButAscomProperties->isHidden(), c.ascom) << c.protocol;
    }
    for (auto [guideIndex, greyed] : {std::pair{0, true}, {GuideIndexOf(gpCamera2Relays), true},
                                      {GuideIndexOf(gpStarlight), false}, {GuideIndexOf(gpMessage), true},
                                      {GuideIndexOf(gpShoestringPar), false}}) {
        form->GuideList->setCurrentIndex(guideIndex);
        EXPECT_EQ(Greyed(form->GuidePortList), greyed) << guideIndex;
    }
    EXPECT_TRUE(form->AoGroup->isHidden());
    form->ButAdaptiveOptics->setEnabled(true);
    form->ButAdaptiveOptics->click();
    EXPECT_FALSE(form->AoGroup->isHidden());
    form->ButAdaptiveOptics->click();
    EXPECT_TRUE(form->AoGroup->isHidden());
}

TEST_F(FormTeleSetup, TheSameProtocolOnTheSamePortBecomesTheSameConnection) {
    form->GotoList->setCurrentIndex(gpStarlight);
    form->PortList->setCurrentIndex(kTelePeerPort - 1);
    form->GuideList->setCurrentIndex(GuideIndexOf(gpStarlight));
    form->GuidePortList->setCurrentIndex(kTelePeerPort - 1);
    ASSERT_TRUE(form->Connect(true));
    EXPECT_EQ(form->GuideList->currentIndex(), 0);
    EXPECT_EQ(form->GuideMount(), form->GotoMount());
    EXPECT_FALSE(form->GuideList->isEnabled());
    form->DisconnectIfConnected();
    EXPECT_EQ(form->GuideMount(), nullptr);
    // Both on the simulator: one object too.
    form->GotoList->setCurrentIndex(gpSimulator);
    form->GuideList->setCurrentIndex(GuideIndexOf(gpSimulator));
    ASSERT_TRUE(form->Connect(true));
    EXPECT_EQ(form->GuideList->currentIndex(), GuideIndexOf(gpSimulator));
    EXPECT_EQ(form->GuideMount(), form->GotoMount());
}

TEST_F(FormTeleSetup, AGuideMountOfItsOwnTakesTheOpticsOptionsAndTheCentring) {
    form->AoSwap->setChecked(true);
    ConnectOpticsAsGuide();
    ASSERT_NE(dynamic_cast<TSimulatorTE*>(form->GotoMount()), nullptr);
    auto* optics = dynamic_cast<TSXAdOpTE*>(form->GuideMount());
    ASSERT_NE(optics, nullptr);
    EXPECT_TRUE(form->ButAdaptiveOptics->isEnabled());
    EXPECT_TRUE(form->AoFast->isEnabled());
    // At the unit's limit the mount is bumped west for north, as swapped.
    peer.replies = {{"GN00005", "L"}};
    EXPECT_TRUE(optics->MoveNorth(100));
    EXPECT_EQ(peer.Take(), "GN00005MW00020");
    form->AoInvDec->setChecked(true);
    EXPECT_TRUE(optics->InvertDec);
    peer.replies = {{"R", "K"}};
    form->ButAoCenter->click();
    EXPECT_EQ(peer.Take(), "R") << "a full recentre on the guide mount";
    peer.replies = {{"K", "K"}};
    form->AoFast->setChecked(true);
    form->ButAoCenter->click();
    EXPECT_EQ(peer.Take(), "K");
    form->DisconnectIfConnected();
    EXPECT_FALSE(form->IsConnected());
    EXPECT_EQ(form->GuideMount(), nullptr);
}

TEST_F(FormTeleSetup, AFailedGuideConnectionFreesBothMounts) {
    form->GotoList->setCurrentIndex(gpSimulator);
    form->GuideList->setCurrentIndex(GuideIndexOf(gpCamera1Relays));
    EXPECT_FALSE(form->Connect(true));
    EXPECT_FALSE(form->IsConnected());
    EXPECT_EQ(form->GuideMount(), nullptr);
    EXPECT_TRUE(form->ButConnect->isEnabled());
    EXPECT_TRUE(services.journal.empty()) << "errors of the guide connection only for a shown window";
}

TEST_F(FormTeleSetup, CameraRelayEntriesTakeTheNamesOfCamerasWithRelays) {
    void* library = ::dlopen((std::string(VELMORIX_PANEL_DRIVERS) + "relays/d_relays.so").c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr);
    {
        TCamera withRelays(0), unbound(1);
        ASSERT_TRUE(withRelays.BindDriver(library));
        TCamera* const imaging = std::exchange(ImagingCamera, &withRelays);
        TCamera* const guide = std::exchange(GuideCamera, &unbound);
        form->GotoList->setCurrentIndex(gpCamera1Relays);
        form->GuideList->setCurrentIndex(GuideIndexOf(gpCamera1Relays));
        form->RefreshRelayNames();
        ImagingCamera = imaging;
        GuideCamera = guide;
    }
    ::dlclose(library);
    EXPECT_EQ(form->GotoList->itemText(gpCamera1Relays), "Sync relays ");
    EXPECT_EQ(form->GuideList->itemText(GuideIndexOf(gpCamera1Relays)), "Sync relays ");
    EXPECT_EQ(form->GotoList->itemText(gpCamera2Relays), "Camera 2 relays");
    EXPECT_EQ(form->GotoList->currentIndex(), gpCamera1Relays);
    EXPECT_EQ(form->GuideList->currentIndex(), GuideIndexOf(gpCamera1Relays));
}

TEST_F(FormTeleSetup, TheControlValuesComeBackFromTheSettingsFile) {
    form->GuideList->setCurrentIndex(4);
    form->GuidePortList->setCurrentIndex(7);
    form->NexStarList->setCurrentIndex(2);
    form->StepX->SetValue(2.5);
    form->Emulate->setChecked(true);
    form->InvY->setChecked(true);
    form->FieldXMinutes->SetValue(30);
    form->PulseSpeed->setCurrentIndex(3);
    form->ReferenceStars->SetValue(7);
    form->AoInvRa->setChecked(true);
    AscomTelescopeProgId() = "alpaca:127.0.0.1:11111/telescope/0";
    form.reset();
    AscomTelescopeProgId().clear();
    form = std::make_unique<TFormTele>(&panel);
    EXPECT_EQ(form->GuideList->currentIndex(), 4);
    EXPECT_EQ(form->GuidePortList->currentIndex(), 7);
    EXPECT_EQ(form->NexStarList->currentIndex(), 2);
    EXPECT_DOUBLE_EQ(form->StepX->GetValue(), 2.5);
    EXPECT_TRUE(form->Emulate->isChecked());
    EXPECT_TRUE(form->InvY->isChecked());
    EXPECT_DOUBLE_EQ(form->FieldXMinutes->GetValue(), 30);
    EXPECT_EQ(form->PulseSpeed->currentIndex(), 3);
    EXPECT_EQ(form->ReferenceStars->AsInteger(), 7);
    EXPECT_TRUE(form->AoInvRa->isChecked());
    EXPECT_EQ(AscomTelescopeProgId(), "alpaca:127.0.0.1:11111/telescope/0") << "the store's text";
    AscomTelescopeProgId().clear();
    EXPECT_FALSE(form->GotoEdit->text().isEmpty()) << "the goto edit starts with the month's object";
}

} // namespace
