// A run of the program inside the test: the files of its command line open in its image windows once
// the splash lets the main window go, and a second start hands its files over.
#include "app/mainwindow/fMain.h"
#include "app/pluginhost/uPluginCallback.h"
#include "atlas/qt/fChart.h"
#include "app/uCommandLine.h"
#include "app/uFileNameText.h"
#include "app/uProgramSession.h"
#include "app/commands/uModalCommand.h"
#include "app/commands/uQZMaster.h"
#include "dialogs/colour/fCurves.h"
#include "dialogs/uDialogServices.h"
#include "engine/uFilManHost.h"
#include "core/PluginAbi.h"
#include "tests/app/AppTestSupport.h"
#include "views/MainChild.h"
#include "views/VelmoDocument.h"
#include "views/fEdPixel.h"

#include <QDir>
#include <QMdiArea>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

QString ProgramPath() {
    return QString::fromStdString(
        (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "velmorix").string());
}

const std::string kFits = std::string(VELMORIX_TEST_DATA) + "/fits/";

// The blink window as the plug-in's request runs it: what it was started with.
class TNotedBlink : public TBlinkWindow {
public:
    explicit TNotedBlink(std::vector<std::string>& notes) : notes_(notes) {}
    void Execute(TVelmoDocument& document, TVelmoDocument& second, int, int, bool automatic) override {
        notes_.push_back(document.NumberedName() + " / " + second.NumberedName() + (automatic ? " automatic" : " manual"));
    }
    bool KeepChanges() const override { return false; }
    void ChosenShift(int& dx, int& dy) const override { dx = dy = 0; }

private:
    std::vector<std::string>& notes_;
};

intptr_t AskHost(int32_t code, intptr_t p1, intptr_t p2 = 0, intptr_t p3 = 0) { return PluginHostCallback(code, p1, p2, p3, 0); }

} // namespace

TEST(ProgramSession, CommandLineFilesOpenAfterTheSplashAndASecondStartAddsItsOwn) {
    TAppHome home;
    TQZMaster commands;
    ResetDocumentNumbering();
    std::filesystem::copy_file(kFits + "image_bitpix16.fits", home.root + "deep sky.fits");
    std::filesystem::copy_file(kFits + "image_rgb16.fits", home.root + "m31.fits");
    // A name in another code page than UTF-8 opens by its bytes.
    const std::string latin1 = "\xe9t\xe9.fits";
    std::filesystem::copy_file(kFits + "image_bitpix16.fits", home.root + latin1);
    // As the shell passes them: one parameter a name, blanks and all.
    const std::vector<std::string> parameters{"deep sky.fits", "m31.fits", latin1};
    QStringList files;
    for (const std::string& f : AbsoluteFileNames(CommandLineFileNames(parameters), home.root))
        files << FileNameText(f);

    TInstanceLock lock;
    ASSERT_TRUE(lock.TryAcquire());
    TProgramSession session(parameters, files, TInstanceState::First, lock);
    ASSERT_TRUE(session.Listening());
    session.Start();
    ASSERT_TRUE(WaitFor([] { return ImageWindowCount() == 3; }, 8000));
    const TVelmoDocument* latin1Document = QZMasterImages()->FindByFileName(latin1);
    ASSERT_NE(latin1Document, nullptr);
    EXPECT_EQ(latin1Document->FileName(), home.root + latin1);
    EXPECT_TRUE(session.Main().isEnabled());
    // The colour curves dialog is made at start; the colour balance dialog on first use.
    ASSERT_TRUE(DialogServices().ColorCurves && DialogServices().ColorBalance);
    EXPECT_NE(dynamic_cast<TFormCurves*>(DialogServices().ColorCurves()), nullptr);
    // The filter catalogue's fill and star-removal questions have their dialogs.
    const TFilterDialogs& filterDialogs = FilterServices().Dialogs;
    EXPECT_TRUE(filterDialogs.AskFill && filterDialogs.AskFindStars && filterDialogs.SetFindStars);
    EXPECT_NE(QZMasterImages()->FindByTitle("#1 deep sky.fits"), nullptr);
    EXPECT_NE(QZMasterImages()->FindByTitle("#2 m31.fits"), nullptr);
    // The real image windows of the main window's area.
    for (QMdiSubWindow* child : session.Main().Area()->subWindowList())
        EXPECT_NE(dynamic_cast<TMainChild*>(child), nullptr);

    // The plug-in's blink and atlas requests reach the program's own windows.
    std::vector<std::string> blinks;
    const auto realBlink = DialogServices().Blink;
    DialogServices().Blink = [&] { return std::make_unique<TNotedBlink>(blinks); };
    EXPECT_EQ(AskHost(HOST_BLINK, AskHost(HOST_FIND_IMAGE, HOST_FIND_ACTIVE)), 1);
    DialogServices().Blink = realBlink;
    ASSERT_EQ(blinks.size(), 1u);
    EXPECT_TRUE(blinks[0].ends_with(" automatic")) << blinks[0];
    EXPECT_EQ(AskHost(HOST_ATLAS_CENTER, 10500000, -2000000), 1);
    EXPECT_EQ(AskHost(HOST_ATLAS_SHOW, 10500000, -2000000, 0), 1);
    EXPECT_EQ(StarAtlasWindow(), nullptr); // neither opens a closed atlas
    EXPECT_EQ(AskHost(HOST_ATLAS_SHOW, 10500000, -2000000, 1), 1);
    ASSERT_TRUE(WaitFor([] { return StarAtlasWindow() != nullptr && StarAtlasWindow()->isVisible(); }));
    // The pixel editor behind the modal command is the program's own window.
    TVelmoDocument* edited = QZMasterImages()->FindByTitle("#1 deep sky.fits");
    QTimer::singleShot(0, [] {
        PixelEditor().TypeChar('7');
        PixelEditor().CommitTyping();
        PixelEditor().accept();
    });
    QZMasterModalCommand()->EditPixels(2, 3, edited);
    EXPECT_EQ(edited->Image().Plane1().GetPixel(2, 3), 7);
    EXPECT_TRUE(edited->IsModified());

    QProcess second;
    second.setWorkingDirectory(QString::fromStdString(kFits));
    second.start(ProgramPath(), {"wcs_cd.fits"});
    ASSERT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(WaitFor([] { return ImageWindowCount() == 4; }));
    TVelmoDocument* handed = QZMasterImages()->FindByFileName("wcs_cd.fits");
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(handed->FileName(), QDir(QString::fromStdString(kFits)).absoluteFilePath("wcs_cd.fits").toStdString());
}

TEST(Program, StartsWithFitsFilesAndQuitsCleanlyWithThemOpen) {
    TAppHome home;
    // Private copies, so that only the program's own reading of them is seen.
    const std::string folder = home.root + "images/";
    std::filesystem::create_directories(folder);
    const std::set<std::string> names{"image_bitpix16.fits", "image_rgb16.fits"};
    for (const std::string& name : names) std::filesystem::copy_file(kFits + name, folder + name);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CLOSE_NOWRITE), 0);
    std::set<std::string> read;
    const auto readFiles = [&] {
        alignas(inotify_event) char buffer[4096];
        ssize_t length;
        while ((length = ::read(watch, buffer, sizeof buffer)) > 0)
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) read.insert(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return read == names;
    };

    QProcess program;
    program.setWorkingDirectory(QString::fromStdString(folder));
    program.start(ProgramPath(), {"image_bitpix16.fits", "image_rgb16.fits"});
    ASSERT_TRUE(program.waitForStarted(5000));
    // The splash lets the window go and the files open 0.8 s after it shows.
    const bool opened = WaitFor(readFiles, 15000);
    ::close(watch);
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_TRUE(opened) << "files read: " << read.size();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(std::filesystem::exists(home.home + ".config/Tavro/Velmorix.conf"));
}
