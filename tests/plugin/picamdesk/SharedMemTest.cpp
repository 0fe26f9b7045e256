// The shared block: made or opened by name, and refused unless it is ours alone and of its size.
#include "plugin/picamdesk/remote/uSharedMem.h"
#include "tests/core/ChildTest.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

struct SharedMem : ::testing::Test {
    // Of this run alone: other test programs may hold blocks at the same time.
    std::string name = "VelmorixTest" + std::to_string(getpid());
    void TearDown() override { shm_unlink(("/" + name).c_str()); }
    // A block made as an outside program might.
    void Make(size_t size, mode_t mode, uid_t owner = geteuid()) {
        shm_unlink(("/" + name).c_str());
        const int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(fchmod(fd, mode), 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        if (owner != geteuid()) {
            ASSERT_EQ(fchown(fd, owner, static_cast<gid_t>(-1)), 0);
        }
        close(fd);
    }
};

TEST_F(SharedMem, ACreatedBlockIsSharedWithItsOpenersAndItsReadyFlagIsClear) {
    TSharedMem maker, opener;
    ASSERT_TRUE(maker.Connect(true, name));
    EXPECT_EQ(maker.Name(), name);
    const int32_t flag = 7;
    ASSERT_TRUE(maker.Write(kSharedPayload, &flag, sizeof flag));
    ASSERT_TRUE(opener.Connect(false, name));
    int32_t seen = 0, ready = -1;
    ASSERT_TRUE(opener.Read(kSharedPayload, &seen, sizeof seen));
    ASSERT_TRUE(opener.Read(kSharedReadyFlag, &ready, sizeof ready));
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(ready, 0);
    // Already connected: the same block.
    EXPECT_TRUE(opener.Connect(false, name));
    const int32_t again = 8;
    ASSERT_TRUE(maker.Write(kSharedPayload, &again, sizeof again));
    ASSERT_TRUE(opener.Read(kSharedPayload, &seen, sizeof seen));
    EXPECT_EQ(seen, 8);
    // Nothing beyond its end.
    uint8_t byte = 0;
    EXPECT_FALSE(opener.Read(kSharedBlockSize, &byte, 1));
    EXPECT_FALSE(opener.Write(kSharedBlockSize - 1, &again, sizeof again));
    opener.Disconnect();
    EXPECT_FALSE(opener.Connected());
    EXPECT_FALSE(opener.Read(kSharedPayload, &seen, sizeof seen));
}

TEST_F(SharedMem, ABlockOfAnotherSizeOrOpenToOthersIsRefused) {
    struct Case {
        size_t size;
        mode_t mode;
    };
    for (const Case& c : {Case{1000, 0600}, Case{kSharedBlockSize + 1, 0600}, Case{kSharedBlockSize, 0644},
                          Case{kSharedBlockSize, 0606}}) {
        Make(c.size, c.mode);
        TSharedMem block;
        EXPECT_FALSE(block.Connect(false, name)) << c.size << " " << c.mode;
        EXPECT_FALSE(block.Connected());
    }
    TSharedMem missing;
    EXPECT_FALSE(missing.Connect(false, name + "gone"));
}

TEST_F(SharedMem, ABlockOfAnotherOwnerIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a block away needs root";
    Make(kSharedBlockSize, 0600, 65534);
    TSharedMem block;
    EXPECT_FALSE(block.Connect(false, name));
    EXPECT_FALSE(block.Connect(true, name));
}

TEST_F(SharedMem, ABlockMadeAnewUnderTheNameIsTheOneUsed) {
    Make(kSharedBlockSize, 0600);
    TSharedMem block;
    ASSERT_TRUE(block.Connect(false, name));
    Make(kSharedBlockSize, 0600);
    TSharedMem maker;
    ASSERT_TRUE(maker.Connect(false, name));
    const uint8_t answer = 42;
    ASSERT_TRUE(maker.Write(kSharedPayload, &answer, 1));
    ASSERT_TRUE(block.Connect(false, name));
    uint8_t seen = 0;
    ASSERT_TRUE(block.Read(kSharedPayload, &seen, 1));
    EXPECT_EQ(seen, 42);
    // Removed: nothing to connect to.
    shm_unlink(("/" + name).c_str());
    EXPECT_FALSE(block.Connect(false, name));
}

TEST_F(SharedMem, DISABLED_ChildABlockChangedAfterItWasTakenRefusesEveryUse) {
    // The block's name comes from the calling test: the child has a process id of its own.
    const char* given = std::getenv("VELMORIX_CHILD_BLOCK");
    ASSERT_NE(given, nullptr);
    name = given;
    struct Case {
        off_t size;
        mode_t mode;
    };
    for (const Case& c : {Case{0, 0600}, Case{16, 0600}, Case{kSharedBlockSize + 4096, 0600}, Case{kSharedBlockSize, 0644}}) {
        Make(kSharedBlockSize, 0600);
        TSharedMem block;
        ASSERT_TRUE(block.Connect(false, name));
        const int fd = shm_open(("/" + name).c_str(), O_RDWR, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, c.size), 0);
        ASSERT_EQ(fchmod(fd, c.mode), 0);
        close(fd);
        float row[1000] = {};
        EXPECT_FALSE(block.Write(kSharedPayload, row, sizeof row)) << c.size << " " << c.mode;
        EXPECT_FALSE(block.Connected());
        ASSERT_TRUE(block.Connect(false, name) == false);
        EXPECT_FALSE(block.Read(kSharedPayload, row, sizeof row));
    }
}

TEST_F(SharedMem, ABlockChangedAfterItWasTakenRefusesEveryUse) {
    ::setenv("VELMORIX_CHILD_BLOCK", name.c_str(), 1);
    EXPECT_EQ(RunChildTest("SharedMem.DISABLED_ChildABlockChangedAfterItWasTakenRefusesEveryUse", 0), 0);
    ::unsetenv("VELMORIX_CHILD_BLOCK");
}

} // namespace
