// The single instance: the lock, the running program's socket, the hand-over and the real program.
#include "app/uSingleInstance.h"
#include "app/uInstanceMessage.h"
#include "tests/app/AppTestSupport.h"
#include "views/controls/RuntimeFolder.h"

#include <QDir>
#include <QLocalSocket>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace {

QString ProgramPath() {
    // The program is built next to the tests: build/bin/velmorix beside build/tests/.
    return QString::fromStdString(
        (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "velmorix").string());
}

// The running program's end of the hand-over, keeping the names it receives.
struct TRunningProgram {
    TInstanceLock lock;
    TInstanceServer server;
    QStringList received;
    TRunningProgram() {
        QObject::connect(&server, &TInstanceServer::FileReceived, [this](const QString& n) { received << n; });
    }
    bool Listen() { return server.Listen(lock); }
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
    TRunningProgram running;
    ASSERT_TRUE(running.Listen());
    const QStringList& received = running.received;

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
    TRunningProgram running;
    ASSERT_TRUE(running.Listen());
    const QStringList& received = running.received;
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
    TRunningProgram running;
    ASSERT_TRUE(running.Listen());
    const QStringList& received = running.received;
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

TEST(SingleInstance, WithoutARuntimeFolderTheHandOverGoesThroughThePrivateTemporaryFolder) {
    TAppHome home;
    ::unsetenv("XDG_RUNTIME_DIR");
    const char* oldTemporary = std::getenv("TMPDIR");
    const std::optional<std::string> savedTemporary = oldTemporary ? std::optional<std::string>(oldTemporary) : std::nullopt;
    ::setenv("TMPDIR", home.root.c_str(), 1);
    const std::string folder = home.root + "velmorix-" + std::to_string(getuid()) + "/";
    {
        EXPECT_EQ(InstanceFolder().toStdString(), folder);
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        TRunningProgram running;
        ASSERT_TRUE(running.Listen());
        const QStringList& received = running.received;
        EXPECT_TRUE(std::filesystem::exists(folder + "VelmorixInstance" + std::to_string(getuid())));
        TInstanceLock otherLock;
        TInstanceCheck check = CheckSingleInstance(otherLock, true, 1, 0);
        ASSERT_EQ(check.state, TInstanceState::HandOver);
        ASSERT_TRUE(SendCommandLineToInstance(*check.connection, {"/data/m42.fits"}));
        EXPECT_TRUE(WaitFor([&] { return received.size() == 1; }));
        EXPECT_EQ(received, QStringList{"/data/m42.fits"});
    }
    ::chmod(folder.c_str(), 0755); // opened to others: no longer trusted
    EXPECT_TRUE(InstanceFolder().isEmpty());
    if (savedTemporary) ::setenv("TMPDIR", savedTemporary->c_str(), 1);
    else ::unsetenv("TMPDIR");
}

TEST(SingleInstance, PeersAreBoundedInNumberAndInBytes) {
    TAppHome home;
    TRunningProgram running;
    ASSERT_TRUE(running.Listen());
    const QStringList& received = running.received;
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    for (int i = 0; i <= kMaxInstanceConnections; ++i) {
        peers.push_back(std::make_unique<QLocalSocket>());
        peers.back()->connectToServer(InstanceSocketPath());
        ASSERT_TRUE(peers.back()->waitForConnected(1000));
    }
    // The one beyond the bound is dropped, the others stay until they go.
    EXPECT_TRUE(WaitFor([&] { return peers.back()->state() == QLocalSocket::UnconnectedState; }));
    for (int i = 0; i < kMaxInstanceConnections; ++i) EXPECT_EQ(peers[i]->state(), QLocalSocket::ConnectedState);
    peers.clear();

    // A peer that sends more than its bytes is cut off before it has said everything.
    const std::vector<uint8_t> message = EncodeInstanceMessage(std::u16string(1000, u'a'));
    QLocalSocket talker;
    // Connected once the server has seen the others go.
    ASSERT_TRUE(WaitFor([&] {
        if (talker.state() == QLocalSocket::UnconnectedState) {
            talker.connectToServer(InstanceSocketPath());
            if (talker.waitForConnected(1000))
                talker.write(reinterpret_cast<const char*>(message.data()), static_cast<qint64>(message.size()));
        }
        return received.size() == 1;
    }));
    const int count = static_cast<int>(kMaxInstanceConnectionBytes / static_cast<qint64>(message.size())) + 100;
    for (int i = 1; i < count && talker.state() == QLocalSocket::ConnectedState; ++i) {
        talker.write(reinterpret_cast<const char*>(message.data()), static_cast<qint64>(message.size()));
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(WaitFor([&] { return talker.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_GT(received.size(), 100);
    EXPECT_LT(received.size(), count);
}

TEST(SingleInstance, APeerThatSaysNothingIsDroppedAfterItsIdleTime) {
    TAppHome home;
    TRunningProgram running;
    ASSERT_TRUE(running.Listen());
    QLocalSocket silent;
    silent.connectToServer(InstanceSocketPath());
    ASSERT_TRUE(silent.waitForConnected(1000));
    EXPECT_TRUE(WaitFor([&] { return silent.state() == QLocalSocket::UnconnectedState; }, kInstanceIdleMs + 5000));
}

TEST(InstanceMessages, ManyEmptyMessagesAreReadInOnePass) {
    std::vector<uint8_t> stream;
    for (int i = 0; i < 400000; ++i) {
        const std::vector<uint8_t> empty = EncodeInstanceMessage(u"");
        stream.insert(stream.end(), empty.begin(), empty.end());
    }
    const std::vector<uint8_t> name = EncodeInstanceMessage(u"/data/last.fits");
    stream.insert(stream.end(), name.begin(), name.end());
    TInstanceMessageReader reader;
    EXPECT_TRUE(reader.Feed(stream.data(), stream.size()));
    EXPECT_EQ(reader.TakeTexts(), std::vector<std::u16string>{u"/data/last.fits"});
}
