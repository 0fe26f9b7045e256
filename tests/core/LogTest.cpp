#include "core/LibLog.h"

#include "core/LibFolders.h"
#include "core/LibUiHooks.h"
#include "tests/core/ChildTest.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder of the run's private state home, and the session and level restored afterwards.
class TLogFolder {
public:
    explicit TLogFolder(const std::string& name) : folder(GetStateHomeFolder() + name + "/"), level_(GetLogLevel()) {
        fs::remove_all(folder);
    }
    ~TLogFolder() {
        CloseLogSession();
        SetLogLevel(level_);
        fs::remove_all(folder);
    }
    TLogFolder(const TLogFolder&) = delete;
    TLogFolder& operator=(const TLogFolder&) = delete;

    const std::string folder;

private:
    TLogLevel level_;
};

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> SessionNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(Log, TheDefaultFolderIsTheStateHomeOfTheRun) {
    const char* state = std::getenv("XDG_STATE_HOME");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(LogFolder(), std::string(state) + "/velmorix/");
}

TEST(Log, LinesBelowTheLevelAreDroppedAndTheRestCarryLevelAndCategory) {
    TLogFolder log("levels");
    ASSERT_TRUE(OpenLogSession(log.folder));
    SetLogLevel(TLogLevel::Warning);
    LogInfo(TLogCategory::Mount, "slewing");
    LogWarning(TLogCategory::Mount, "no answer to :GR#\nafter 2 s");
    LogError(TLogCategory::Files, "cannot write");
    const std::vector<std::string> lines = Lines(LogSessionFile());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with(" warning mount: no answer to :GR# after 2 s")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(" error files: cannot write")) << lines[1];
}

TEST(Log, AnErrorBoxTheUserSeesIsLogged) {
    TLogFolder log("boxes");
    ASSERT_TRUE(OpenLogSession(log.folder));
    const TMessageBoxHandler previous = SetMessageBoxHandler([](const std::string&, const std::string&, int) { return IDOK; });
    ShowErrorMessage("Save", "The disk is full");
    SetMessageBoxHandler(previous);
    const std::vector<std::string> lines = Lines(LogSessionFile());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("error general: Save: The disk is full")) << lines[0];
}

TEST(Log, LevelTexts) {
    EXPECT_EQ(ParseLogLevel("DEBUG"), TLogLevel::Debug);
    EXPECT_EQ(ParseLogLevel("warning"), TLogLevel::Warning);
    EXPECT_EQ(ParseLogLevel("loud"), std::nullopt);
    EXPECT_EQ(ParseLogLevel(""), std::nullopt);
}

TEST(Log, OpeningASessionKeepsTheNewestTen) {
    TLogFolder log("rotation");
    fs::create_directories(log.folder);
    for (int day = 10; day < 22; ++day)
        std::ofstream(log.folder + "velmorix-202611" + std::to_string(day) + "-120000-42.log") << "old\n";
    std::ofstream(log.folder + "notes.txt") << "the user's\n";
    ASSERT_TRUE(OpenLogSession(log.folder));
    LogWarning(TLogCategory::General, "new session");

    const std::vector<std::string> names = SessionNames(log.folder);
    ASSERT_EQ(names.size(), 11u);
    EXPECT_EQ(names[0], "notes.txt");
    EXPECT_EQ(names[1], "velmorix-20261113-120000-42.log");
    EXPECT_EQ(fs::path(LogSessionFile()).filename().string(), names.back());
}

TEST(Log, ASecondSessionInOneSecondGetsItsOwnFile) {
    TLogFolder log("twice");
    ASSERT_TRUE(OpenLogSession(log.folder));
    const std::string first = LogSessionFile();
    ASSERT_TRUE(OpenLogSession(log.folder));
    EXPECT_NE(LogSessionFile(), first);
    EXPECT_EQ(SessionNames(log.folder).size(), 2u);
}

TEST(Log, AFolderThatCannotBeMadeDropsLinesQuietly) {
    TLogFolder log("blocked");
    std::ofstream(GetStateHomeFolder() + "blocked") << "a file where the folder would be\n";
    EXPECT_FALSE(OpenLogSession(log.folder));
    LogError(TLogCategory::General, "nowhere");
    EXPECT_EQ(LogSessionFile(), "");
    fs::remove(GetStateHomeFolder() + "blocked");
}

TEST(Log, LinesFromManyThreadsStayWhole) {
    TLogFolder log("threads");
    ASSERT_TRUE(OpenLogSession(log.folder));
    const std::string text(300, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&text] {
            for (int i = 0; i < 200; ++i) LogWarning(TLogCategory::Camera, text);
        });
    for (std::thread& thread : threads) thread.join();
    const std::vector<std::string> lines = Lines(LogSessionFile());
    ASSERT_EQ(lines.size(), 1600u);
    for (const std::string& line : lines) ASSERT_TRUE(line.ends_with("camera: " + text));
}

// The child of the next test: logs into the folder it is given, says so through a ready file and
// waits to be killed.
TEST(Log, DISABLED_LogsAndWaitsToBeKilled) {
    const char* folder = std::getenv("VELMORIX_TEST_KILLED_LOG");
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(OpenLogSession(folder));
    LogInfo(TLogCategory::General, "first line");
    LogWarning(TLogCategory::Serial, "the last line before the kill");
    std::ofstream(std::string(folder) + "ready") << "ready\n";
    for (;;) ::pause();
}

TEST(Log, AKilledProgramLeavesItsLastLine) {
    TLogFolder log("killed");
    fs::create_directories(log.folder);
    ::setenv("VELMORIX_TEST_KILLED_LOG", log.folder.c_str(), 1);
    const pid_t child = StartChildTest("Log.DISABLED_LogsAndWaitsToBeKilled");
    ::unsetenv("VELMORIX_TEST_KILLED_LOG");
    ASSERT_GT(child, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool exited = false;
    while (!fs::exists(log.folder + "ready") && std::chrono::steady_clock::now() < end)
        if (::waitpid(child, &status, WNOHANG) == child) {
            exited = true;
            break;
        } else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!exited) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended on its own";

    std::vector<std::string> sessions;
    for (const std::string& name : SessionNames(log.folder))
        if (name.ends_with(".log")) sessions.push_back(name);
    ASSERT_EQ(sessions.size(), 1u);
    const std::vector<std::string> lines = Lines(log.folder + sessions[0]);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with(" warning serial: the last line before the kill")) << lines[1];
}
