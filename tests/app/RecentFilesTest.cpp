// The Reopen submenu: its items and their captions, the choice of an entry, and the list of the
// main window kept across its showing and closing.
#include "app/mainwindow/fMain.h"
#include "app/commands/uQZMaster.h"
#include "app/mainwindow/uRecentFiles.h"
#include "core/uVelmorix.h"
#include "tests/app/AppTestSupport.h"
#include "views/VelmoDocument.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

struct RecentFilesTest : ::testing::Test {
    TAppHome home;
    QMenu file;
    QAction* reopen = file.addAction("Reopen");
    TRecentFilesManager manager;
    RecentFilesTest() {
        reopen->setEnabled(false);
        manager.AttachMenu(reopen);
    }
    std::string MakeFile(const std::string& name) {
        const std::string path = home.root + name;
        std::ofstream(path) << "x";
        return path;
    }
};

QStringList Captions(const QMenu& menu) {
    QStringList captions;
    for (QAction* a : menu.actions()) captions << a->text();
    return captions;
}

} // namespace

TEST_F(RecentFilesTest, EntriesBecomeItemsNewestFirstWithoutAccelerators) {
    EXPECT_FALSE(reopen->isEnabled());
    EXPECT_EQ(reopen->menu(), manager.Submenu());
    manager.AddRecentFile("/img/M&M.fit", {}, nullptr);
    manager.AddRecentFile("/img/b.fit", {}, nullptr);
    EXPECT_TRUE(reopen->isEnabled());
    EXPECT_EQ(Captions(*manager.Submenu()), (QStringList{"/img/b.fit", "/img/M&&M.fit"}));
    EXPECT_EQ(manager.Submenu()->actions()[1]->data().toString(), "/img/M&M.fit");
    EXPECT_FALSE(manager.Submenu()->actions()[0]->icon().isNull());
}

TEST_F(RecentFilesTest, ChosenEntryOfAMissingFileIsReportedAndStays) {
    std::vector<std::string> opened;
    manager.OpenImage = [&](const std::string& name) {
        opened.push_back(name);
        return static_cast<TVelmoDocument*>(nullptr);
    };
    manager.AddRecentFile("/nowhere/gone.fit", {}, nullptr);
    manager.AddRecentFile("/nowhere/other.fit", {}, nullptr);
    manager.Submenu()->actions()[1]->trigger();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(home.messages, (std::vector<std::string>{"Cannot find file:\r/nowhere/gone.fit"}));
    EXPECT_EQ(manager.List().Entries().size(), 2u);
    EXPECT_EQ(manager.List().Entries()[1].path, "/nowhere/gone.fit");
}

TEST_F(RecentFilesTest, ChosenEntryThatOpensMovesToTheTop) {
    const std::string path = MakeFile("a*b.fit");
    TVelmoDocument document;
    manager.OpenImage = [&](const std::string& name) { return name == path ? &document : nullptr; };
    manager.AddRecentFile(path, {}, nullptr);
    manager.AddRecentFile("/img/later.fit", {}, nullptr);
    manager.Submenu()->actions()[1]->trigger();
    EXPECT_TRUE(home.messages.empty());
    EXPECT_EQ(manager.List().Entries()[0].path, path);
    EXPECT_EQ(Captions(*manager.Submenu())[0].toStdString(), path);
    // A file that does not open leaves the list as it was.
    const std::string broken = MakeFile("broken.fit");
    manager.AddRecentFile(broken, {}, nullptr);
    manager.AddRecentFile("/img/last.fit", {}, nullptr);
    manager.Submenu()->actions()[1]->trigger();
    EXPECT_EQ(manager.List().Entries()[0].path, "/img/last.fit");
}

TEST(RecentFilesMainTest, MainWindowLoadsItsListWhenShownAndSavesItWhenClosed) {
    TAppHome home;
    TQZMaster commands;
    const std::string folder = Options().ConfigFolder();
    std::filesystem::create_directories(folder);
    {
        std::ofstream(folder + std::string(kRecentFileName)) << "File=/img/first.fit\nFile=/img/second.fit\n";
    }
    TMainForm main(TInstanceState::First);
    ASSERT_NE(RecentFiles(), nullptr);
    EXPECT_FALSE(main.Item("Reopen1")->isEnabled());
    main.show();
    ASSERT_TRUE(WaitFor([&] { return RecentFiles()->List().Entries().size() == 2; }));
    EXPECT_TRUE(main.Item("Reopen1")->isEnabled());
    EXPECT_EQ(main.Item("Reopen1")->menu(), RecentFiles()->Submenu());
    const TBitmap icon(16, 16, TPixelFormat::pf24bit);
    AddRecentFile("/img/saved.fit", &icon);
    main.close();
    const TStringLines lines = LoadUtf8Strings(folder + std::string(kRecentFileName));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("File=/img/saved.fit*"));
    EXPECT_TRUE(lines[1].starts_with("File=/img/first.fit*"));
    std::filesystem::remove(folder + std::string(kRecentFileName));
}
