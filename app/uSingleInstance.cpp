#include "app/uSingleInstance.h"

#include "app/uInstanceMessage.h"
#include "views/controls/RuntimeFolder.h"

#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString InstanceSocketPath() {
    const QString folder = InstanceFolder();
    if (folder.isEmpty()) return {};
    return folder + "VelmorixInstance" + QString::number(static_cast<qulonglong>(getuid()));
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

bool SendCommandLineToInstance(QLocalSocket& connection, const QStringList& absoluteNames) {
    bool ok = true;
    for (const QString& name : absoluteNames) {
        const std::u16string text(reinterpret_cast<const char16_t*>(name.utf16()), static_cast<size_t>(name.size()));
        const std::vector<uint8_t> bytes = EncodeInstanceMessage(text);
        if (connection.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()))
            ok = false;
    }
    while (ok && connection.bytesToWrite() > 0) ok = connection.waitForBytesWritten(5000);
    connection.disconnectFromServer();
    if (connection.state() != QLocalSocket::UnconnectedState) connection.waitForDisconnected(1000);
    return ok;
}

TInstanceServer::TInstanceServer(QObject* parent) : QObject(parent) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &TInstanceServer::AcceptConnections);
}

bool TInstanceServer::Listen(TInstanceLock& lock) {
    const QString path = InstanceSocketPath();
    if (path.isEmpty()) return false;
    if (ConnectToRunning(path)) return false; // another program serves
    // Nobody answers: a socket file left behind is stale once no other program is starting.
    if (!lock.Held() && !lock.TryAcquire()) return false;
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
        // A peer that says nothing for a while, or too much, loses its connection.
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, &QLocalSocket::abort);
        idle->start(kInstanceIdleMs);
        auto reader = std::make_shared<TInstanceMessageReader>();
        auto received = std::make_shared<qint64>(0);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader, received, idle] {
            const QByteArray bytes = socket->readAll();
            *received += bytes.size();
            idle->start(kInstanceIdleMs);
            const bool ok = reader->Feed(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
            for (const std::u16string& text : reader->TakeTexts())
                emit FileReceived(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
            if (!ok || *received > kMaxInstanceConnectionBytes) socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}
