// The plug-in host of the main window: which libraries of the program folder are loaded and how
// they are bound to the Plug-in menu, activation, the camera's command and the close.
#include "app/mainwindow/fMain.h"
#include "app/commands/uQZMaster.h"
#include "atlas/uTelescopeLink.h"
#include "core/LibUiHooks.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/PluginTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct PluginHostTest : ::testing::Test {
    TAppHome home;
    TQZMaster commands;
    std::vector<std::string> boxes;
    TMessageBoxHandler previousBoxes = SetMessageBoxHandler([this](const std::string& caption, const std::string& text, int) {
        boxes.push_back(caption + ": " + text);
        return IDOK;
    });
    ~PluginHostTest() override { SetMessageBoxHandler(previousBoxes); }

    std::unique_ptr<TMainForm> Start() { return std::make_unique<TMainForm>(TInstanceState::First); }
    static void* Handle(const QAction* item) { return reinterpret_cast<void*>(item->data().value<quintptr>()); }
    // The visible items of the Plug-in menu after the camera, by caption.
    static std::vector<std::string> AddedItems(TMainForm& main) {
        std::vector<std::string> captions;
        for (QAction* item : main.Menu("Plugin1")->actions())
            if (item->objectName() != "CCDCamera1" && item->isVisible())
                captions.push_back(item->isSeparator() ? "-" : item->text().toStdString() + "|" + item->statusTip().toStdString());
        return captions;
    }
};

TEST_F(PluginHostTest, CameraBindsToItsItemOthersGetTheirOwnAndMorvanIsNeverLoaded) {
    TPluginFolder folder(home.root + "program/", {"picamdesk.so", "pimorvan.so", "pithird.so", "pilong.so", "pirefuse.so"});
    std::unique_ptr<TMainForm> main = Start();

    EXPECT_EQ(folder.Loaded("pimorvan.so"), nullptr);
    void* camera = folder.Loaded("picamdesk.so");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(Handle(main->Item("CCDCamera1")), camera);
    dlclose(camera);
    EXPECT_TRUE(main->TBTBMain()->actions().contains(main->Item("CCDCamera1")));
    // Captions and hints end at their first zero or after 79 bytes, followed by a blank.
    EXPECT_EQ(AddedItems(*main), (std::vector<std::string>{"-", std::string(79, 'L') + " | ", "Third |Third hint "}));
    EXPECT_EQ(folder.Journal("pirefuse.so"), "initialize;");
    EXPECT_EQ(folder.Journal("picamdesk.so"), "initialize;");

    // No image open: two zeros.
    main->Item("CCDCamera1")->trigger();
    for (QAction* item : main->Menu("Plugin1")->actions())
        if (item->text() == "Third ") item->trigger();
    EXPECT_EQ(folder.Journal("picamdesk.so"), "initialize;activate 0 0;");
    EXPECT_EQ(folder.Journal("pithird.so"), "initialize;activate 0 0;");

    // The atlas's telescope command goes to the camera in millionths of a degree.
    TelescopeGoto(10.5000004, -20.25);
    EXPECT_EQ(main->PluginCommand(3, 4, 5, 6), 7);
    EXPECT_EQ(folder.Journal("picamdesk.so"), "initialize;activate 0 0;command 2 10500000 -20250000 0;command 3 4 5 6;");

    main->close();
    main->close();
    for (const char* name : {"picamdesk.so", "pithird.so", "pilong.so"})
        EXPECT_EQ(folder.Journal(name).find("finalize;"), folder.Journal(name).rfind("finalize;")) << name;
    EXPECT_EQ(folder.Journal("pithird.so"), "initialize;activate 0 0;finalize;");
    EXPECT_EQ(folder.Journal("pirefuse.so"), "initialize;");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PluginHostTest, WithoutTheCameraItsItemSaysSoAndTheCommandAnswersZero) {
    TPluginFolder folder(home.root + "program/", {"pinoactivate.so"});
    std::unique_ptr<TMainForm> main = Start();
    main->Item("CCDCamera1")->trigger();
    EXPECT_EQ(main->PluginCommand(2, 1, 2, 0), 0);
    TelescopeGoto(1, 2);
    for (QAction* item : main->Menu("Plugin1")->actions())
        if (item->text() == "Silent ") item->trigger();
    EXPECT_EQ(boxes, (std::vector<std::string>{"Error: CCD Camera plug-in not installed",
                                               "Error: PLUGIN ERROR: Cannot find pi_activate()"}));
}

TEST_F(PluginHostTest, NoPluginLeavesTheCameraItemAloneAndNoSeparator) {
    TPluginFolder folder(home.root + "program/", {});
    std::unique_ptr<TMainForm> main = Start();
    EXPECT_TRUE(AddedItems(*main).empty());
    EXPECT_TRUE(main->Item("CCDCamera1")->isEnabled());
    main->Item("CCDCamera1")->trigger();
    EXPECT_EQ(boxes, std::vector<std::string>{"Error: CCD Camera plug-in not installed"});
}

// Only the library's own name makes it the camera, not a folder that holds it.
TEST_F(PluginHostTest, AFolderNamedLikeTheCameraBindsNothingToIt) {
    TPluginFolder folder(home.root + "camdesk.so.d/", {"pithird.so"});
    std::unique_ptr<TMainForm> main = Start();
    EXPECT_EQ(Handle(main->Item("CCDCamera1")), nullptr);
    EXPECT_EQ(AddedItems(*main), (std::vector<std::string>{"-", "Third |Third hint "}));
}

} // namespace

// A program start loads no library with its window: they load once the files named at start have
// opened, or at once when a plug-in is asked for before that.
TEST_F(PluginHostTest, AStartLoadsThePluginsAfterItsFilesOrWhenOneIsAskedForFirst) {
    const struct {
        const char* name;
        std::function<void(TMainForm&)> then;
        const char* journal;
    } cases[] = {
        {"start files opened",
         [](TMainForm& main) {
             main.SetHandOverOpener([](const QStringList&) {});
             main.setEnabled(true); // as the splash lets the window go
         },
         "initialize;"},
        {"camera asked for", [](TMainForm& main) { main.Item("CCDCamera1")->trigger(); }, "initialize;activate 0 0;"},
        {"telescope command", [](TMainForm&) { TelescopeGoto(1, 2); }, "initialize;command 2 1000000 2000000 0;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPluginFolder folder(home.root + c.name + "/", {"picamdesk.so", "pithird.so"});
        TMainForm main(TInstanceState::First, TMainForm::TPluginLoading::AfterStartFiles);
        EXPECT_EQ(folder.Loaded("picamdesk.so"), nullptr);
        EXPECT_EQ(folder.Loaded("pithird.so"), nullptr);
        c.then(main);
        ASSERT_TRUE(WaitFor([&] { return folder.Loaded("pithird.so") != nullptr; }));
        dlclose(folder.Loaded("pithird.so"));
        EXPECT_EQ(folder.Journal("picamdesk.so"), c.journal);
        EXPECT_EQ(AddedItems(main), (std::vector<std::string>{"-", "Third |Third hint "}));
        main.close();
    }
    EXPECT_TRUE(boxes.empty());
}
