// Positioned reads of a regular file: the bytes asked for, fewer at the end, nothing past the size
// the file had when opened, and nothing from a file that is not a regular one.
#include "core/LibPositionedFile.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <utility>

TEST(PositionedFile, ReadsTheRangesAskedForAndFewerAtTheEnd) {
    TTempHome home;
    const std::string path = home.root + "ten.bin";
    TTempHome::WriteBytes(path, "0123456789");
    TPositionedFile file(path);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Size(), 10);
    const struct {
        int64_t offset, size;
        int64_t read;
        const char* bytes;
        bool exactly;
    } cases[] = {
        {0, 10, 10, "0123456789", true}, {3, 4, 4, "3456", true}, {8, 5, 2, "89", false},
        {10, 1, 0, "", false},           {20, 3, 0, "", false},   {0, 0, 0, "", true},
        {-1, 2, -1, "", false},          {2, -1, -1, "", false},
    };
    for (const auto& c : cases) {
        char buffer[16] = {};
        EXPECT_EQ(file.ReadAt(buffer, c.size, c.offset), c.read) << c.offset << "+" << c.size;
        EXPECT_EQ(std::string(buffer, c.read > 0 ? c.read : 0), c.bytes) << c.offset << "+" << c.size;
        EXPECT_EQ(file.ReadExactlyAt(buffer, c.size, c.offset), c.exactly) << c.offset << "+" << c.size;
    }
}

TEST(PositionedFile, TheSizeIsTheOneAtOpeningAndAMoveKeepsTheFile) {
    TTempHome home;
    const std::string path = home.root + "grows.bin";
    TTempHome::WriteBytes(path, "abc");
    TPositionedFile first(path);
    std::ofstream(path, std::ios::binary | std::ios::app) << "defgh";
    EXPECT_EQ(first.Size(), 3);
    TPositionedFile moved = std::move(first);
    EXPECT_FALSE(first.IsOpen());
    char buffer[8] = {};
    EXPECT_EQ(first.ReadAt(buffer, 3, 0), -1);
    ASSERT_TRUE(moved.ReadExactlyAt(buffer, 3, 0));
    EXPECT_EQ(std::string(buffer, 3), "abc");
    // Opened again, it is the file as it is now.
    ASSERT_TRUE(moved.Open(path));
    EXPECT_EQ(moved.Size(), 8);
}

TEST(PositionedFile, OnlyRegularFilesOpen) {
    TTempHome home;
    const std::string fifo = home.root + "pipe", folder = home.root + "folder";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    TPositionedFile file;
    for (const std::string& path : {fifo, folder, home.root + "missing", std::string("/dev/zero")}) {
        EXPECT_FALSE(file.Open(path)) << path;
        EXPECT_FALSE(file.IsOpen()) << path;
        EXPECT_EQ(file.Size(), 0) << path;
    }
}
