// The single instance: the lock, the running program's socket, the hand-over and the real program.
#include "app/uSingleInstance.h"
#include "tests/app/AppTestSupport.h"

#include <QDir>
#include <QLocalSocket>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

namespace {

QString ProgramPath() {
    // The program is built next to the tests: build/bin/velmorix beside build/tests/.
    return QString::fromStdString(
        (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "velmorix").string());
}

struct TReceived {
    QStringList names;
};

} // namespace

TEST(SingleInstance, SocketAndLockLiveInThePrivateRuntimeFolder) {
    TAppHome home;
    EXPECT_EQ(InstanceFolder().toStdString(), home.runtime);
    EXPECT_EQ(InstanceSocketPath().toStdString(), home.runtime + "VelmorixInstance" + std::to_string(getuid()));
    ::chmod(home.runtime.c_str(), 0755); // open to others: not trusted
    EXPECT_NE(InstanceFolder().toStdString(), home.runtime);
    ::chmod(home.runtime.c_str(), 0700);
}

TEST(SingleInstance, LockIsHeldByOneStartAtATime) {
    TAppHome home;
    TInstanceLock first, second;
    EXPECT_TRUE(first.TryAcquire());
    EXPECT_FALSE(second.TryAcquire());
    const TInstanceCheck waiting = CheckSingleInstance(second, true, 2, 10);
    EXPECT_EQ(waiting.state, TInstanceState::First); // nobody answers: on its own
    first.Release();
    EXPECT_TRUE(second.TryAcquire());
}

TEST(SingleInstance, HandOverDeliversEveryNameToTheRunningProgram) {
    TAppHome home;
    TInstanceLock lock;
    TInstanceServer server;
    QStringList received;
    QObject::connect(&server, &TInstanceServer::FileReceived, [&](const QString& n) { received << n; });
    ASSERT_TRUE(server.Listen(lock));

    TInstanceLock otherLock;
    TInstanceCheck withFiles = CheckSingleInstance(otherLock, true, 1, 0);
    ASSERT_EQ(withFiles.state, TInstanceState::HandOver);
    ASSERT_TRUE(SendCommandLineToInstance(*withFiles.connection, {"/data/deep sky.fit", "/data/\u00e9t\u00e9.fits"}));
    EXPECT_TRUE(WaitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (QStringList{"/data/deep sky.fit", "/data/\u00e9t\u00e9.fits"}));

    EXPECT_EQ(CheckSingleInstance(otherLock, false, 1, 0).state, TInstanceState::Second);
    TInstanceServer another;
    EXPECT_FALSE(another.Listen(otherLock)); // one program serves
}

TEST(SingleInstance, BrokenMessagesAreDroppedWithTheirConnection) {
    TAppHome home;
    TInstanceLock lock;
    TInstanceServer server;
    QStringList received;
    QObject::connect(&server, &TInstanceServer::FileReceived, [&](const QString& n) { received << n; });
    ASSERT_TRUE(server.Listen(lock));
    QLocalSocket socket;
    socket.connectToServer(InstanceSocketPath());
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write(QByteArray("\x08\0\0\0\x41\x0A\0\0a\0\0\0", 12));
    socket.waitForBytesWritten(1000);
    EXPECT_TRUE(WaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_TRUE(received.isEmpty());
}

TEST(SingleInstance, StaleSocketIsRemovedBeforeListening) {
    TAppHome home;
    const QByteArray path = InstanceSocketPath().toLocal8Bit();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd); // the file stays, nobody listens
    TInstanceLock lock;
    TInstanceServer server;
    EXPECT_TRUE(server.Listen(lock));
}

TEST(Program, SecondStartHandsItsFilesToTheFirstProgram) {
    TAppHome home;
    TInstanceLock lock;
    TInstanceServer server;
    QStringList received;
    QObject::connect(&server, &TInstanceServer::FileReceived, [&](const QString& n) { received << n; });
    ASSERT_TRUE(server.Listen(lock));
    QProcess second;
    second.setWorkingDirectory(QString::fromStdString(home.root));
    // One parameter one name, as the shell passes them; a name without a dot is a name too.
    second.start(ProgramPath(), {"m31.fit", "deep sky.fits", "notes", "/abs/x.fts"});
    ASSERT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(WaitFor([&] { return received.size() == 4; }));
    const QString root = QDir(QString::fromStdString(home.root)).absolutePath();
    EXPECT_EQ(received, (QStringList{root + "/m31.fit", root + "/deep sky.fits", root + "/notes", "/abs/x.fts"}));
}

TEST(Program, StartsTakesAHandOverAndSavesItsSettingsWhenAskedToQuit) {
    TAppHome home;
    QProcess first;
    first.setWorkingDirectory(QString::fromStdString(home.root));
    first.start(ProgramPath(), {});
    ASSERT_TRUE(first.waitForStarted(5000));
    const std::string socket = InstanceSocketPath().toStdString();
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(socket); }, 10000));

    QProcess second;
    second.setWorkingDirectory(QString::fromStdString(home.root));
    second.start(ProgramPath(), {"a.fit"});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(std::filesystem::exists(home.DataFolder() + "VelmorixCfgU.ini"));
    EXPECT_TRUE(std::filesystem::exists(home.home + ".config/Tavro/Velmorix.conf"));
    EXPECT_FALSE(std::filesystem::exists(socket)); // the socket goes with the program
}
