// Registered messages: receivers in this program are called directly, those of another program
// of this user through their sockets, and nothing else is spoken to.
#include "views/platform/RegisteredMessages.h"
#include "tests/core/ChildTest.h"
#include "tests/views/controls/TestApplication.h"
#include "views/controls/RuntimeFolder.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

// What a receiver got, answering with w * 10 + l.
struct TRecordingReceiver {
    std::vector<std::string> got;
    TMessageReceiver receiver{[this](uint32_t message, intptr_t w, intptr_t l) {
        got.push_back(std::to_string(message) + " " + std::to_string(w) + " " + std::to_string(l));
        return w * 10 + l;
    }};
};

std::string FolderOf(const std::string& name) { return InstanceFolder().toStdString() + "messages/" + name + "/"; }

// A socket bound to the path, or connected to it; -1 when that fails.
int UnixSocket(const std::string& path, bool connectTo) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const auto* a = reinterpret_cast<const sockaddr*>(&address);
    if ((connectTo ? ::connect(fd, a, sizeof address) : ::bind(fd, a, sizeof address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct RegisteredMessages : TWithApplication, ::testing::Test {};

TEST_F(RegisteredMessages, NumbersAreTheSameForTheSameNameInAnyCase) {
    const uint32_t generic = RegisterWindowMessage("QZ_GENERIC");
    EXPECT_GE(generic, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("qz_generic"), generic);
    EXPECT_NE(RegisterWindowMessage("QZ_DSS"), generic);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST_F(RegisteredMessages, ReceiversOfThisProgramAreCalledDirectly) {
    TRecordingReceiver first, second, other;
    ASSERT_TRUE(first.receiver.Listen("QZ_LOCAL"));
    ASSERT_TRUE(second.receiver.Listen("qz_local"));
    ASSERT_TRUE(other.receiver.Listen("QZ_ELSEWHERE"));
    const std::string expected = std::to_string(RegisterWindowMessage("QZ_LOCAL")) + " 2 5";
    EXPECT_EQ(BroadcastSend("QZ_LOCAL", 2, 5), (std::vector<intptr_t>{25, 25}));
    EXPECT_EQ(first.got, std::vector<std::string>{expected});
    EXPECT_EQ(second.got, std::vector<std::string>{expected});
    EXPECT_EQ(BroadcastNotify("QZ_LOCAL", 1, 0), 2);
    EXPECT_EQ(first.got.size(), 2u); // at once, no event loop needed
    EXPECT_TRUE(other.got.empty());
    intptr_t answer = 0;
    EXPECT_TRUE(SendToEndpoint(first.receiver.Endpoint(), "QZ_LOCAL", 3, 4, answer));
    EXPECT_EQ(answer, 34);
    EXPECT_FALSE(SendToEndpoint(other.receiver.Endpoint(), "QZ_LOCAL", 3, 4, answer));
    EXPECT_TRUE(PostToEndpoint(second.receiver.Endpoint(), "QZ_LOCAL", 9, 9));
    EXPECT_EQ(second.got.size(), 2u); // posted: later, on the event loop
    EXPECT_TRUE(WaitFor([&] { return second.got.size() == 3; }));
}

TEST_F(RegisteredMessages, EachReceiverListensOwnerOnlyAndLeavesNoSocket) {
    std::string socket;
    {
        TRecordingReceiver r;
        ASSERT_TRUE(r.receiver.Listen("QZ_TELESCOPE"));
        socket = FolderOf("QZ_TELESCOPE") + std::to_string(r.receiver.Endpoint());
        ASSERT_TRUE(std::filesystem::exists(socket));
        const auto permissions = std::filesystem::status(socket).permissions();
        EXPECT_EQ(permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none);
        EXPECT_TRUE(IsPrivateFolder(QByteArray::fromStdString(FolderOf("QZ_TELESCOPE"))));
    }
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_TRUE(BroadcastSend("QZ_TELESCOPE", 256, 1).empty());
}

TEST_F(RegisteredMessages, AStaleSocketIsRemoved) {
    TRecordingReceiver r;
    ASSERT_TRUE(r.receiver.Listen("QZ_STALE")); // makes the folder
    const std::string stale = FolderOf("QZ_STALE") + "77";
    const int fd = UnixSocket(stale, false); // a program that ended without removing it
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(stale));
    EXPECT_EQ(BroadcastNotify("QZ_STALE", 0, 0), 1);
    EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST_F(RegisteredMessages, FramesOfTheWrongLengthAreDropped) {
    TRecordingReceiver r;
    ASSERT_TRUE(r.receiver.Listen("QZ_FRAMES"));
    const std::string path = FolderOf("QZ_FRAMES") + std::to_string(r.receiver.Endpoint());
    const unsigned char bad[21] = {99, 0, 0, 0, 2};
    const unsigned char good[21] = {17, 0, 0, 0, 2, 7, 0, 0, 0, 0, 0, 0, 0, 1};
    const unsigned char wrongKind[21] = {17, 0, 0, 0, 9};
    for (const unsigned char* frame : {bad, wrongKind, good}) {
        const int fd = UnixSocket(path, true);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, frame, 21), 21);
        // The receiver answers a good sent frame and closes every connection.
        unsigned char answer[8] = {};
        ssize_t got = -1;
        EXPECT_TRUE(WaitFor([&] {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) != 1) return false;
            got = ::read(fd, answer, sizeof answer);
            return true;
        }));
        ::close(fd);
        if (frame == good) {
            EXPECT_EQ(got, 8);
            EXPECT_EQ(answer[0], 71); // 7 * 10 + 1
        } else {
            EXPECT_LE(got, 0);
        }
    }
    EXPECT_EQ(r.got, std::vector<std::string>{std::to_string(RegisterWindowMessage("QZ_FRAMES")) + " 7 1"});
}

TEST_F(RegisteredMessages, DISABLED_ChildAReceiverThatRunsALoopOutlivesItsSender) {
    // As a box of the receiver would: a loop of its own, while the sender has long gone.
    std::vector<intptr_t> got;
    TMessageReceiver receiver([&](uint32_t, intptr_t w, intptr_t) {
        got.push_back(w);
        QEventLoop box;
        QTimer::singleShot(300, &box, &QEventLoop::quit);
        box.exec();
        return 0;
    });
    ASSERT_TRUE(receiver.Listen("QZ_LOOPING"));
    const std::string path = FolderOf("QZ_LOOPING") + std::to_string(receiver.Endpoint());
    for (unsigned char w : {1, 2}) {
        for (const unsigned char kind : {1, 2}) { // posted, and sent by a sender that does not wait
            const unsigned char frame[21] = {17, 0, 0, 0, kind, w};
            const int fd = UnixSocket(path, true);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, frame, 21), 21);
            ::close(fd);
        }
        EXPECT_TRUE(WaitFor([&] { return got.size() == 2u * w; }));
        QEventLoop settle;
        QTimer::singleShot(400, &settle, &QEventLoop::quit);
        settle.exec();
    }
    EXPECT_EQ(got, (std::vector<intptr_t>{1, 1, 2, 2}));
}

TEST_F(RegisteredMessages, AReceiverThatRunsALoopOutlivesItsSender) {
    EXPECT_EQ(RunChildTest("RegisteredMessages.DISABLED_ChildAReceiverThatRunsALoopOutlivesItsSender", 0), 0);
}

TEST_F(RegisteredMessages, ABroadcastReachesAReceiverInAnotherProgram) {
    QProcess peer;
    peer.start(QString(VELMORIX_MESSAGE_PEER), {"QZ_TELESCOPE", "3"});
    ASSERT_TRUE(peer.waitForStarted(5000));
    ASSERT_TRUE(WaitFor([&] { return peer.canReadLine() || peer.state() == QProcess::NotRunning; }, 10000));
    const QByteArray line = peer.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("endpoint ")) << line.toStdString();
    const TMessageEndpoint peerEndpoint = line.mid(9).toLongLong();

    TRecordingReceiver here;
    ASSERT_TRUE(here.receiver.Listen("QZ_TELESCOPE"));
    // Sent: both answer, the peer over its socket.
    std::vector<intptr_t> answers = BroadcastSend("QZ_TELESCOPE", 2, 3);
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<intptr_t>{5, 23}));
    // A client telling the link window that it is there: the peer posts back to our endpoint.
    EXPECT_EQ(BroadcastNotify("QZ_TELESCOPE", 256, here.receiver.Endpoint()), 2);
    const std::string message = std::to_string(RegisterWindowMessage("QZ_TELESCOPE"));
    EXPECT_TRUE(WaitFor([&] { return here.got.size() == 3; }));
    EXPECT_EQ(here.got.back(), message + " 1024 " + std::to_string(peerEndpoint));
    intptr_t answer = 0;
    EXPECT_TRUE(SendToEndpoint(peerEndpoint, "QZ_TELESCOPE", 40, 2, answer));
    EXPECT_EQ(answer, 42);
    ASSERT_TRUE(peer.waitForFinished(10000));
    EXPECT_EQ(peer.exitCode(), 0);
    EXPECT_EQ(peer.readAll().toStdString(), "got 2 3\ngot 256 " + std::to_string(here.receiver.Endpoint()) + "\ngot 40 2\n");
    // Gone: its socket went with it, and nothing waits for it.
    EXPECT_FALSE(SendToEndpoint(peerEndpoint, "QZ_TELESCOPE", 1, 1, answer));
}

TEST_F(RegisteredMessages, AReceiverOfAnotherUserIsNotReached) {
    if (::getuid() != 0) GTEST_SKIP() << "a child running as another user needs root";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    TRecordingReceiver here;
    ASSERT_TRUE(here.receiver.Listen("QZ_GENERIC"));
    const std::string path = FolderOf("QZ_GENERIC") + std::to_string((int64_t{4242} << 20) | 1);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Bound among our sockets while still root, listening as nobody: its peer is nobody.
        const int fd = UnixSocket(path, false);
        if (fd < 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::listen(fd, 4) != 0) ::_exit(3);
        char c = 'r';
        if (::write(ready[1], &c, 1) != 1) ::_exit(4);
        pollfd p{fd, POLLIN, 0};
        char received = 'n';
        if (::poll(&p, 1, 5000) == 1) {
            const int connection = ::accept(fd, nullptr, nullptr);
            char byte;
            pollfd q{connection, POLLIN, 0};
            if (connection >= 0 && ::poll(&q, 1, 2000) == 1 && ::read(connection, &byte, 1) == 1) received = 'g';
        }
        if (::write(ready[1], &received, 1) != 1) ::_exit(4);
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'r');
    EXPECT_EQ(BroadcastNotify("QZ_GENERIC", 1, 3), 1); // ours only
    EXPECT_TRUE(BroadcastSend("QZ_GENERIC", 1, 3).size() == 1);
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'n'); // it was connected to, and told nothing
    ::close(ready[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::unlink(path.c_str());
}

} // namespace
