// The telescope window over the real camera panel and beside the link window: the panel's
// "Telescope arrived" sound, the sky-survey plate of a list item, and the guide window told of
// the connection.
#include "FormTeleBed.h"

#include "plugin/picamdesk/panel/uFormQCCD.h"
#include "plugin/picamdesk/remote/uVelmorixLink.h"
#include "tests/plugin/picamdesk/StillGuideLink.h"
#include "tests/plugin/picamdesk/SurveyViewer.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTreeWidget>

namespace {

struct FormTeleOnPanel : TFormTeleBed {
    std::unique_ptr<TFormQCCD> desk;

    void SetUp() override {
        desk = std::make_unique<TFormQCCD>(nullptr, VELMORIX_PANEL_DRIVERS);
        form = std::make_unique<TFormTele>(desk.get());
        services.journal.clear();
    }
    void TearDown() override {
        form.reset(); // a child of the panel
        desk.reset();
    }
    // A goto of the LX200 mount and the timer's ticks until the slew ended.
    void SlewToEnd() {
        peer.replies = {{":MS#", "0"}};
        ASSERT_TRUE(form->GotoRaDec(1, 10));
        peer.replies.assign(5, {":GR#:GD#", "01:00.0#+10*00#"});
        for (int tick = 0; tick < 5 && form->SlewState() != TFormTele::ssIdle; ++tick) {
            services.ticks += 1000;
            form->TimerTick();
        }
        ASSERT_EQ(form->SlewState(), TFormTele::ssIdle);
    }
};

TEST_F(FormTeleOnPanel, TheArrivalSoundsOnlyWithThePanelsOption) {
    Connect();
    for (const bool option : {false, true}) {
        desk->ArrivedSound->setChecked(option);
        services.journal.clear();
        SlewToEnd();
        EXPECT_EQ(services.journal, option ? std::vector<std::string>{"sound SystemAsterisk"} : std::vector<std::string>{})
            << option;
    }
}

TEST_F(FormTeleOnPanel, TheSurveyViewerGetsTheSelectedItem) {
    EXPECT_FALSE(form->ButSurveyPlate->isEnabled()) << "empty list";
    form->AddToList("VEGA", 18.6156, 38.7836);
    form->AddToList("DENEB", 20.6905, 45.2803);
    ASSERT_TRUE(form->ButSurveyPlate->isEnabled()) << "no mount needed";

    TVelmorixLink link(nullptr);
    LinkWindow = &link;
    TSurveyViewer viewer;
    ASSERT_TRUE(viewer.Listen());
    form->ObjectList->setCurrentItem(form->ObjectList->topLevelItem(0));
    form->ButSurveyPlate->click();
    LinkWindow.clear();
    ASSERT_TRUE(WaitFor([&] { return !viewer.file.empty(); }));
    EXPECT_EQ(viewer.file, "VEGA.fit");
    EXPECT_FLOAT_EQ(viewer.ra, 18.6156f);
    EXPECT_FLOAT_EQ(viewer.dec, 38.7836f);

    form->ClearList();
    EXPECT_FALSE(form->ButSurveyPlate->isEnabled());
}

TEST_F(FormTeleOnPanel, TheOpenGuideWindowIsToldOfEachConnectionChange) {
    TStillGuideLink guide;
    SetOpenGuideLink(&guide);
    form->GotoList->setCurrentIndex(gpLx200);
    form->PortList->setCurrentIndex(kTelePeerPort); // nothing behind it
    EXPECT_FALSE(form->Connect(false));
    Connect();
    form->DisconnectIfConnected();
    form->DisconnectIfConnected(); // already disconnected: nothing to tell
    SetOpenGuideLink(nullptr);
    EXPECT_EQ(guide.journal, (std::vector<std::string>{"connected", "disconnected"}));
}

} // namespace
