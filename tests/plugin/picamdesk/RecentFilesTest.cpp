// The favourite script list and the editor text that the panel keeps between runs.
#include "plugin/picamdesk/scripts/uRecentFiles.h"

#include "core/LibSafeFile.h"
#include "plugin/picamdesk/panel/uFormQCCD.h"
#include "plugin/picamdesk/scripts/uPanelScripts.h"
#include "tests/plugin/picamdesk/PanelTestBed.h"
#include "tests/views/controls/TestApplication.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Entries(const TRecentFiles& list) {
    std::vector<std::string> entries;
    for (int i = 0; i < list.Count(); ++i) entries.push_back(list.Item(i));
    return entries;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct RecentFiles : ::testing::Test {
    std::string file = std::filesystem::temp_directory_path().string() + "/favourites.ini";
    void SetUp() override { std::filesystem::remove(file); }
};

TEST_F(RecentFiles, AListedFileSwapsWithTheFirstAndANewOneDropsTheOldest) {
    struct Case {
        const char* added;
        std::vector<std::string> after;
    };
    for (const Case& c : {Case{"/s/C", {"/s/C", "/s/B", "/s/A", "/s/D"}}, Case{"/S/c", {"/s/C", "/s/B", "/s/A", "/s/D"}},
                          Case{"/s/E", {"/s/E", "/s/A", "/s/B", "/s/C"}}, Case{"/s/A", {"/s/A", "/s/B", "/s/C", "/s/D"}}}) {
        TRecentFiles list(file);
        for (const char* path : {"/s/D", "/s/C", "/s/B", "/s/A"}) list.Add(path);
        list.Add(c.added);
        EXPECT_EQ(Entries(list), c.after) << c.added;
    }
    TRecentFiles list(file);
    EXPECT_EQ(list.Item(0), "");
    EXPECT_EQ(list.Item(-1), "");
}

TEST_F(RecentFiles, OnlyAChangedListIsWrittenBack) {
    TRecentFiles list(file);
    EXPECT_FALSE(list.Load());
    EXPECT_EQ(list.Count(), 0);
    list.Add("/s/one.txt");
    list.Add("/s/two.txt");
    list.Save();
    EXPECT_EQ(FileText(file), "/s/two.txt\n/s/one.txt\n");

    TRecentFiles loaded(file);
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(Entries(loaded), (std::vector<std::string>{"/s/two.txt", "/s/one.txt"}));
    std::filesystem::remove(file);
    loaded.Save();
    EXPECT_FALSE(std::filesystem::exists(file));
}

struct PanelFiles : ::testing::Test {
    TPanelTestBed bed{10};
    void SetUp() override {
        EnsureTestApplication();
        std::filesystem::remove(LastScriptPath());
        std::filesystem::remove(FavouriteScriptsPath());
    }
    void TearDown() override {
        std::filesystem::remove(LastScriptPath());
        std::filesystem::remove(FavouriteScriptsPath());
    }
};

TEST_F(PanelFiles, NoListHidesRecentAndAOneLineEditorKeepsTheLastScript) {
    {
        TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
        auto* page = dynamic_cast<TPanelScriptPage*>(panel.Windows().scripts.get());
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->ButRecent->isHidden());
        panel.SetScriptText("PRINT 1\nPRINT 2");
    }
    EXPECT_EQ(FileText(LastScriptPath()), "PRINT 1\nPRINT 2");
    EXPECT_FALSE(std::filesystem::exists(FavouriteScriptsPath()));
    {
        TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
        EXPECT_EQ(panel.ScriptEditor->toPlainText(), "PRINT 1\nPRINT 2");
        panel.SetScriptText("PRINT 3");
    }
    EXPECT_EQ(FileText(LastScriptPath()), "PRINT 1\nPRINT 2");
}

TEST_F(PanelFiles, AFailedWriteAtClosingLeavesTheOldFiles) {
    std::ofstream(LastScriptPath()) << "PRINT 0\nPRINT 0";
    std::ofstream(FavouriteScriptsPath()) << "/s/a.txt\n";
    {
        TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
        auto* page = dynamic_cast<TPanelScriptPage*>(panel.Windows().scripts.get());
        ASSERT_NE(page, nullptr);
        page->Recent().Add("/s/b.txt");
        panel.SetScriptText("PRINT 1\nPRINT 2");
        TScopedWriteFailure diskFull;
        page->Recent().Save();
        EXPECT_EQ(FileText(FavouriteScriptsPath()), "/s/a.txt\n");
        panel.Windows().scripts.reset(); // the page writes both files as it closes
    }
    EXPECT_EQ(FileText(LastScriptPath()), "PRINT 0\nPRINT 0");
    EXPECT_EQ(FileText(FavouriteScriptsPath()), "/s/a.txt\n");
}

TEST_F(RecentFiles, AListThatCouldNotBeWrittenIsWrittenAtTheNextSave) {
    TRecentFiles list(file);
    list.Add("/s/one.txt");
    {
        TScopedWriteFailure diskFull;
        list.Save();
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    list.Save();
    EXPECT_EQ(FileText(file), "/s/one.txt\n");
}

TEST_F(PanelFiles, AListOnlyLoadedIsNotWrittenAtClosing) {
    std::ofstream(FavouriteScriptsPath()) << "/s/a.txt\n/s/b.txt\n";
    {
        TFormQCCD panel(nullptr, VELMORIX_PANEL_DRIVERS);
        auto* page = dynamic_cast<TPanelScriptPage*>(panel.Windows().scripts.get());
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->ButRecent->isHidden());
        EXPECT_EQ(page->Recent().Count(), 2);
        std::ofstream(FavouriteScriptsPath()) << "changed meanwhile\n";
    }
    EXPECT_EQ(FileText(FavouriteScriptsPath()), "changed meanwhile\n");
}

} // namespace
