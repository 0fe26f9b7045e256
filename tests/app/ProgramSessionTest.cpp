// A run of the program inside the test: the files of its command line open in its image windows once
// the splash lets the main window go, and a second start hands its files over.
#include "app/fMain.h"
#include "app/uCommandLine.h"
#include "app/uProgramSession.h"
#include "app/uQZMaster.h"
#include "tests/app/AppTestSupport.h"
#include "views/MainChild.h"
#include "views/VelmoDocument.h"

#include <QDir>
#include <QMdiArea>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

QString ProgramPath() {
    return QString::fromStdString(
        (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "velmorix").string());
}

const std::string kFits = std::string(VELMORIX_TEST_DATA) + "/fits/";

} // namespace

TEST(ProgramSession, CommandLineFilesOpenAfterTheSplashAndASecondStartAddsItsOwn) {
    TAppHome home;
    TQZMaster commands;
    ResetDocumentNumbering();
    std::filesystem::copy_file(kFits + "image_bitpix16.fits", home.root + "deep sky.fits");
    std::filesystem::copy_file(kFits + "image_rgb16.fits", home.root + "m31.fits");
    // As the shell passes them: one parameter a name, blanks and all.
    const std::vector<std::string> parameters{"deep sky.fits", "m31.fits"};
    QStringList files;
    for (const std::string& f : AbsoluteFileNames(CommandLineFileNames(parameters), home.root))
        files << QString::fromStdString(f);

    TInstanceLock lock;
    ASSERT_TRUE(lock.TryAcquire());
    TProgramSession session(parameters, files, TInstanceState::First, lock);
    ASSERT_TRUE(session.Listening());
    session.Start();
    ASSERT_TRUE(WaitFor([] { return ImageWindowCount() == 2; }, 8000));
    EXPECT_TRUE(session.Main().isEnabled());
    EXPECT_NE(QZMasterImages()->FindByTitle("#1 deep sky.fits"), nullptr);
    EXPECT_NE(QZMasterImages()->FindByTitle("#2 m31.fits"), nullptr);
    // The real image windows of the main window's area.
    for (QMdiSubWindow* child : session.Main().Area()->subWindowList())
        EXPECT_NE(dynamic_cast<TMainChild*>(child), nullptr);

    QProcess second;
    second.setWorkingDirectory(QString::fromStdString(kFits));
    second.start(ProgramPath(), {"wcs_cd.fits"});
    ASSERT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(WaitFor([] { return ImageWindowCount() == 3; }));
    TVelmoDocument* handed = QZMasterImages()->FindByFileName("wcs_cd.fits");
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(handed->FileName(), QDir(QString::fromStdString(kFits)).absoluteFilePath("wcs_cd.fits").toStdString());
}

TEST(Program, StartsWithFitsFilesAndQuitsCleanlyWithThemOpen) {
    TAppHome home;
    QProcess program;
    program.setWorkingDirectory(QString::fromStdString(kFits));
    program.start(ProgramPath(), {"image_bitpix16.fits", "image_rgb16.fits"});
    ASSERT_TRUE(program.waitForStarted(5000));
    const std::string socket = InstanceSocketPath().toStdString();
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(socket); }, 10000));
    // The splash lets the window go and the files open 0.8 s after it shows.
    QTest::qWait(1500);
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(std::filesystem::exists(home.home + ".config/Tavro/Velmorix.conf"));
}
