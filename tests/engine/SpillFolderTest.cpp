// Spill folders that a killed stacking run left are swept; those of living runs, of other users,
// links and what is not a spill file stay.
#include "engine/SpillFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path MakeFolder(const fs::path& path, bool withSpillFile) {
    fs::create_directories(path);
    if (withSpillFile) std::ofstream(path / "PreProc0003.tmp") << "pixels";
    return path;
}

} // namespace

TEST(SpillFolder, FoldersOfKilledRunsAreSweptAndNothingElse) {
    // A parent no earlier sweep of this process looked at, repeats included.
    static int repeat = 0;
    const fs::path parent =
        fs::temp_directory_path() / ("spill-sweep-" + std::to_string(::getpid()) + "-" + std::to_string(++repeat));
    fs::create_directories(parent);
    // A run killed while it spilled: it made its folder and a file, and never removed them.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TSpillFolder killed;
        if (killed.Make(parent.string())) std::ofstream(killed.Path() + "PreProc0000.tmp") << "pixels";
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(std::distance(fs::directory_iterator(parent), fs::directory_iterator()), 1);

    MakeFolder(parent / "velmorix-stack-Abc123", true);
    MakeFolder(parent / "velmorix-stack-Notes1", true);
    std::ofstream(parent / "velmorix-stack-Notes1" / "notes.txt") << "mine";
    const fs::path other = MakeFolder(parent / "velmorix-stack-Other1", true);
    const bool otherOwner = ::chown(other.c_str(), 4242, 4242) == 0;
    const fs::path target = MakeFolder(parent / "elsewhere", true);
    fs::create_directory_symlink(target, parent / "velmorix-stack-Link01");
    MakeFolder(parent / "velmorix-stack-Long1234", true); // not our name pattern
    TSpillFolder nowhere;
    EXPECT_FALSE(nowhere.Make("/nonexistent-parent/"));
    EXPECT_TRUE(nowhere.Path().empty());
    // A living run, even of this process, keeps its folder (made elsewhere, so that its own sweep
    // comes before the folders above, and moved here).
    TSpillFolder living;
    const fs::path livingParent = parent / "living";
    fs::create_directories(livingParent);
    ASSERT_TRUE(living.Make(livingParent.string()));
    std::ofstream(living.Path() + "PreProc0001.tmp") << "pixels";
    fs::rename(living.Path(), parent / fs::path(living.Path()).parent_path().filename());

    TSpillFolder fresh;
    ASSERT_TRUE(fresh.Make(parent.string()));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(parent)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    const std::string livingName = fs::path(living.Path()).parent_path().filename().string();
    const std::string freshName = fs::path(fresh.Path()).parent_path().filename().string();
    std::vector<std::string> kept{"elsewhere", "living", livingName, freshName, "velmorix-stack-Link01",
                                  "velmorix-stack-Long1234", "velmorix-stack-Notes1"};
    if (otherOwner) kept.push_back("velmorix-stack-Other1");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names, kept);
    EXPECT_TRUE(fs::exists(parent / "velmorix-stack-Notes1" / "notes.txt"));
    EXPECT_TRUE(fs::exists(target / "PreProc0003.tmp"));
    EXPECT_TRUE(fs::exists(parent / livingName / "PreProc0001.tmp"));
    fresh.Remove();
    EXPECT_FALSE(fs::exists(parent / freshName));
    fs::remove_all(parent);
}
