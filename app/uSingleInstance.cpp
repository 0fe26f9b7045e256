#include "app/uSingleInstance.h"

#include "app/uInstanceMessage.h"
#include "views/controls/RuntimeFolder.h"
#include "views/controls/SocketPath.h"

#include <QLocalSocket>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A wait for answers looks at the clock this often.
constexpr int kAnswerSliceMs = 50;

// The second start has closed its end or stopped writing: it stopped waiting for
// acknowledgements and opens its names itself.
bool PeerHasLeft(const QLocalSocket& socket) {
    pollfd peer{static_cast<int>(socket.socketDescriptor()), POLLRDHUP, 0};
    return peer.fd >= 0 && ::poll(&peer, 1, 0) > 0 && (peer.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

} // namespace

QString InstanceDisplayKey() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    const bool onWayland = wayland != nullptr && *wayland != 0;
    QByteArray display(onWayland ? wayland : x11 != nullptr ? x11 : "");
    if (display.isEmpty()) return {};
    // ":0" and ":0.0" are one desktop.
    if (!onWayland) {
        const qsizetype colon = display.lastIndexOf(':'), dot = display.lastIndexOf('.');
        if (colon >= 0 && dot > colon) display.truncate(dot);
    }
    QString key;
    for (const char c : display) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_' || c == '.') key += QChar(c);
        else key += '%' + QString::number(u, 16).toUpper().rightJustified(2, '0');
    }
    // A long name (a Wayland socket path) stands as its hash, so the socket path stays short.
    if (key.size() > 32) {
        uint64_t hash = 1469598103934665603ull;
        for (const char c : display) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        key = QString::number(hash, 16);
    }
    return key;
}

QString InstanceSocketPath() {
    const QString folder = InstanceFolder();
    if (folder.isEmpty()) return {};
    const QString display = InstanceDisplayKey();
    return folder + "VelmorixInstance" + QString::number(static_cast<qulonglong>(getuid())) +
           (display.isEmpty() ? QString() : "-" + display);
}

QString InstanceLockPath() {
    const QString socket = InstanceSocketPath();
    return socket.isEmpty() ? QString() : socket + ".lock";
}

bool TInstanceLock::TryAcquire() {
    if (held_) return true;
    if (fd_ < 0) {
        const QString path = InstanceLockPath();
        if (path.isEmpty()) return false;
        fd_ = open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) return false;
    }
    held_ = flock(fd_, LOCK_EX | LOCK_NB) == 0;
    return held_;
}

void TInstanceLock::Release() {
    if (fd_ >= 0) {
        if (held_) flock(fd_, LOCK_UN);
        close(fd_);
    }
    fd_ = -1;
    held_ = false;
}

long PeerUserId(const QLocalSocket& socket) { return SocketPeerUserId(static_cast<int>(socket.socketDescriptor())); }

// A running program of the same user listening at path.
static std::unique_ptr<QLocalSocket> ConnectToRunning(const QString& path) {
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(path);
    if (!socket->waitForConnected(1000) || PeerUserId(*socket) != static_cast<long>(getuid())) return nullptr;
    return socket;
}

TInstanceCheck CheckSingleInstance(TInstanceLock& lock, bool hasFiles, int tries, int pauseMs) {
    TInstanceCheck check;
    const QString path = InstanceSocketPath();
    if (path.isEmpty()) return check; // no safe place: run on our own
    for (int i = 0; i < tries; ++i) {
        check.connection = ConnectToRunning(path);
        if (check.connection || lock.TryAcquire()) break;
        if (i + 1 < tries) QThread::msleep(static_cast<unsigned long>(pauseMs));
    }
    if (!check.connection) {
        check.state = TInstanceState::First;
    } else if (!hasFiles) {
        check.state = TInstanceState::Second;
        check.connection.reset();
    } else {
        check.state = TInstanceState::HandOver;
    }
    return check;
}

QStringList SendCommandLineToInstance(QLocalSocket& connection, const QStringList& absoluteNames, int waitMs,
                                      const TInstanceClock& clock) {
    const auto now = [&clock] {
        return clock ? clock()
                     : std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    };
    const int64_t deadline = now() + waitMs;
    const auto slice = [&now](int64_t until) { return static_cast<int>(std::clamp<int64_t>(until - now(), 1, kAnswerSliceMs)); };
    QByteArray messages;
    for (const QString& name : absoluteNames) {
        const std::u16string text(reinterpret_cast<const char16_t*>(name.utf16()), static_cast<size_t>(name.size()));
        const std::vector<uint8_t> bytes = EncodeInstanceMessage(text);
        messages.append(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    }
    bool ok = connection.write(messages) == messages.size();
    while (ok && connection.bytesToWrite() > 0 && now() < deadline && connection.state() == QLocalSocket::ConnectedState)
        connection.waitForBytesWritten(slice(deadline));
    ok = ok && connection.bytesToWrite() == 0;
    // Each name counts as handed over once the running program has said so.
    qsizetype acknowledged = 0;
    QByteArray answers;
    const auto readAnswers = [&](int64_t until) {
        while (ok && acknowledged < absoluteNames.size()) {
            if (connection.bytesAvailable() == 0) {
                if (now() >= until || connection.state() != QLocalSocket::ConnectedState) return;
                connection.waitForReadyRead(slice(until));
                continue;
            }
            answers += connection.readAll();
            for (; answers.size() >= qsizetype(kInstanceAckBytes) && ok; answers.remove(0, kInstanceAckBytes)) {
                ok = IsInstanceAck(reinterpret_cast<const uint8_t*>(answers.constData()));
                if (ok) ++acknowledged;
            }
        }
    };
    readAnswers(deadline);
    if (ok && acknowledged < absoluteNames.size() && connection.state() == QLocalSocket::ConnectedState) {
        // Time is up: the program is told so (it takes no name after it sees this), and the
        // answers it sent in the last instant, before it saw it, still count.
        ::shutdown(static_cast<int>(connection.socketDescriptor()), SHUT_WR);
        readAnswers(now() + kInstanceLastAnswersMs);
    }
    connection.disconnectFromServer();
    if (connection.state() != QLocalSocket::UnconnectedState) connection.waitForDisconnected(1000);
    return absoluteNames.mid(std::min(acknowledged, absoluteNames.size()));
}

TInstanceServer::TInstanceServer(QObject* parent) : QObject(parent) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &TInstanceServer::AcceptConnections);
    offerAgain_.setInterval(kInstanceOfferAgainMs);
    connect(&offerAgain_, &QTimer::timeout, this, &TInstanceServer::OfferWaiting);
}

bool TInstanceServer::TakeOrKeep(const QString& name) {
    if (waiting_.isEmpty()) {
        const TInstanceTake take = Offer(name);
        if (take == TInstanceTake::Refused) return false;
        if (take == TInstanceTake::Taken) {
            Announce(name);
            return true;
        }
    }
    if (waiting_.size() >= kMaxInstanceWaitingNames) return false;
    waiting_ << name;
    offerAgain_.start();
    return true;
}

void TInstanceServer::OfferWaiting() {
    while (!waiting_.isEmpty()) {
        const TInstanceTake take = Offer(waiting_.front());
        if (take == TInstanceTake::NoRoomYet) return;
        const QString name = waiting_.takeFirst();
        // A name refused now was acknowledged: the program takes no more names (it is closing).
        if (take == TInstanceTake::Taken) Announce(name);
    }
    offerAgain_.stop();
}

void TInstanceServer::Announce(const QString& name) {
    QMetaObject::invokeMethod(this, [this, name] { emit FileReceived(name); }, Qt::QueuedConnection);
}

bool TInstanceServer::Listen(TInstanceLock& lock) {
    const QString path = InstanceSocketPath();
    if (path.isEmpty()) return false;
    if (ConnectToRunning(path)) return false; // another program serves
    // Nobody answers: a socket file left behind is stale once no other program is starting.
    if (!lock.Held() && !lock.TryAcquire()) return false;
    if (!SocketPathFits(path.toStdString())) return false;
    QLocalServer::removeServer(path);
    return server_.listen(path);
}

void TInstanceServer::AcceptConnections() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        if (PeerUserId(*socket) != static_cast<long>(getuid()) || connections_ >= kMaxInstanceConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++connections_;
        connect(socket, &QObject::destroyed, this, [this] { --connections_; });
        socket->setReadBufferSize(kMaxInstanceMessageBytes);
        // A second start says everything at once: a peer that trickles or says too much is dropped.
        QTimer::singleShot(kInstanceConnectionMs, socket, &QLocalSocket::abort);
        auto reader = std::make_shared<TInstanceMessageReader>();
        auto received = std::make_shared<qint64>(0);
        auto refusing = std::make_shared<bool>(false);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader, received, refusing] {
            const QByteArray bytes = socket->readAll();
            *received += bytes.size();
            const bool ok = reader->Feed(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
            if (PeerHasLeft(*socket)) *refusing = true;
            static const std::vector<uint8_t> ack = EncodeInstanceAck();
            for (const std::u16string& text : reader->TakeTexts()) {
                const QString name = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
                // Acknowledged in order: after one name is left, so are all that follow it.
                // The second start may give up at any moment: a name is taken only while it waits,
                // and its answer is on the line at once, before the start can count it.
                if (*refusing || PeerHasLeft(*socket) || !TakeOrKeep(name)) {
                    *refusing = true;
                    continue;
                }
                socket->write(reinterpret_cast<const char*>(ack.data()), static_cast<qint64>(ack.size()));
                socket->flush();
            }
            if (!ok || *received > kMaxInstanceConnectionBytes) socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}
