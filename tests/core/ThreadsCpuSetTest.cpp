/*
 * Checks how the processor count follows from the CPU set of the process and the CPU quotas of its
 * control groups. Quota texts are parsed directly first, then read from a small imitation of the
 * cgroup file tree built in a temporary folder. The last test starts this same program again under
 * taskset, because the count has to be seen by a process that begins with the narrower set. An
 * environment variable tells that second run which count to expect.
 */
#include "core/LibThreads.h"
#include "core/LibThreadsCpuSet.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

TEST(ThreadsCpuSet, QuotaTextsGiveTheProcessorsTheyAllow) {
    // The count is quota divided by period, rounded up: 150000 / 100000 is 1.5 and gives 2. Zero
    // means no limit, and text that cannot be read counts as no limit too.
    const struct {
        const char* text;
        int processors;
    } cases[] = {
        {"max 100000", 0},    {"200000 100000", 2}, {"150000 100000", 2}, {"50000 100000", 1},
        {"800000 100000\n", 8}, {"", 0},            {"max", 0},           {"abc 100000", 0},
        {"100000 0", 0},      {"-1 100000", 0},     {"12x 100000", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ProcessorsFromCpuMax(c.text), c.processors) << '"' << c.text << '"';
    EXPECT_EQ(ProcessorsFromCfsQuota(-1, 100000), 0);
    EXPECT_EQ(ProcessorsFromCfsQuota(300000, 100000), 3);
    EXPECT_EQ(ProcessorsFromCfsQuota(300001, 100000), 4);
}

namespace {

// Each test starts without a tree and writes just the files it needs; a group without files stands
// for one without a quota.
class CgroupTree : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / "cgroups";
        std::filesystem::remove_all(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    // Creates the folders on the way and replaces an earlier text, so a test can change a quota
    // and ask again.
    void Write(const std::string& file, const std::string& text) {
        const auto path = root_ / file;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text << "\n";
    }
    std::string Root() const { return root_.string(); }

private:
    std::filesystem::path root_;
};

} // namespace

TEST_F(CgroupTree, TheTightestQuotaOfTheGroupAndItsAncestorsCounts) {
    Write("cpu.max", "max 100000");
    Write("user/cpu.max", "300000 100000");
    Write("user/app/cpu.max", "max 100000");
    // The group itself has no limit, so the 3 of its parent counts. Once its own quota of 1.5
    // processors is written, the smaller result 2 wins.
    EXPECT_EQ(CgroupProcessorLimit("0::/user/app\n", Root()), 3);
    Write("user/app/cpu.max", "150000 100000");
    EXPECT_EQ(CgroupProcessorLimit("0::/user/app\n", Root()), 2);
    EXPECT_EQ(CgroupProcessorLimit("0::/other\n", Root()), 0);
}

TEST_F(CgroupTree, AQuotaOfOneProcessorLowersTheCountOfTheCpuSet) {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    // The expected count comes from the affinity mask of this process, since the machine running
    // the test may allow any number.
    ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
    Write("cpu.max", "max 100000");
    EXPECT_EQ(ProcessorCount("0::/\n", Root()), CPU_COUNT(&mine));
    Write("cpu.max", "100000 100000");
    EXPECT_EQ(ProcessorCount("0::/\n", Root()), 1);
}

TEST_F(CgroupTree, VersionOneQuotaIsReadFromTheCpuController) {
    Write("cpu,cpuacct/box/cpu.cfs_quota_us", "400000");
    Write("cpu,cpuacct/box/cpu.cfs_period_us", "100000");
    // This quota of one processor is a decoy: it lies under the memory controller, and reading it
    // would give 1 instead of 4.
    Write("memory/box/cpu.cfs_quota_us", "100000");
    Write("memory/box/cpu.cfs_period_us", "100000");
    EXPECT_EQ(CgroupProcessorLimit("5:memory:/box\n4:cpu,cpuacct:/box\n", Root()), 4);
    Write("cpu,cpuacct/box/cpu.cfs_quota_us", "-1");
    EXPECT_EQ(CgroupProcessorLimit("4:cpu,cpuacct:/box\n", Root()), 0);
    // Inside a container the group's folder is the mount itself.
    Write("cpu/cpu.cfs_quota_us", "200000");
    Write("cpu/cpu.cfs_period_us", "100000");
    // No folder exists for /docker/abc, so the files directly under the controller are used:
    // 200000 / 100000 gives 2.
    EXPECT_EQ(CgroupProcessorLimit("3:cpu:/docker/abc\n", Root()), 2);
    EXPECT_EQ(CgroupProcessorLimit("garbage\n1:\n", Root()), 0);
}

namespace {

// Runs this program's test of the given name again under "taskset -c cpus", with expected in
// VELMORIX_EXPECT_PROCESSORS and without the thread-count override; its exit status.
int RerunUnderTaskset(const std::string& test, const std::string& cpus, int expected) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=" + test;
    std::vector<std::string> env;
    // Old entries of both variables are left out, because a lookup could find an earlier duplicate
    // before the one appended below.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("VELMORIX_TEST_THREADS=", 0) != 0 && entry.rfind("VELMORIX_EXPECT_PROCESSORS=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("VELMORIX_EXPECT_PROCESSORS=" + std::to_string(expected));
    std::vector<char*> envp;
    // These pointers go into the strings of env, so env must not grow or change until the process
    // has been started.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string cpuList = cpus;
    std::vector<char*> argv = {const_cast<char*>("taskset"), const_cast<char*>("-c"), cpuList.data(),
                               const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "taskset", nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    // A child ended by a signal has no exit status. It gives -1, which cannot be confused with a
    // real status of 0 to 255.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool TasksetRuns() { return std::system("taskset -c 0 true >/dev/null 2>&1") == 0; }

} // namespace

TEST(ThreadsCpuSet, ThePoolIsSizedFromTheCpuSetUnderTaskset) {
    // The variable selects the role: the child checks the counts and returns, the parent goes on
    // to start the children.
    if (const char* expected = std::getenv("VELMORIX_EXPECT_PROCESSORS")) {
        // The run under taskset.
        const int n = std::atoi(expected);
        EXPECT_EQ(ProcessorCount(), n);
        EXPECT_EQ(ThreadCount(), n);
        std::mutex lock;
        std::set<long> ids;
        // The number of distinct threads has just an upper bound, as a quick thread may take
        // several bands. The lock is needed because bands insert at the same time.
        ParallelForBands(64, [&](int, int) {
            std::lock_guard hold(lock);
            ids.insert(static_cast<long>(::syscall(SYS_gettid)));
        });
        EXPECT_LE(static_cast<int>(ids.size()), n);
        return;
    }
    cpu_set_t mine;
    CPU_ZERO(&mine);
    if (::sched_getaffinity(0, sizeof mine, &mine) != 0 || !CPU_ISSET(0, &mine) || !CPU_ISSET(1, &mine))
        GTEST_SKIP() << "processors 0 and 1 are not both in this process's CPU set";
    if (!TasksetRuns()) GTEST_SKIP() << "taskset is not installed";
    // This must match the name of this test. A filter that fits no test normally ends with status
    // 0, and the check would pass without running.
    const std::string name = "ThreadsCpuSet.ThePoolIsSizedFromTheCpuSetUnderTaskset";
    // A CPU quota below two processors of this machine's own would lower the count further.
    std::ifstream in("/proc/self/cgroup");
    const std::string groups{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const int quota = CgroupProcessorLimit(groups, "/sys/fs/cgroup");
    EXPECT_EQ(RerunUnderTaskset(name, "0,1", quota == 1 ? 1 : 2), 0);
    EXPECT_EQ(RerunUnderTaskset(name, "0", 1), 0);
}
