// The single instance: the lock, the running program's socket, the hand-over and the real program.
#include "app/uSingleInstance.h"
#include "app/uFileNameText.h"
#include "app/uInstanceMessage.h"
#include "core/LibFolders.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeImageWindow.h"
#include "tests/core/ChildTest.h"
#include "views/controls/RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

// DISPLAY and WAYLAND_DISPLAY as a test sets them, restored afterwards.
class TDisplays {
public:
    TDisplays(const char* x11, const char* wayland) {
        for (int i = 0; i < 2; ++i) {
            const char* old = std::getenv(kNames[i]);
            saved_[i] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        Set(x11, wayland);
    }
    ~TDisplays() {
        for (int i = 0; i < 2; ++i) Put(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    void Set(const char* x11, const char* wayland) {
        Put(kNames[0], x11);
        Put(kNames[1], wayland);
    }

private:
    static void Put(const char* name, const char* value) {
        if (value != nullptr) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    static constexpr const char* kNames[2] = {"DISPLAY", "WAYLAND_DISPLAY"};
    std::optional<std::string> saved_[2];
};

// A program listening at the instance socket that reads everything and acknowledges only the
// first acknowledged messages, as a running program that hangs would.
struct THungProgram {
    QLocalServer server;
    int acknowledged;
    explicit THungProgram(int acknowledgements = 0) : acknowledged(acknowledgements) {
        server.setSocketOptions(QLocalServer::UserAccessOption);
        QObject::connect(&server, &QLocalServer::newConnection, [this] {
            while (QLocalSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    const std::vector<uint8_t> ack = EncodeInstanceAck();
                    for (; acknowledged > 0; --acknowledged)
                        socket->write(reinterpret_cast<const char*>(ack.data()), static_cast<qint64>(ack.size()));
                });
            }
        });
    }
    bool Listen() { return server.listen(InstanceSocketPath()); }
};

// A second start's check and hand-over, on a thread of its own while this one serves (the running
// program acknowledges from the event loop); the names it did not hand over.
QStringList HandOver(const QStringList& names, int waitMs = kInstanceAcknowledgeMs, const TInstanceClock& clock = {}) {
    std::atomic<bool> done = false;
    QStringList left = names;
    TInstanceState state = TInstanceState::First;
    std::thread start([&] {
        TInstanceLock lock;
        TInstanceCheck check = CheckSingleInstance(lock, true, 1, 0);
        state = check.state;
        if (check.connection) left = SendCommandLineToInstance(*check.connection, names, waitMs, clock);
        done = true;
    });
    WaitFor([&] { return done.load(); }, waitMs + 10000);
    start.join();
    EXPECT_EQ(state, TInstanceState::HandOver);
    return left;
}

// Runs the program with these parameters as bytes (no text conversion on the way), from folder,
// while this program goes on serving; its exit code, or -1.
int RunProgramWithBytes(const std::vector<std::string>& parameters, const std::string& folder) {
    const std::string program = ProgramPath().toStdString();
    std::vector<char*> arguments{const_cast<char*>(program.c_str())};
    for (const std::string& p : parameters) arguments.push_back(const_cast<char*>(p.c_str()));
    arguments.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.c_str()) == 0) ::execv(program.c_str(), arguments.data());
        ::_exit(127);
    }
    int status = 0;
    const bool ended = WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(SingleInstance, SocketAndLockLiveInThePrivateRuntimeFolder) {
    TAppHome home;
    const TDisplays noDisplay(nullptr, nullptr);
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

    ASSERT_TRUE(HandOver({"/data/deep sky.fit", "/data/\u00e9t\u00e9.fits"}).isEmpty());
    EXPECT_TRUE(WaitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (QStringList{"/data/deep sky.fit", "/data/\u00e9t\u00e9.fits"}));

    TInstanceLock otherLock;
    EXPECT_EQ(CheckSingleInstance(otherLock, false, 1, 0).state, TInstanceState::Second);
    TInstanceServer another;
    EXPECT_FALSE(another.Listen(otherLock)); // one program serves
}

// However many names a start hands over, the running program takes them all and opens them in
// turn, in batches while its window's queue is full, and the start ends once they are taken.
TEST(SingleInstance, AnyNumberOfNamesReachTheRunningProgramInTurn) {
    TAppHome home;
    TFakeWindowProgram program;
    program.Start();
    program.ShowEnabled();
    QStringList opened;
    int batches = 0;
    // Opening runs the event loop, as it does with real images.
    program.main->SetHandOverOpener([&](const QStringList& names) {
        opened << names;
        ++batches;
        QEventLoop opening;
        QTimer::singleShot(5, &opening, &QEventLoop::quit);
        opening.exec();
    });
    TInstanceLock lock;
    TInstanceServer server;
    TMainForm* main = program.main.get();
    // As the program's session answers for its window.
    server.SetTaker([main](const QString& name) {
        return main->TakeHandOver(name) ? TInstanceTake::Taken : TInstanceTake::NoRoomYet;
    });
    QObject::connect(&server, &TInstanceServer::FileReceived, main, &TMainForm::OpenHandOvers);
    ASSERT_TRUE(server.Listen(lock));
    for (const int count : {300, 1000}) {
        QStringList names;
        for (int i = 0; i < count; ++i) names << QString::fromStdString(home.root) + QString("frames/light-%1.fits").arg(i, 4, 10, QChar('0'));
        opened.clear();
        batches = 0;
        EXPECT_TRUE(HandOver(names).isEmpty()) << count;
        EXPECT_TRUE(WaitFor([&] { return opened.size() == count; })) << opened.size() << " of " << count;
        EXPECT_TRUE(opened == names) << "not in order";
        EXPECT_GT(batches, 1);
    }
    program.Stop();
}

TEST(SingleInstance, OnlyNamesTheProgramTakesAreAcknowledgedTheRestStayWithTheStart) {
    TAppHome home;
    TRunningProgram running;
    // Room for three: the fourth is not taken, and the fifth is left with it to keep the order.
    int room = 3;
    running.server.SetTaker([&](const QString& name) {
        return name != "/d/4.fit" && room-- > 0 ? TInstanceTake::Taken : TInstanceTake::Refused;
    });
    ASSERT_TRUE(running.Listen());
    const QStringList names{"/d/1.fit", "/d/2.fit", "/d/3.fit", "/d/4.fit", "/d/5.fit"};
    EXPECT_EQ(HandOver(names), names.mid(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(running.received, names.mid(0, 3));
}

TEST(SingleInstance, NamesOfAStartThatGaveUpWaitingAreDropped) {
    TAppHome home;
    TRunningProgram running;
    ASSERT_TRUE(running.Listen());
    // As while the program was busy: the second start connects, sends, waits in vain and goes, or
    // stops writing while it reads the last answers, all before the program's loop looks at the
    // connection.
    for (const bool stillReading : {false, true}) {
        const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(peer, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = InstanceSocketPath().toStdString();
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ASSERT_EQ(::connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        const std::vector<uint8_t> message = EncodeInstanceMessage(u"/d/big.fit");
        ASSERT_EQ(::write(peer, message.data(), message.size()), static_cast<ssize_t>(message.size()));
        if (stillReading) {
            ::shutdown(peer, SHUT_WR);
            // No answer: the connection ends without one.
            ssize_t got = -1;
            char answer[16];
            EXPECT_TRUE(WaitFor([&] {
                pollfd ready{peer, POLLIN, 0};
                if (::poll(&ready, 1, 0) == 1) got = ::read(peer, answer, sizeof answer);
                return got >= 0;
            }));
            EXPECT_EQ(got, 0);
        }
        ::close(peer);
    }
    // A later start's connection is looked at after it; the program goes on taking hand-overs.
    EXPECT_TRUE(HandOver({"/d/next.fit"}).isEmpty());
    EXPECT_TRUE(WaitFor([&] { return running.received.contains("/d/next.fit"); }));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(running.received, QStringList{"/d/next.fit"});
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

TEST(Program, ANameThatIsNotUtf8IsHandedOverWithItsBytes) {
    TAppHome home;
    TRunningProgram running;
    ASSERT_TRUE(running.Listen());
    const std::string name = "\xe9t\xe9 \xff.fits";
    EXPECT_EQ(RunProgramWithBytes({name}, home.root), 0);
    ASSERT_TRUE(WaitFor([&] { return running.received.size() == 1; }));
    const std::string folder = QDir(QString::fromStdString(home.root)).absolutePath().toStdString();
    EXPECT_EQ(FileNameBytes(running.received[0]), folder + "/" + name);
}

TEST(Program, ASecondStartWhoseHandOverIsNotAcknowledgedRunsOnItsOwn) {
    TAppHome home;
    THungProgram hung;
    ASSERT_TRUE(hung.Listen());
    QProcess second;
    second.setWorkingDirectory(QString::fromStdString(home.root));
    second.start(ProgramPath(), {"m31.fit"});
    ASSERT_TRUE(second.waitForStarted(5000));
    QByteArray errors;
    EXPECT_TRUE(WaitFor([&] {
        errors += second.readAllStandardError();
        return errors.contains("did not take the files");
    }, kInstanceAcknowledgeMs + 8000)) << errors.toStdString();
    // Not an end that looks like success: it runs as a program of its own.
    EXPECT_EQ(second.state(), QProcess::Running);
    second.terminate();
    EXPECT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }, 10000));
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
    // Another user who made the folder of the old, predictable name first takes nothing.
    const std::string predictable = home.root + "velmorix-" + std::to_string(getuid());
    ::mkdir(predictable.c_str(), 0777);
    const bool otherOwner = ::chown(predictable.c_str(), 4242, 4242) == 0;
    const std::string folder = InstanceFolder().toStdString();
    ASSERT_TRUE(folder.starts_with(predictable + "-")) << folder;
    ASSERT_EQ(folder.size(), predictable.size() + 8);
    EXPECT_EQ(folder.back(), '/');
    {
        // Every program of the user finds it again.
        EXPECT_EQ(InstanceFolder().toStdString(), folder);
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        TRunningProgram running;
        ASSERT_TRUE(running.Listen());
        const QStringList& received = running.received;
        EXPECT_TRUE(std::filesystem::exists(folder + "VelmorixInstance" + std::to_string(getuid())));
        ASSERT_TRUE(HandOver({"/data/m42.fits"}).isEmpty());
        EXPECT_TRUE(WaitFor([&] { return received.size() == 1; }));
        EXPECT_EQ(received, QStringList{"/data/m42.fits"});
    }
    // Opened to others: no longer trusted, and a new one takes its place.
    ::chmod(folder.c_str(), 0755);
    const std::string next = InstanceFolder().toStdString();
    EXPECT_NE(next, folder);
    EXPECT_TRUE(next.starts_with(predictable + "-")) << next;
    EXPECT_EQ(InstanceFolder().toStdString(), next);
    if (otherOwner) {
        struct stat st {};
        ASSERT_EQ(::lstat(predictable.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4242u);
    }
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
    EXPECT_TRUE(WaitFor([&] { return silent.state() == QLocalSocket::UnconnectedState; }, kInstanceConnectionMs + 5000));
}

TEST(SingleInstance, PeersThatTrickleLoseEverySlotAtTheirDeadlineAndAHandOverGetsThrough) {
    TAppHome home;
    TRunningProgram running;
    ASSERT_TRUE(running.Listen());
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    for (int i = 0; i < kMaxInstanceConnections; ++i) {
        peers.push_back(std::make_unique<QLocalSocket>());
        peers.back()->connectToServer(InstanceSocketPath());
        ASSERT_TRUE(peers.back()->waitForConnected(1000));
    }
    // A byte of a message every 400 ms never completes it, and never buys more time.
    const std::vector<uint8_t> message = EncodeInstanceMessage(std::u16string(100, u'x'));
    QTimer trickle;
    size_t sent = 0;
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        for (auto& peer : peers)
            if (peer->state() == QLocalSocket::ConnectedState) peer->write(reinterpret_cast<const char*>(&message[sent]), 1);
        ++sent;
    });
    trickle.start(400);
    const auto dropped = [&] {
        return std::all_of(peers.begin(), peers.end(), [](const auto& p) { return p->state() == QLocalSocket::UnconnectedState; });
    };
    EXPECT_FALSE(WaitFor(dropped, kInstanceConnectionMs - 1000));
    EXPECT_TRUE(WaitFor(dropped, 10000));
    trickle.stop();
    EXPECT_TRUE(running.received.isEmpty());

    EXPECT_TRUE(HandOver({"/data/m42.fits"}).isEmpty());
    EXPECT_TRUE(WaitFor([&] { return running.received == QStringList{"/data/m42.fits"}; }));
}

TEST(SingleInstance, NamesTheRunningProgramDoesNotAcknowledgeStayWithTheStart) {
    TAppHome home;
    const QStringList names{"/data/a.fits", "/data/b.fits", "/data/c.fits"};
    for (const int acknowledgements : {0, 1}) {
        THungProgram hung(acknowledgements);
        ASSERT_TRUE(hung.Listen());
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(HandOver(names, 500), names.mid(acknowledgements));
        // Its own waits (half a second for the answers, a second for the goodbye), with room for
        // a loaded machine; a hand-over that waited for the answers would never end.
        EXPECT_LT(timer.elapsed(), 15000);
    }
}

TEST(SingleInstance, DISABLED_ChildAModalLoopInTheReceiverOutlivesTheConnection) {
    TAppHome home;
    TRunningProgram running;
    ASSERT_TRUE(running.Listen());
    QLocalSocket peer;
    const auto send = [&](const QString& name) {
        const std::vector<uint8_t> bytes = EncodeInstanceMessage(name.toStdU16String());
        peer.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        peer.flush();
    };
    // As an error box would: the first name runs a loop of its own. The socket is not inside its
    // handler meanwhile, so a name sent while the box is open arrives while it is open.
    QStringList seenInBox;
    int inLoop = 0;
    QObject::connect(&running.server, &TInstanceServer::FileReceived, [&](const QString&) {
        if (inLoop++ > 0) return;
        QEventLoop box;
        QTimer::singleShot(300, &box, [&] { send("/d/c.fits"); });
        QTimer::singleShot(1500, &box, &QEventLoop::quit);
        box.exec();
        seenInBox = running.received;
        peer.disconnectFromServer(); // the second start goes while the box is still up
    });
    peer.connectToServer(InstanceSocketPath());
    ASSERT_TRUE(peer.waitForConnected(1000));
    send("/d/a.fits");
    send("/d/b.fits");
    ASSERT_TRUE(WaitFor([&] { return running.received.size() == 3; }, 5000));
    EXPECT_EQ(seenInBox, (QStringList{"/d/a.fits", "/d/b.fits", "/d/c.fits"}));
    // The running program goes on taking hand-overs.
    EXPECT_TRUE(HandOver({"/d/d.fits"}).isEmpty());
    EXPECT_TRUE(WaitFor([&] { return running.received.size() == 4; }));
    EXPECT_EQ(running.received.value(3), "/d/d.fits");
}

TEST(SingleInstance, AModalLoopInTheReceiverOutlivesTheConnection) {
    EXPECT_EQ(RunChildTest("SingleInstance.DISABLED_ChildAModalLoopInTheReceiverOutlivesTheConnection", 0), 0);
}

TEST(SingleInstance, EachDisplayHasItsOwnInstance) {
    TAppHome home;
    struct Case {
        const char* x11;
        const char* wayland;
        std::string key;
    };
    for (const Case& c : {Case{":1", nullptr, "%3A1"}, Case{":1.0", nullptr, "%3A1"}, Case{"localhost:10.2", nullptr, "localhost%3A10"},
                          Case{":1", "wayland-0", "wayland-0"}, Case{nullptr, "", ""}, Case{"", nullptr, ""},
                          Case{nullptr, "/run/user/1000/some-compositor-socket-name", ""}}) {
        const TDisplays displays(c.x11, c.wayland);
        const std::string key = InstanceDisplayKey().toStdString();
        if (c.wayland != nullptr && std::string(c.wayland).size() > 32) {
            EXPECT_TRUE(!key.empty() && key.size() <= 16 && key.find('/') == std::string::npos) << key;
            continue;
        }
        EXPECT_EQ(key, c.key) << (c.x11 ? c.x11 : "-") << " " << (c.wayland ? c.wayland : "-");
        const std::string base = home.runtime + "VelmorixInstance" + std::to_string(getuid());
        EXPECT_EQ(InstanceSocketPath().toStdString(), c.key.empty() ? base : base + "-" + c.key);
    }
    TDisplays displays(":1", nullptr);
    TRunningProgram onFirst;
    ASSERT_TRUE(onFirst.Listen());
    TInstanceLock otherLock;
    displays.Set(":2", nullptr);
    TInstanceCheck elsewhere = CheckSingleInstance(otherLock, true, 1, 0);
    EXPECT_EQ(elsewhere.state, TInstanceState::First);
    otherLock.Release();
    displays.Set(":1.0", nullptr);
    EXPECT_EQ(CheckSingleInstance(otherLock, true, 1, 0).state, TInstanceState::HandOver);
}

TEST(FileNameText, NamesThatAreNotUtf8OpenFromTheDialogAndFromADrop) {
    TAppHome home;
    const std::string folder = home.root + "\xE9t\xE9";
    const std::string path = folder + "/M\xF6" + "3.fit";
    std::filesystem::create_directories(folder);
    std::ofstream(path) << "x";
    // As the dialog hands it over: Qt's own text of the bytes, not the bytes.
    EXPECT_EQ(ChosenFileBytes(QFile::decodeName(QByteArray::fromStdString(path))), path);
    EXPECT_EQ(ChosenFileBytes(QString::fromStdString(home.root + "plain.fit")), home.root + "plain.fit");
    const QUrl dropped = QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
    ASSERT_TRUE(dropped.isLocalFile());
    EXPECT_EQ(FileNameBytes(DroppedFileName(dropped)), path);
}

TEST(FileNameText, BytesThatAreNotUtf8ComeBackAsTheyWere) {
    struct Case {
        std::string bytes;
        QString text; // empty: only the round trip is checked
    };
    for (const Case& c : {Case{"/data/m31.fits", "/data/m31.fits"}, Case{"/d/\xc3\xa9t\xc3\xa9.fits", "/d/\u00e9t\u00e9.fits"},
                          Case{"/d/\xf0\x9f\x8c\x8c", QString::fromUtf8("/d/\xf0\x9f\x8c\x8c")},
                          Case{"/d/\xe9t\xe9.fits", ""}, Case{"\xff\xfe", ""}, Case{"\xc0\xaf", ""},
                          Case{"\xed\xa0\x80", ""}, Case{"\xf4\x90\x80\x80", ""}, Case{"a\xc3", ""},
                          Case{"\xe2\x82", ""}}) {
        const QString text = FileNameText(c.bytes);
        EXPECT_EQ(FileNameBytes(text), c.bytes) << c.bytes;
        if (!c.text.isEmpty()) EXPECT_EQ(text, c.text) << c.bytes;
        else EXPECT_FALSE(text.contains(QChar(0xFFFD))) << c.bytes;
    }
    // A lone surrogate that stands for no byte is not a byte.
    EXPECT_EQ(FileNameBytes(QString(QChar(0xDC41))), "\xef\xbf\xbd");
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

// Without a runtime folder of the system, first starts at the very same moment each look for the
// private temporary folder: they find one, not one each.
TEST(SingleInstance, StartsAtTheSameMomentFindOneTemporaryFolder) {
    TAppHome home;
    ::unsetenv("XDG_RUNTIME_DIR");
    const char* oldTemporary = std::getenv("TMPDIR");
    const std::optional<std::string> savedTemporary = oldTemporary ? std::optional<std::string>(oldTemporary) : std::nullopt;
    ::setenv("TMPDIR", home.root.c_str(), 1);
    const std::string pointer = GetConfigFolder(kProductFolderName) + "runtime-folder";
    constexpr int kStarts = 4, kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        std::filesystem::remove(pointer);
        int go[2], answers[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(answers), 0);
        std::vector<pid_t> starts;
        for (int i = 0; i < kStarts; ++i) {
            const pid_t start = ::fork();
            ASSERT_GE(start, 0);
            if (start == 0) {
                char ready = 0;
                if (::read(go[0], &ready, 1) != 1) ::_exit(2);
                const std::string folder = InstanceFolder().toStdString() + "\n";
                ::_exit(::write(answers[1], folder.data(), folder.size()) == static_cast<ssize_t>(folder.size()) ? 0 : 3);
            }
            starts.push_back(start);
        }
        ::close(answers[1]);
        ASSERT_EQ(::write(go[1], std::string(kStarts, 'x').data(), kStarts), kStarts);
        ::close(go[1]);
        ::close(go[0]);
        for (const pid_t start : starts) {
            int status = 0;
            ASSERT_EQ(::waitpid(start, &status, 0), start);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        std::string all;
        char buffer[4096];
        for (ssize_t n; (n = ::read(answers[0], buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<size_t>(n));
        ::close(answers[0]);
        std::set<std::string> folders;
        for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
            folders.insert(all.substr(at, end - at));
        EXPECT_EQ(folders.size(), 1u) << "round " << round << ": " << all;
        EXPECT_FALSE(folders.count(""));
        for (const std::string& folder : folders)
            if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    if (savedTemporary) ::setenv("TMPDIR", savedTemporary->c_str(), 1);
    else ::unsetenv("TMPDIR");
}

// The program answers in the very last instant, after the start's wait is over (on the clock
// this test drives) and once it has seen the start stop writing: the answers still count, and the
// start does not open those names too.
TEST(SingleInstance, AnswersSentInTheLastInstantStillCount) {
    TAppHome home;
    const std::string path = InstanceSocketPath().toStdString();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    constexpr int kWaitMs = 300;
    const QStringList names{"/data/a.fits", "/data/b.fits"};
    size_t sent = 0;
    for (const QString& name : names) sent += EncodeInstanceMessage(name.toStdU16String()).size();
    std::atomic<int64_t> now = 0;
    std::thread late([&] {
        pollfd ready{listener, POLLIN, 0};
        const int peer = ::poll(&ready, 1, 10000) == 1 ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        pollfd in{peer, POLLIN, 0};
        char bytes[4096];
        const auto read = [&] { return ::poll(&in, 1, 10000) == 1 ? ::read(peer, bytes, sizeof bytes) : -1; };
        size_t got = 0;
        for (ssize_t n = 1; peer >= 0 && got < sent && n > 0;) got += static_cast<size_t>(std::max<ssize_t>(n = read(), 0));
        now = kWaitMs + 1; // the wait is over before an answer goes
        if (got == sent && read() == 0) { // the start has stopped writing
            const std::vector<uint8_t> ack = EncodeInstanceAck();
            for (int i = 0; i < names.size(); ++i) (void)!::send(peer, ack.data(), ack.size(), MSG_NOSIGNAL);
            while (read() > 0) {
            }
        }
        now = int64_t{1} << 40; // whatever happened, the start's waits end
        if (peer >= 0) ::close(peer);
    });
    EXPECT_EQ(HandOver(names, kWaitMs, [&] { return now.load(); }), QStringList{});
    late.join();
    ::close(listener);
    ::unlink(path.c_str());
}
