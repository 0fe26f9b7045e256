/*
 * Carries small messages, a name with two integers, between receivers of this process and of the
 * same user's other processes over Unix sockets. Listen opens a socket whose path holds the
 * message's folder name and the receiver's endpoint id, then enters the receiver in a table shared
 * by the process. The sending functions look in that table first and call or queue receivers found
 * there; the rest are reached by connecting to their sockets and writing one frame. On the other
 * side Accept reads the frame and queues Deliver, which runs the handler; a sent message gets the
 * result back on the same connection.
 */
#include "views/platform/RegisteredMessages.h"

#include "core/LibNumText.h"
#include "core/LibStrings.h"
#include "views/controls/RuntimeFolder.h"
#include "views/controls/SocketPath.h"
#include "views/platform/MessageFrames.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace {

// Message names become folder names: letters in upper case, other characters as %XX.
std::string FolderName(const std::string& name) {
    // The percent sign is escaped too, so two names share a folder only when they differ in case
    // alone. "My.Msg" becomes "MY%2EMSG", and a slash becomes %2F, so a name cannot lead out of
    // its parent folder. The loop needs unsigned characters: a negative one would be an invalid
    // argument to isalnum and a wrong index into hex.
    static const char hex[] = "0123456789ABCDEF";
    std::string folder;
    for (unsigned char c : UpperCaseAscii(name)) {
        if (std::isalnum(c) || c == '_' || c == '-') {
            folder += static_cast<char>(c);
        } else {
            folder += '%';
            folder += hex[c >> 4];
            folder += hex[c & 15];
        }
    }
    return folder;
}

// The message's folder, made when asked; empty when the runtime folder or it cannot be trusted.
std::string MessageFolder(const std::string& name, bool make) {
    const QString runtime = InstanceFolder();
    if (runtime.isEmpty() || name.empty()) return {};
    const std::string messages = runtime.toStdString() + "messages", folder = messages + "/" + FolderName(name);
    // The parent comes first because mkdir makes one level only. Its result is not looked at: the
    // folder usually exists already, and the check that follows decides in either case.
    for (const std::string& path : {messages, folder}) {
        if (make) ::mkdir(path.c_str(), 0700);
        if (!IsPrivateFolder(QByteArray::fromStdString(path))) return {};
    }
    return folder + "/";
}

// One table for the process; the lock guards both maps. The receivers are not owned here: Listen
// enters them and their destructor takes them out.
struct TLocalReceivers {
    std::mutex lock;
    // Keyed by the name in upper case. Entries are never removed, since the next number comes from
    // the size.
    std::map<std::string, uint32_t> numbers;
    std::map<std::pair<TMessageEndpoint, std::string>, TMessageReceiver*> byEndpoint; // by folder name
};

TLocalReceivers& Local() {
    static TLocalReceivers local;
    return local;
}

// The lock is released before the caller uses the receiver. Deliver takes the same lock through
// RegisterWindowMessage, so calling it with the lock held would deadlock.
TMessageReceiver* LocalReceiver(TMessageEndpoint endpoint, const std::string& folderName) {
    TLocalReceivers& local = Local();
    const std::lock_guard guard(local.lock);
    const auto it = local.byEndpoint.find({endpoint, folderName});
    return it != local.byEndpoint.end() ? it->second : nullptr;
}

std::vector<TMessageReceiver*> LocalReceivers(const std::string& folderName) {
    TLocalReceivers& local = Local();
    const std::lock_guard guard(local.lock);
    std::vector<TMessageReceiver*> receivers;
    // The keys are sorted by endpoint first, so finding a name means going through the whole map.
    for (const auto& [key, receiver] : local.byEndpoint)
        if (key.second == folderName) receivers.push_back(receiver);
    return receivers;
}

// True only when the wanted event itself is reported; a timeout, or a hang-up or error alone,
// gives false. A signal that interrupts the wait does not count as failure.
bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r == 1 && (p.revents & events) != 0;
}

// Connected to a receiver of this user at path, or -1; a socket nobody listens on is removed.
int ConnectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero must fit as well, as the copy below includes it: with the 108 bytes
    // Linux has here, 107 characters is the longest path.
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Non-blocking, so that waiting happens only in WaitFor, which has a time limit.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Other errors leave the file alone: a full queue of connections, for example, belongs to
        // a receiver that is still running.
        if (errno == ECONNREFUSED) ::unlink(path.c_str()); // its program has ended
        ::close(fd);
        return -1;
    }
    if (SocketPeerUserId(fd) != static_cast<long>(::getuid())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Delivers one frame to a receiver of another program; with an answer wanted, waits for it.
bool Transmit(const std::string& path, uint8_t kind, intptr_t wParam, intptr_t lParam, intptr_t* answer, int timeoutMs) {
    const int fd = ConnectTo(path);
    if (fd < 0) return false;
    const auto frame = EncodeMessageFrame({kind, static_cast<int64_t>(wParam), static_cast<int64_t>(lParam)});
    // The frame must go out in one piece; a partial send counts as failure. MSG_NOSIGNAL turns a
    // connection closed by the receiver into an error instead of a signal that would end this
    // program.
    bool ok = WaitFor(fd, POLLOUT, timeoutMs) &&
              ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    // Without an answer wanted, success means only that the socket took the frame, not that a
    // handler has run.
    if (ok && answer != nullptr) {
        std::array<uint8_t, kMessageAnswerBytes> reply{};
        size_t got = 0;
        // The answer may arrive in pieces. A closed connection gives 0 bytes and ends the loop as
        // a failure, leaving the caller's answer unchanged.
        while (ok && got < reply.size()) {
            const ssize_t n = WaitFor(fd, POLLIN, timeoutMs) ? ::recv(fd, reply.data() + got, reply.size() - got, 0) : -1;
            ok = n > 0;
            if (ok) got += static_cast<size_t>(n);
        }
        if (ok) *answer = static_cast<intptr_t>(DecodeMessageAnswer(reply));
    }
    ::close(fd);
    return ok;
}

// The sockets of other programs' receivers of the message.
std::vector<std::string> RemoteSockets(const std::string& name) {
    // The paths are collected before anything is sent, because connecting to a dead socket removes
    // its file from this folder.
    std::vector<std::string> paths;
    const std::string folder = MessageFolder(name, false);
    if (folder.empty()) return paths;
    const std::string folderName = FolderName(name);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string file = entry.path().filename().string();
        int64_t endpoint = 0;
        // Socket files are named by the endpoint id in decimal. This program's own are left out:
        // they are called directly, and waiting on such a socket would block the event loop that
        // has to answer it.
        if (!TryParseInt(file, endpoint) || LocalReceiver(endpoint, folderName) != nullptr) continue;
        paths.push_back(entry.path().string());
    }
    return paths;
}

// Ids of this program's windows: its process id above a running count.
TMessageEndpoint NewEndpoint() {
    static std::atomic<int64_t> count{0};
    // Process 1234 gives its first receiver 1234 * 1048576 + 1 = 1293942785. The mask keeps the
    // count out of the process id's bits, so the counts repeat after 1048576 receivers.
    return (static_cast<int64_t>(::getpid()) << 20) | (++count & 0xFFFFF);
}

} // namespace

uint32_t RegisterWindowMessage(const std::string& name) {
    if (name.empty()) return 0;
    TLocalReceivers& local = Local();
    const std::lock_guard guard(local.lock);
    // A known name keeps its number, as emplace then changes nothing. The first name gets 0xC000,
    // the second 0xC001. Numbers follow the order of registration in this process, so they mean
    // nothing to another one; between programs the folder stands for the name.
    const auto [it, added] =
        local.numbers.emplace(UpperCaseAscii(name), static_cast<uint32_t>(0xC000 + local.numbers.size()));
    return it->second;
}

TMessageReceiver::TMessageReceiver(TMessageHandler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), endpoint_(NewEndpoint()) {}

TMessageReceiver::~TMessageReceiver() {
    {
        // Taken out of the table before the sockets close, so that no new lookup finds a receiver
        // being destroyed.
        TLocalReceivers& local = Local();
        const std::lock_guard guard(local.lock);
        for (const auto& [folderName, server] : servers_) local.byEndpoint.erase({endpoint_, folderName});
    }
    for (const auto& [folderName, server] : servers_) {
        // Read before closing, since a closed server no longer reports its path.
        const QString path = server->fullServerName();
        server->close();
        QLocalServer::removeServer(path);
    }
}

bool TMessageReceiver::Listen(const std::string& name) {
    const std::string folderName = FolderName(name);
    // Listening again under the same name, in any case, keeps the existing socket.
    if (servers_.count(folderName) != 0) return true;
    const std::string folder = MessageFolder(name, true);
    if (folder.empty()) return false;
    auto server = std::make_unique<QLocalServer>();
    // Has to be set before listen, which creates the socket file with these permissions.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = QString::fromStdString(folder + std::to_string(endpoint_));
    if (!SocketPathFits(path.toStdString())) return false;
    QLocalServer::removeServer(path); // left by an ended program that had our process id
    if (!server->listen(path)) return false;
    // The map takes over the server below; it stays at the same address until the receiver is
    // destroyed, so the connection can keep a plain pointer.
    QLocalServer* raw = server.get();
    connect(raw, &QLocalServer::newConnection, this, [this, raw, name] { Accept(*raw, name); });
    servers_.emplace(folderName, std::move(server));
    TLocalReceivers& local = Local();
    const std::lock_guard guard(local.lock);
    // Entered last, so a Listen that fails leaves no trace in the table.
    local.byEndpoint[{endpoint_, folderName}] = this;
    return true;
}

// Direct, queued and socket messages all end here. The name is turned into this process's own
// number; without a handler the answer is 0.
intptr_t TMessageReceiver::Deliver(const std::string& name, intptr_t wParam, intptr_t lParam) {
    return handler_ ? handler_(RegisterWindowMessage(name), wParam, lParam) : 0;
}

void TMessageReceiver::Accept(QLocalServer& server, const std::string& name) {
    while (QLocalSocket* socket = server.nextPendingConnection()) {
        // The socket is a child of the server and would otherwise stay until the server goes.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (SocketPeerUserId(static_cast<int>(socket->socketDescriptor())) != static_cast<long>(::getuid())) {
            socket->abort();
            continue;
        }
        // A sender that stalls is dropped.
        QTimer::singleShot(kMessageTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, name] {
            // A partial frame stays in the buffer; the next readyRead looks again.
            if (socket->bytesAvailable() < static_cast<qint64>(kMessageFrameBytes)) return;
            uint8_t bytes[kMessageFrameBytes];
            const qint64 got = socket->read(reinterpret_cast<char*>(bytes), sizeof bytes);
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr); // one frame per connection
            TMessageFrame frame;
            // Bytes beyond the one frame make the whole message invalid.
            if (!DecodeMessageFrame(bytes, got > 0 ? static_cast<size_t>(got) : 0, frame) ||
                socket->bytesAvailable() > 0) {
                socket->abort();
                return;
            }
            const uint8_t kind = frame.Kind;
            const auto wParam = static_cast<intptr_t>(frame.WParam);
            const auto lParam = static_cast<intptr_t>(frame.LParam);
            // Delivered from the event loop, never inside the socket's handler: a receiver may open
            // a box whose loop could end the socket under our feet.
            QMetaObject::invokeMethod(
                this,
                [this, alive = QPointer<QLocalSocket>(socket), name, kind, wParam, lParam] {
                    const intptr_t answer = Deliver(name, wParam, lParam);
                    // The handler may have run an event loop in which the sender left or the time
                    // limit struck; the answer then has nowhere to go.
                    if (alive.isNull()) return;
                    if (kind == kSentMessage) {
                        const auto reply = EncodeMessageAnswer(answer);
                        alive->write(reinterpret_cast<const char*>(reply.data()), static_cast<qint64>(reply.size()));
                        alive->flush();
                    }
                    // Closes only after the pending answer is written, and the disconnected signal
                    // then deletes the socket.
                    alive->disconnectFromServer();
                },
                Qt::QueuedConnection);
        });
    }
}

int BroadcastNotify(const std::string& name, intptr_t wParam, intptr_t lParam) {
    int reached = 0;
    // Handlers of this program run right here, one after another, before other programs are told.
    for (TMessageReceiver* receiver : LocalReceivers(FolderName(name))) {
        receiver->Deliver(name, wParam, lParam);
        ++reached;
    }
    for (const std::string& path : RemoteSockets(name))
        if (Transmit(path, kPostedMessage, wParam, lParam, nullptr, kMessageTimeoutMs)) ++reached;
    return reached;
}

std::vector<intptr_t> BroadcastSend(const std::string& name, intptr_t wParam, intptr_t lParam, int timeoutMs) {
    std::vector<intptr_t> answers;
    for (TMessageReceiver* receiver : LocalReceivers(FolderName(name)))
        answers.push_back(receiver->Deliver(name, wParam, lParam));
    for (const std::string& path : RemoteSockets(name)) {
        intptr_t answer = 0;
        // A receiver that fails or is too late adds nothing: with two receivers and one stalled,
        // the result holds one answer.
        if (Transmit(path, kSentMessage, wParam, lParam, &answer, timeoutMs)) answers.push_back(answer);
    }
    return answers;
}

bool SendToEndpoint(TMessageEndpoint endpoint, const std::string& name, intptr_t wParam, intptr_t lParam,
                    intptr_t& answer, int timeoutMs) {
    if (TMessageReceiver* receiver = LocalReceiver(endpoint, FolderName(name))) {
        answer = receiver->Deliver(name, wParam, lParam);
        return true;
    }
    const std::string folder = MessageFolder(name, false);
    return !folder.empty() && Transmit(folder + std::to_string(endpoint), kSentMessage, wParam, lParam, &answer, timeoutMs);
}

bool PostToEndpoint(TMessageEndpoint endpoint, const std::string& name, intptr_t wParam, intptr_t lParam) {
    if (TMessageReceiver* receiver = LocalReceiver(endpoint, FolderName(name))) {
        // Queued with the receiver as context, so the handler never runs inside the caller and the
        // call is dropped if the receiver is destroyed first.
        QMetaObject::invokeMethod(
            receiver, [receiver, name, wParam, lParam] { receiver->Deliver(name, wParam, lParam); }, Qt::QueuedConnection);
        return true;
    }
    const std::string folder = MessageFolder(name, false);
    return !folder.empty() && Transmit(folder + std::to_string(endpoint), kPostedMessage, wParam, lParam, nullptr, kMessageTimeoutMs);
}
