#include "core/LibSafeFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("velmorix-safefile-" + std::to_string(::getpid()));
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
};
} // namespace

TEST(SafeFile, ReplacesOnlyAfterEveryByteIsWritten) {
    TempFolder folder;
    const fs::path target = folder.path / "a.txt";
    ASSERT_TRUE(WriteFileReplacing(target, "old"));
    {
        TReplacingFile file(target);
        ASSERT_TRUE(file.Write("new contents"));
        EXPECT_EQ(ReadAll(target), "old"); // not yet committed
        // Dropped without Commit: the old file stays and no temporary is left behind.
    }
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
    ASSERT_TRUE(WriteFileReplacing(target, "new"));
    EXPECT_EQ(ReadAll(target), "new");
}

TEST(SafeFile, FailuresAnswerFalseAndKeepWhatWasThere) {
    TempFolder folder;
    EXPECT_FALSE(WriteFileReplacing(folder.path / "missing" / "a.txt", "x"));
    const fs::path dir = folder.path / "dir";
    fs::create_directories(dir / "inner");
    EXPECT_FALSE(WriteFileReplacing(dir, "x")); // a folder stands where the file should go
    EXPECT_TRUE(fs::is_directory(dir / "inner"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

namespace {
mode_t ModeOf(const fs::path& p) {
    struct stat info{};
    ::stat(p.c_str(), &info);
    return info.st_mode & 07777;
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct TUmask {
    explicit TUmask(mode_t mask) : saved(::umask(mask)) {}
    ~TUmask() { ::umask(saved); }
    mode_t saved;
};
} // namespace

TEST(SafeFile, ReplacedFilesKeepTheirModeAndNewFilesTakeTheCreationMask) {
    TempFolder folder;
    TUmask mask(022);
    const fs::path fresh = folder.path / "new.txt";
    ASSERT_TRUE(WriteFileReplacing(fresh, "a"));
    EXPECT_EQ(ModeOf(fresh), 0644u);
    // 0666 is wider than the creation mask allows, 0600 narrower than it.
    for (mode_t mode : {0600u, 0640u, 0666u, 0755u}) {
        const fs::path target = folder.path / ("mode" + std::to_string(mode));
        ASSERT_TRUE(WriteFileReplacing(target, "old"));
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        TReplacingFile file(target);
        ASSERT_TRUE(file.Write("new"));
        // Nobody else can read a private file's new contents before they are in place either.
        for (const std::string& name : Names(folder.path))
            if (name.starts_with(".vmx-")) {
                EXPECT_EQ(ModeOf(folder.path / name), mode) << name;
            }
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(ModeOf(target), mode) << std::oct << mode;
        EXPECT_EQ(ReadAll(target), "new");
    }
}

TEST(SafeFile, SavingOverALinkReplacesItsTargetAndKeepsTheLink) {
    TempFolder folder;
    const fs::path data = folder.path / "data";
    const fs::path links = folder.path / "links";
    fs::create_directories(data);
    fs::create_directories(links);
    ASSERT_TRUE(WriteFileReplacing(data / "target.txt", "old"));
    fs::create_symlink(data / "target.txt", links / "absolute");
    fs::create_symlink("../data/target.txt", links / "relative");
    fs::create_symlink("relative", links / "chain");
    fs::create_symlink("../data/later.txt", links / "dangling");
    const struct {
        const char* link;
        const char* target;
    } cases[] = {{"absolute", "target.txt"}, {"relative", "target.txt"}, {"chain", "target.txt"},
                 {"dangling", "later.txt"}};
    for (const auto& c : cases) {
        const std::string text = std::string("through ") + c.link;
        ASSERT_TRUE(WriteFileReplacing(links / c.link, text)) << c.link;
        EXPECT_TRUE(fs::is_symlink(links / c.link)) << c.link;
        EXPECT_EQ(ReadAll(data / c.target), text) << c.link;
    }
    // No temporary was left in either folder.
    EXPECT_EQ(Names(data), (std::vector<std::string>{"later.txt", "target.txt"}));
    EXPECT_EQ(Names(links), (std::vector<std::string>{"absolute", "chain", "dangling", "relative"}));
}

TEST(SafeFile, TheTemporaryNameIsShortSoTheLongestNamesStaySavable) {
    TempFolder folder;
    const fs::path target = folder.path / std::string(250, 'n');
    {
        TReplacingFile file(target);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(file.Write("x"));
        const std::vector<std::string> names = Names(folder.path);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(names[0].starts_with(".vmx-")) << names[0];
        EXPECT_EQ(names[0].size(), 11u) << names[0];
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(ReadAll(target), "x");
    EXPECT_EQ(Names(folder.path).size(), 1u);
}
