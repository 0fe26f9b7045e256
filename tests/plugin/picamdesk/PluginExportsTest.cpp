// The four entry points over the plug-in's own link: what they ask of the host, which windows
// they make and release, and where the panel's and the telescope's commands go.
#include "core/LibUiHooks.h"
#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/host/uPluginLink.h"
#include "tests/plugin/picamdesk/RecordingHost.h"
#include "tests/plugin/picamdesk/RecordingServices.h"
#include "tests/views/controls/TestApplication.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// A panel that notes what reaches it.
struct TTestPanel final : TCameraPanel {
    explicit TTestPanel(QWidget* owner, std::vector<std::string>& journal) : TCameraPanel(owner, Qt::Window), journal_(journal) {}
    ~TTestPanel() override { journal_.push_back("released"); }
    void ShowAllPanels() override { journal_.push_back("show all"); }
    void SetScriptText(const std::string& text) override { journal_.push_back("script " + text); }
    void PanelCommand(int code) override { journal_.push_back("command " + std::to_string(code)); }

private:
    std::vector<std::string>& journal_;
};

struct PluginExportsTest : TWithApplication, ::testing::Test {
    QWidget host;
    std::vector<std::string> journal;
    int panelsMade = 0;
    std::vector<std::pair<double, double>> gotos;
    TRecordingServices services;

    PluginExportsTest() {
        TRecordingHost::Reset();
        SetDeskServices(&services);
        SetCameraPanelFactory([this](QWidget* owner) {
            ++panelsMade;
            return new TTestPanel(owner, journal);
        });
        SetLinkWindowFactory([](QWidget* owner) { return new QWidget(owner, Qt::Window); });
    }
    ~PluginExportsTest() override {
        pi_finalize(&host);
        SetCameraPanelFactory({});
        SetLinkWindowFactory({});
        SetTelescopeGoto({});
        SetDeskServices(nullptr);
        SetMessageBoxHandler({});
        SetCursorHandler({});
        SetClipboardHandler({});
    }
    void Initialize() {
        char caption[PLUGIN_TEXT_SIZE] = {}, hint[PLUGIN_TEXT_SIZE] = {};
        ASSERT_EQ(pi_initialize(TRecordingHost::Callback, caption, hint, &host), 48);
    }
};

TEST_F(PluginExportsTest, InitializeAnswers48AndLeavesTheBuffersOr304WithoutThem) {
    char caption[PLUGIN_TEXT_SIZE], hint[PLUGIN_TEXT_SIZE];
    std::memset(caption, 'c', sizeof caption);
    std::memset(hint, 'h', sizeof hint);
    EXPECT_EQ(pi_initialize(TRecordingHost::Callback, caption, hint, &host), 48);
    EXPECT_EQ(std::string(caption, sizeof caption), std::string(80, 'c'));
    EXPECT_EQ(std::string(hint, sizeof hint), std::string(80, 'h'));
    pi_finalize(&host);
    EXPECT_EQ(pi_initialize(TRecordingHost::Callback, nullptr, nullptr, &host), 304);
    EXPECT_EQ(pi_initialize(TRecordingHost::Callback, caption, nullptr, &host), 48);
    // Nothing is asked of the host, and the link window is the host window's.
    EXPECT_TRUE(TRecordingHost::requests.empty());
    ASSERT_FALSE(LinkWindow.isNull());
    EXPECT_EQ(LinkWindow->parentWidget(), &host);
    EXPECT_FALSE(LinkWindow->isVisible());
    EXPECT_EQ(PluginHostWindow.data(), &host);
}

TEST_F(PluginExportsTest, TheLibraryWatchesModalWindowsUntilItEnds) {
    const auto watches = [] { return qApp->findChildren<QObject*>("ModalsInFront", Qt::FindDirectChildrenOnly).size(); };
    ASSERT_EQ(watches(), 0);
    Initialize();
    EXPECT_EQ(watches(), 1);
    pi_finalize(&host);
    EXPECT_EQ(watches(), 0);
}

TEST_F(PluginExportsTest, CallHostWidensTheCodeFromAByteAndPassesAReservedZero) {
    HostCallback = nullptr;
    EXPECT_EQ(CallHost(HOST_VERSION, 1, 2, 3), 0); // no callback yet
    Initialize();
    EXPECT_EQ(CallHost(256 + HOST_VERSION, 1, -2, 3), PLUGIN_HOST_VERSION);
    EXPECT_EQ(TRecordingHost::requests, std::vector<std::string>{"17 1 -2 3 0"});
}

TEST_F(PluginExportsTest, ActivateAsksTheVersionsThenMakesOnePanelAndReshowsIt) {
    Initialize();
    pi_activate(0, nullptr);
    EXPECT_EQ(TRecordingHost::requests, (std::vector<std::string>{"17 0 0 0 0", "33 600 0 0 0"}));
    ASSERT_FALSE(CameraPanel.isNull());
    EXPECT_TRUE(CameraPanel->isVisible());
    EXPECT_EQ(CameraPanel->parentWidget(), &host);
    CameraPanel->hide();
    pi_activate(5, &host);
    EXPECT_EQ(panelsMade, 1);
    EXPECT_EQ(journal, std::vector<std::string>{"show all"});
    EXPECT_TRUE(CameraPanel->isVisible());
    EXPECT_EQ(TRecordingHost::requests.size(), 4u);
}

TEST_F(PluginExportsTest, AnOlderHostGetsNoPanel) {
    TRecordingHost::Reset(500);
    Initialize();
    pi_activate(0, nullptr);
    EXPECT_EQ(TRecordingHost::requests, std::vector<std::string>{"17 0 0 0 0"});
    EXPECT_TRUE(CameraPanel.isNull());
    EXPECT_EQ(panelsMade, 0);
    EXPECT_EQ(pi_command(1, 0, 0, 0), 0);
}

TEST_F(PluginExportsTest, CommandsWaitForThePanelAndScriptsRunOnItsLoop) {
    Initialize();
    SetTelescopeGoto([this](double ra, double dec) {
        gotos.emplace_back(ra, dec);
        return true;
    });
    for (int kind : {0, 1, 2, 3}) EXPECT_EQ(pi_command(kind, 0, 0, 0), 0) << kind;
    EXPECT_TRUE(gotos.empty());

    pi_activate(0, nullptr);
    const char script[] = "PRINT 1";
    EXPECT_EQ(pi_command(0, reinterpret_cast<intptr_t>(script), 0, 0), 1);
    EXPECT_EQ(pi_command(256 + 1, 0, 0, 0), 1);
    EXPECT_EQ(journal, std::vector<std::string>{"script PRINT 1"});
    ASSERT_TRUE(WaitFor([&] { return journal.size() == 3; }));
    EXPECT_EQ(journal, (std::vector<std::string>{"script PRINT 1", "command 260474", "command 281072"}));
    EXPECT_EQ(pi_command(3, 1, 2, 3), 0);
}

TEST_F(PluginExportsTest, TelescopeGotoTakesMillionthsOfADegree) {
    Initialize();
    pi_activate(0, nullptr);
    EXPECT_EQ(pi_command(2, 180000000, 45000000, 0), 0); // no telescope window
    bool accept = true;
    SetTelescopeGoto([&](double ra, double dec) {
        gotos.emplace_back(ra, dec);
        return accept;
    });
    EXPECT_EQ(pi_command(2, 180000000, 45000000, 9), 1);
    accept = false;
    EXPECT_EQ(pi_command(2, 270000000, -12500000, 0), 0);
    ASSERT_EQ(gotos.size(), 2u);
    EXPECT_DOUBLE_EQ(gotos[0].first, 12);
    EXPECT_DOUBLE_EQ(gotos[0].second, 45);
    EXPECT_DOUBLE_EQ(gotos[1].first, 18);
    EXPECT_DOUBLE_EQ(gotos[1].second, -12.5);
}

TEST_F(PluginExportsTest, FinalizeWithoutActivateReleasesOnlyTheLinkWindow) {
    Initialize();
    QPointer<QWidget> link = LinkWindow;
    pi_finalize(&host);
    EXPECT_TRUE(LinkWindow.isNull());
    EXPECT_FALSE(link.isNull()); // deferred
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(link.isNull());
    EXPECT_EQ(panelsMade, 0);
    EXPECT_TRUE(journal.empty());
}

TEST_F(PluginExportsTest, FinalizeReleasesThePanelAtOnce) {
    Initialize();
    pi_activate(0, nullptr);
    pi_finalize(&host);
    EXPECT_TRUE(CameraPanel.isNull());
    EXPECT_EQ(journal, std::vector<std::string>{"released"});
    EXPECT_EQ(pi_command(1, 0, 0, 0), 0);
}

TEST_F(PluginExportsTest, CoreMessagesOfThePluginReachItsServiceObject) {
    Initialize();
    ShowErrorMessage("Error", "Client not found");
    EXPECT_EQ(services.journal, std::vector<std::string>{"box Error: Client not found " +
                                                        std::to_string(MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_TOPMOST)});
}

} // namespace
