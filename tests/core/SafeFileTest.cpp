/*
 * Exercises file saving that goes through a temporary and appending that works in place, checking
 * the results on a real file system. Each test makes a scratch folder, drives WriteFileReplacing,
 * AppendToFile or TReplacingFile (Write, then Commit), and then looks at contents, modes, links
 * and the folder listing, where a leftover temporary would show up as an extra name. The scratch
 * path depends on the process id alone, so tests in one process must run one after another. Cases
 * that change process limits or rights run in a forked child, which reports through its exit code.
 */
#include "core/LibSafeFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Owns the scratch folder: the destructor deletes it with all its contents, so the next test in
// this process finds the same path empty. Two alive at once would share one folder, and the first
// to end would delete it under the other.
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
    // One entry means a.txt alone, so the dropped temporary is gone.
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
    // The one entry is "dir": the failed saves neither created "missing" nor left a temporary
    // beside the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

namespace {
// Keeps the permission, set-id and sticky bits and drops the file type. If stat fails, the zeroed
// struct gives mode 0.
mode_t ModeOf(const fs::path& p) {
    struct stat info{};
    ::stat(p.c_str(), &info);
    return info.st_mode & 07777;
}

// Sorted because directory iteration has no fixed order; the tests compare whole lists. Names
// starting with a dot are included, so temporaries are seen.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Sets the creation mask and puts the former one back at the end of the scope. The mask belongs to
// the whole process, so without the restore it would leak into later tests.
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
    // 0666 with the bits of 022 removed is 0644.
    EXPECT_EQ(ModeOf(fresh), 0644u);
    // 0666 is wider than the creation mask allows, 0600 narrower than it.
    for (mode_t mode : {0600u, 0640u, 0666u, 0755u}) {
        // The number is written in decimal, so mode 0600 uses the file "mode384".
        const fs::path target = folder.path / ("mode" + std::to_string(mode));
        ASSERT_TRUE(WriteFileReplacing(target, "old"));
        // chmod ignores the creation mask, so 0666 really is set here although the mask is 022.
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
    // A relative link is resolved from the folder that holds it, here "links", not from the
    // working directory.
    fs::create_symlink("../data/target.txt", links / "relative");
    // Two steps: "chain" leads to "relative", which leads to data/target.txt.
    fs::create_symlink("relative", links / "chain");
    // Nothing exists at data/later.txt yet; saving through this link has to create it there.
    fs::create_symlink("../data/later.txt", links / "dangling");
    const struct {
        const char* link;
        const char* target;
    } cases[] = {{"absolute", "target.txt"}, {"relative", "target.txt"}, {"chain", "target.txt"},
                 {"dangling", "later.txt"}};
    for (const auto& c : cases) {
        // The text differs per link, so what an earlier case left in target.txt cannot satisfy a
        // later one.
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
    // Linux file systems commonly allow 255 bytes per name. 250 fits, but a temporary named after
    // the target with even six more characters would not.
    const fs::path target = folder.path / std::string(250, 'n');
    {
        TReplacingFile file(target);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(file.Write("x"));
        const std::vector<std::string> names = Names(folder.path);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(names[0].starts_with(".vmx-")) << names[0];
        // Five characters of ".vmx-" plus six more.
        EXPECT_EQ(names[0].size(), 11u) << names[0];
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(ReadAll(target), "x");
    EXPECT_EQ(Names(folder.path).size(), 1u);
}

namespace {
bool IsFifo(const fs::path& p) { return fs::status(p).type() == fs::file_type::fifo; }

// Backdates access and modification time. A symbolic link gets the new times itself; the file it
// points to is untouched. The ASSERT leaves this helper only, not the calling test.
void SetAge(const fs::path& p, time_t seconds) {
    const time_t when = ::time(nullptr) - seconds;
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}
} // namespace

TEST(SafeFile, TargetsThatAreNotRegularFilesAreRefusedAndStayAsTheyWere) {
    TempFolder folder;
    const fs::path fifo = folder.path / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, folder.path / "to-fifo");
    // A private copy of the null device (the tests run as root); without it only the FIFO cases run.
    const fs::path device = folder.path / "null";
    // Creating a device node needs privilege, so a failure here skips the case instead of failing
    // the test.
    const bool withDevice = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    fs::create_directories(folder.path / "dir");
    const struct {
        const char* name;
        const char* says;
    } cases[] = {{"fifo", "is not a regular file"}, {"to-fifo", "is not a regular file"},
                 {"null", "is not a regular file"}, {"dir", "is a folder"}};
    for (const auto& c : cases) {
        if (!withDevice && std::string(c.name) == "null") continue;
        const fs::path target = folder.path / c.name;
        std::string error;
        EXPECT_FALSE(WriteFileReplacing(target, "x", &error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // Cleared so the search below can match only what the append reports.
        error.clear();
        // Not even opened: a FIFO without a reader would hold the program.
        EXPECT_FALSE(AppendToFile(target, "x", &error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    EXPECT_TRUE(IsFifo(fifo));
    EXPECT_TRUE(fs::is_symlink(folder.path / "to-fifo"));
    if (withDevice) {
        EXPECT_EQ(fs::status(device).type(), fs::file_type::character);
    }
    EXPECT_TRUE(fs::is_directory(folder.path / "dir"));
    for (const std::string& name : Names(folder.path)) EXPECT_FALSE(name.starts_with(".vmx-")) << name;
}

TEST(SafeFile, AppendingAddsInPlaceAndAFailedAppendKeepsTheOldLength) {
    TempFolder folder;
    const fs::path target = folder.path / "log.txt";
    const fs::path second = folder.path / "second-name";
    ASSERT_TRUE(AppendToFile(target, "one\n")); // a missing file is made
    // A second name for the same inode. Had the append replaced the file, this name would still
    // show the old contents.
    fs::create_hard_link(target, second);
    struct stat before{};
    ::stat(target.c_str(), &before);
    ASSERT_TRUE(AppendToFile(target, "two\n"));
    ASSERT_TRUE(AppendToFile(target, ""));
    struct stat after{};
    ::stat(target.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino); // the same file, not a replacement
    EXPECT_EQ(ReadAll(second), "one\ntwo\n");
    {
        TScopedWriteFailure failure;
        std::string error;
        EXPECT_FALSE(AppendToFile(target, "three\n", &error));
        EXPECT_NE(error.find("Cannot add to"), std::string::npos) << error;
    }
    EXPECT_EQ(ReadAll(target), "one\ntwo\n");
}

TEST(SafeFile, PastTheFileSizeLimitASaveFailsAndTheOldFileStays) {
    TempFolder folder;
    const fs::path target = folder.path / "a.txt";
    ASSERT_TRUE(WriteFileReplacing(target, "old"));
    const std::string big(64 * 1024, 'x');
    // In a child: the limit and the signal's default action must not reach this test program.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which skips destructors; otherwise its copy of the folder
    // object would delete files the parent still checks.
    if (child == 0) {
        // The default action of this signal ends the process, so a normal exit shows that the
        // oversized write did not let it through.
        std::signal(SIGXFSZ, SIG_DFL);
        const struct rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        const bool refused = !WriteFileReplacing(target, big, &error) && error.find("File too large") != std::string::npos;
        // The file holds 3 bytes and 65536 are added, so the 4096 limit falls inside the write.
        // The parent then checks that just "old" remains.
        const bool appendRefused = !AppendToFile(target, big);
        ::_exit(refused && appendRefused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(Names(folder.path), std::vector<std::string>{"a.txt"});
}

TEST(SafeFile, OnlyStaleTemporariesThatAreCertainlyOursAreRemoved) {
    TempFolder top;
    // A folder no earlier save of this process went to, repeats included: each folder is looked at
    // once per run.
    static int repeat = 0;
    // The parent path is the same on each repeat within a process, so the counter is what makes
    // the folder new.
    const fs::path folder = top.path / ("sweep" + std::to_string(++repeat));
    fs::create_directories(folder);
    constexpr time_t kTwoDays = 2 * 24 * 3600;
    auto make = [&](const std::string& name, time_t age) {
        // The unnamed stream is closed at the end of this statement. It must be closed before the
        // age is set, since a later flush would set the modification time back to now.
        std::ofstream(folder / name) << "partial";
        SetAge(folder / name, age);
    };
    make(".vmx-Stale1", kTwoDays);
    make(".vmx-Fresh1", 60);
    make(".vmx-Long123", kTwoDays); // not our name pattern
    make(".vmx-Odd-_1", kTwoDays);
    make("vmx-Stale2", kTwoDays);
    make(".vmx-Other1", kTwoDays);
    // Fails without privilege; the file then stays ours and is expected to be swept like the stale
    // one.
    const bool otherOwner = ::chown((folder / ".vmx-Other1").c_str(), 4242, 4242) == 0;
    make(".vmx-Links1", kTwoDays);
    // The second name lies outside the swept folder, so it raises the link count without appearing
    // in the listing.
    fs::create_hard_link(folder / ".vmx-Links1", top.path / "elsewhere");
    SetAge(folder / ".vmx-Links1", kTwoDays);
    fs::create_symlink(top.path / "elsewhere", folder / ".vmx-Link02");
    SetAge(folder / ".vmx-Link02", kTwoDays);
    // This save is what triggers the sweep of its folder.
    ASSERT_TRUE(WriteFileReplacing(folder / "saved.txt", "x"));
    // Of the files made above, .vmx-Stale1 is missing here: it is old, has one link and fits the
    // pattern of six letters or digits.
    std::vector<std::string> kept{".vmx-Fresh1", ".vmx-Link02", ".vmx-Links1", ".vmx-Long123", ".vmx-Odd-_1",
                                  "saved.txt", "vmx-Stale2"};
    if (otherOwner) kept.push_back(".vmx-Other1");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Names(folder), kept);
}

// Tests run as root, who may write any file; the owner's protection is tried in a child process
// without the rights that let root pass over it.
TEST(SafeFile, AFileItsOwnerWriteProtectedIsRefusedAndKept) {
    TempFolder folder;
    const fs::path target = folder.path / "master.fits";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Version 3 of the call reads two structs; all zero gives up every capability. The file is
        // created afterwards, so its owner is the same user who is then refused.
        __user_cap_data_struct none[2]{};
        if (::syscall(SYS_capset, &header, none) != 0) ::_exit(10);
        // Renaming over a file needs write permission on the folder, not on the file, so mode 0444
        // alone would not stop a replacement.
        if (!WriteFileReplacing(target, "old") || ::chmod(target.c_str(), 0444) != 0) ::_exit(11);
        std::string error;
        if (WriteFileReplacing(target, "new", &error)) ::_exit(12);
        if (error != "\"" + target.string() + "\" is write-protected") ::_exit(13);
        if (AppendToFile(target, "more")) ::_exit(14);
        ::_exit(ReadAll(target) == "old" ? 0 : 15);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // A failed check in the child would not reach this process, so each has its own code: 10
    // dropping rights, 11 setup, 12 save accepted, 13 wrong message, 14 append accepted, 15
    // contents changed.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Names(folder.path), std::vector<std::string>{"master.fits"});
}
