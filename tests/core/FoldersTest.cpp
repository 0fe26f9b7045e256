/*
 * Checks where the program keeps its files and what it creates there. The folder functions look at
 * the XDG environment variables, the user-dirs.dirs file, the home folder and a Config folder
 * beside the program, so the tests arrange these first and ask for paths afterwards. A TTempHome
 * supplies the home and program folders in most of them. The Registry tests cover the settings
 * record: its defaults, its place in an ini file and how a write treats the lines already there.
 */
#include "core/LibFolders.h"

#include "core/LibAutosave.h"
#include "core/LibThreads.h"
#include "core/uRegistr.h"
#include "core/uVelmorix.h"
#include "tests/core/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(Folders, AppendBackslashAddsTheDelimiterOnce) {
    // An empty path stays empty; adding the delimiter would turn it into the root folder.
    EXPECT_EQ(AppendBackslash(""), "");
    EXPECT_EQ(AppendBackslash("/tmp"), "/tmp/");
    EXPECT_EQ(AppendBackslash("/tmp/"), "/tmp/");
    EXPECT_EQ(AppendBackslash("/"), "/");
}

TEST(Folders, ProgramFolderIsTheFolderOfTheExecutable) {
    SetProgramFolderOverride("");
    // On Linux this link points to the running executable, which gives the expected folder
    // independently of ProgramFolder.
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(ProgramFolder(), exe.parent_path().string() + "/");
    EXPECT_EQ(LanguageFolder(), exe.parent_path().string() + "/Language/");
}

TEST(Folders, SpecialFoldersFollowTheXdgVariablesElseTheHomeFolder) {
    TTempHome t;
    // A relative path is ignored in favour of the home folder, a path that already ends in a slash
    // gets no second one, and an unknown folder number gives an empty string.
    const struct {
        const char* variable;
        const char* value; // nullptr: unset
        int csidl;
        std::string expected;
    } cases[] = {
        {"XDG_DATA_HOME", nullptr, CSIDL_LOCAL_APPDATA, t.home + ".local/share/"},
        {"XDG_DATA_HOME", "/srv/data", CSIDL_LOCAL_APPDATA, "/srv/data/"},
        {"XDG_DATA_HOME", "relative/data", CSIDL_LOCAL_APPDATA, t.home + ".local/share/"},
        {"XDG_DOCUMENTS_DIR", nullptr, CSIDL_COMMON_DOCUMENTS, t.home + "Documents/"},
        {"XDG_DOCUMENTS_DIR", "/srv/docs/", CSIDL_COMMON_DOCUMENTS, "/srv/docs/"},
        {"XDG_DOCUMENTS_DIR", "", CSIDL_COMMON_DOCUMENTS, t.home + "Documents/"},
        {"XDG_DATA_HOME", nullptr, 0x05, ""},
    };
    for (const auto& c : cases) {
        // A null value removes the variable, to test the fallback. It is removed again after the
        // case, so that it cannot leak into the next one.
        if (c.value) ::setenv(c.variable, c.value, 1);
        else ::unsetenv(c.variable);
        EXPECT_EQ(GetSpecialFolder(c.csidl), c.expected) << c.variable << "=" << (c.value ? c.value : "(unset)");
        ::unsetenv(c.variable);
    }
}

TEST(Folders, TheDocumentsFolderIsTheOneOfTheUsersXdgUserDirectories) {
    TTempHome t;
    // A line that names only $HOME/, a relative path or another key falls back to Documents.
    const struct {
        const char* line; // of ~/.config/user-dirs.dirs; nullptr: no file
        std::string expected;
    } cases[] = {
        {nullptr, t.home + "Documents/"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", t.home + "Dokumente/"},
        {"XDG_DOCUMENTS_DIR=\"/srv/Belgeler\"", "/srv/Belgeler/"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"", t.home + "Documents/"},
        {"XDG_DOCUMENTS_DIR=\"relative\"", t.home + "Documents/"},
        {"XDG_MUSIC_DIR=\"$HOME/Musik\"", t.home + "Documents/"},
    };
    for (const auto& c : cases) {
        // Otherwise the file of the case before would still answer.
        fs::remove_all(t.home + ".config");
        if (c.line) {
            fs::create_directories(t.home + ".config");
            // The temporary stream is closed at the end of this statement, so the lines are on
            // disk before the folder is asked for. The leading comment line has to be skipped by
            // the reader.
            std::ofstream(t.home + ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                              << c.line << "\n";
        }
        EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_DOCUMENTS), c.expected) << (c.line ? c.line : "no file");
    }
    // The variable, when a session sets it, still comes first.
    ::setenv("XDG_DOCUMENTS_DIR", "/srv/docs", 1);
    EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_DOCUMENTS), "/srv/docs/");
    ::unsetenv("XDG_DOCUMENTS_DIR");
}

TEST(Folders, ThePerUserConfigurationFolderIsCreatedWhenMissing) {
    TTempHome t;
    const std::string data = t.root + "data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_EQ(GetConfigFolder("Velmorix"), data + "/Velmorix/");
    EXPECT_TRUE(fs::is_directory(data + "/Velmorix"));

    ::setenv("XDG_DOCUMENTS_DIR", (t.root + "docs").c_str(), 1);
    // Declared after the variable is set, because its folders derive from it.
    TQZOptions options;
    EXPECT_EQ(options.DocumentsFolder(), t.root + "docs/Velmorix/");
    EXPECT_EQ(options.PaletteFolder(), t.root + "docs/Velmorix/Palette/");
    EXPECT_EQ(options.LogoFolder(), t.root + "docs/Velmorix/Logo/");
    // Nothing in the test makes these folders, so asking for their paths has to create them.
    for (const char* sub : {"Logo", "Palette"}) EXPECT_TRUE(fs::is_directory(t.root + "docs/Velmorix/" + sub)) << sub;
    // These two are the documents folder itself, without the Velmorix subfolder.
    EXPECT_EQ(options.File.PreprocDir, t.root + "docs/");
    EXPECT_EQ(options.Atlas.MPCOrbDir, t.root + "docs/");
}

TEST(Folders, AConfigFolderBesideTheProgramHoldsTheSettings) {
    TTempHome t;
    fs::create_directories(t.program + "Config");
    // The existing Config folder is used as it is: the name passed in is not appended, unlike in
    // the per-user folder.
    EXPECT_EQ(GetConfigFolder("Velmorix"), t.program + "Config/");

    TQZOptions options;
    options.Initialize();
    EXPECT_EQ(options.ProgramFolder_, t.program);
    EXPECT_EQ(options.LanguageFolder(), t.program + "Language/");
    EXPECT_TRUE(options.SaveOptions());
    options.LoadOptions();
    TAutosaver store;
    store.SetValue(TAutosaver::EncodeControlKey("FORM", "EDIT1"), "x");
    EXPECT_TRUE(store.SaveToFile("Velmorix", kFormStateFileName));
    EXPECT_TRUE(store.LoadFromFile("Velmorix", kFormStateFileName));
    // Called before the check for .local below, so a file that either call left there would fail
    // it.
    SetPermitMT(true);
    SetPermitSSE(true);

    EXPECT_TRUE(fs::exists(t.program + "Config/VelmorixCfgU.ini"));
    EXPECT_TRUE(fs::exists(t.program + "Config/VelmorixUI.ini"));
    EXPECT_FALSE(fs::exists(t.home + ".local"));
}

TEST(Registry, AFirstRunReadsTheDefaults) {
    TTempHome t;
    TRegyData data;
    // Set to something other than the defaults, to show that a read without a file resets the
    // fields instead of leaving them.
    data.WindowX = 5;
    data.Language = "FR";
    ReadRegySettings(data);
    EXPECT_EQ(data.WindowX, 0);
    EXPECT_EQ(data.WindowY, 0);
    EXPECT_EQ(data.WindowW, 0);
    EXPECT_EQ(data.WindowH, 0);
    EXPECT_EQ(data.Language, "EN");
    // Reading alone must not create the folder.
    EXPECT_FALSE(fs::exists(t.home + ".config"));
}

TEST(Registry, TheRecordIsOneIniFileWithASectionPerSubkey) {
    TTempHome t;
    const std::string config = t.root + "cfg";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string path = config + "/Tavro/Velmorix.conf";
    EXPECT_EQ(RegistryFilePath(), path);
    TTempHome::WriteLines(path, {"[Toolbars]", "State=00ff", "", "[misc]", "windowx=7", "Language=DE"});

    TRegyData data;
    ReadRegySettings(data);
    EXPECT_EQ(data.WindowX, 7); // names compare without regard to case, as registry names do
    EXPECT_EQ(data.Language, "DE");

    data = {12, -3, 800, 600, "NL"};
    // The line break in the path has to become a space. Written as it is, it would put Language=XX
    // on a line of its own, where it would read as a second language setting.
    ASSERT_TRUE(WriteRegySettings(data, "/opt/velmorix/\nLanguage=XX"));
    // Existing keys keep their place and spelling (windowx), new ones go to the end of their
    // section, and the other section is untouched.
    EXPECT_EQ(LoadUtf8Strings(path),
              (TStringLines{"[Toolbars]", "State=00ff", "", "[misc]", "windowx=12", "Language=NL", "WindowY=-3",
                            "WindowW=800", "WindowH=600", "LastPath=/opt/velmorix/ Language=XX"}));
    TRegyData back;
    ReadRegySettings(back);
    EXPECT_EQ(back.WindowW, 800);
    EXPECT_EQ(back.Language, "NL");

    const auto aged = TTempHome::AgeFile(path);
    ASSERT_TRUE(WriteRegySettings(data, "/opt/velmorix/\nLanguage=XX"));
    // Writing the same record again leaves the file alone, which the unchanged time of the aged
    // file shows.
    EXPECT_EQ(fs::last_write_time(path), aged);
}

TEST(Registry, TheFolderOfTheFileIsCreated) {
    TTempHome t;
    TRegyData data;
    data.WindowW = 9;
    data.WindowH = 9;
    // The .config folder is not made by the test; the write has to create the whole path.
    ASSERT_TRUE(WriteRegySettings(data, t.program));
    EXPECT_TRUE(fs::exists(t.home + ".config/Tavro/Velmorix.conf"));
    TRegyData back;
    ReadRegySettings(back);
    EXPECT_EQ(back.WindowH, 9);
}

TEST(Folders, PrivateFoldersAreNewOwnerOnlyAndNeedTheirParent) {
    // The system's temporary folder, not a TTempHome, so the folders are removed by hand at the
    // end.
    const std::string parent = fs::temp_directory_path().string();
    const std::string a = MakePrivateFolder(parent, "spill-");
    const std::string b = MakePrivateFolder(parent + "/", "spill-");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.back(), '/');
    // Searching backwards from position 0 can match only there, which makes this a test of the
    // prefix.
    EXPECT_EQ(a.rfind(parent + "/spill-", 0), 0u);
    // The mask drops the set-group-ID bit, which a new folder can inherit from its parent; the
    // rest has to be 0700.
    EXPECT_EQ(fs::status(a).permissions() & fs::perms::all, fs::perms::owner_all);
    // A missing parent is a failure, reported by an empty string, and is not created.
    EXPECT_EQ(MakePrivateFolder(parent + "/missing-parent/deeper", "spill-"), "");
    fs::remove(a);
    fs::remove(b);
}
