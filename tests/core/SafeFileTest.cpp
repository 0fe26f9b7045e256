#include "core/LibSafeFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
