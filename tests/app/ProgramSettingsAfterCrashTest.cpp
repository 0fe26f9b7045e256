// The program's registry record (window bounds, tool-bar layout) and its options outlive a program
// that is killed (a crash, a power cut): they are written soon after they change, not only at exit.
#include "app/mainwindow/fMain.h"
#include "app/commands/uQZMaster.h"
#include "core/uRegistr.h"
#include "core/uVelmorix.h"
#include "tests/app/AppTestSupport.h"
#include "tests/core/ChildTest.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QToolBar>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr char kHomeVariable[] = "VELMORIX_CRASH_HOME";
constexpr char kSaveFolder[] = "/data/night-2/";
const QRect kBounds(123, 77, 700, 500);

} // namespace

// Run by the test below in a program of its own, which it kills.
TEST(ProgramSettingsAfterCrash, DISABLED_ChangeSettingsAndRunUntilKilled) {
    const char* crashHome = std::getenv(kHomeVariable);
    ASSERT_NE(crashHome, nullptr);
    TAppHome home;
    ::setenv("HOME", crashHome, 1);
    Options().ForgetFolders();
    TQZMaster commands;
    TMainForm main(TInstanceState::First);
    main.show();
    main.setGeometry(kBounds);
    main.Item("ToolbarFilters1")->trigger();
    // The options change as the user changes them: a key that is let go.
    Options().File.SaveDir = kSaveFolder;
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&main, &release);
    QEventLoop().exec();
}

TEST(ProgramSettingsAfterCrash, BoundsLayoutAndOptionsSurviveAKilledProgram) {
    TAppHome home;
    TQZMaster commands;
    ::setenv(kHomeVariable, home.home.c_str(), 1);
    const pid_t child = StartChildTest("ProgramSettingsAfterCrash.DISABLED_*");
    ASSERT_GE(child, 0);
    const auto savedSaveFolder = [&] {
        TQZOptions read;
        read.ReadGroups(LoadUtf8Strings(home.DataFolder() + std::string(kOptionsFileName)));
        return read.File.SaveDir;
    };
    // Generous for a loaded machine: the files are there within seconds. The bounds, the layout and
    // the options may reach the record in more than one write, so the kill waits until the record
    // has stayed the same for longer than the writer ever waits after a change.
    TStringLines lastRecord;
    auto lastChange = std::chrono::steady_clock::now();
    const bool written = WaitFor(
        [&] {
            const TStringLines text = LoadUtf8Strings(RegistryFilePath());
            if (text != lastRecord) lastRecord = text, lastChange = std::chrono::steady_clock::now();
            TRegyData record;
            ReadRegySettings(record);
            return record.WindowX == kBounds.x() && record.WindowW == kBounds.width() &&
                   savedSaveFolder() == kSaveFolder &&
                   std::chrono::steady_clock::now() - lastChange > std::chrono::milliseconds(6000);
        },
        60000);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
    ASSERT_TRUE(written);
    // The restart finds them.
    TRegyData record;
    ReadRegySettings(record);
    EXPECT_EQ(QRect(record.WindowX, record.WindowY, record.WindowW, record.WindowH), kBounds);
    TMainForm main(TInstanceState::First);
    main.show();
    EXPECT_FALSE(main.findChild<QToolBar*>("TBTBSecond")->isVisibleTo(&main));
    EXPECT_TRUE(main.findChild<QToolBar*>("TBTBMain")->isVisibleTo(&main));
    EXPECT_EQ(main.geometry(), kBounds);
}
