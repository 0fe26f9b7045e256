#pragma once
// One running program per user and display: a second start hands its file names to the first and
// ends once the first has acknowledged them. The running program listens on a local socket
// "VelmorixInstance" + user id (+ "-" + display) in the runtime folder ($XDG_RUNTIME_DIR, else a
// 0700 folder of ours under /tmp); a lock file beside it is held by the starting program from the
// instance check until its splash closes.
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

class QLocalSocket;

// 0: another program receives the command line; 1: the first program; 2: a second program
// started without file names (it runs, its window offset).
enum class TInstanceState { HandOver = 0, First = 1, Second = 2 };

// The desktop a start belongs to: WAYLAND_DISPLAY, else DISPLAY without its screen number, as a
// file-name part; empty without either.
QString InstanceDisplayKey();
QString InstanceSocketPath();
QString InstanceLockPath();

// The lock that plays the start-up mutex; released when destroyed.
class TInstanceLock {
public:
    TInstanceLock() = default;
    ~TInstanceLock() { Release(); }
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Opens the lock file when needed and tries to take it without waiting.
    bool TryAcquire();
    bool Held() const { return held_; }
    void Release();

private:
    int fd_ = -1;
    bool held_ = false;
};

struct TInstanceCheck {
    TInstanceState state = TInstanceState::First;
    std::unique_ptr<QLocalSocket> connection; // to the running program, when found
};

// Up to tries times, pause milliseconds apart: looks for the running program, or takes the lock
// (no other program is starting). hasFiles: the command line names files.
TInstanceCheck CheckSingleInstance(TInstanceLock& lock, bool hasFiles, int tries = 10, int pauseMs = 500);

// Bounds of the hand-over: connections at once, the time a connection has for all it sends (its
// bytes do not extend it), and the bytes one connection may send (far more than a command line of
// names). A second start waits a little longer than that for the acknowledgements.
inline constexpr int kMaxInstanceConnections = 8;
inline constexpr int kInstanceConnectionMs = 3000;
inline constexpr qint64 kMaxInstanceConnectionBytes = 1 << 20;
inline constexpr int kInstanceAcknowledgeMs = kInstanceConnectionMs + 2000;
// After its wait a second start stops writing and reads, this long at most, the answers already
// on their way; the running program takes no name once it sees the start stop writing.
inline constexpr int kInstanceLastAnswersMs = 250;
// Names the running program has acknowledged but has no room for yet: offered again this often,
// and at most this many kept (several command lines of names).
inline constexpr int kInstanceOfferAgainMs = 50;
inline constexpr qsizetype kMaxInstanceWaitingNames = 16384;

// Milliseconds of a steady clock; empty for the system's. Tests drive their own.
using TInstanceClock = std::function<int64_t()>;

// Sends one message per name and waits for the running program to acknowledge each; the names it
// did not acknowledge (all of them when it did not answer in time), in order. An answer sent
// before the program saw the start give up is never lost. The waits follow the clock.
QStringList SendCommandLineToInstance(QLocalSocket& connection, const QStringList& absoluteNames,
                                      int waitMs = kInstanceAcknowledgeMs, const TInstanceClock& clock = {});

// What the running program does with a name handed over (its taker answers at once and never runs
// the event loop).
enum class TInstanceTake {
    Taken,     // it opens the name in its turn
    NoRoomYet, // not now: the name is kept, acknowledged, and offered again until taken
    Refused,   // this name and the connection's later ones stay with the second start
};

// The running program's end: accepts connections of the same user only, within the bounds above.
// A well-formed message is acknowledged once its name is taken or kept for later, so a start hands
// over any number of names however slowly they open; names kept wait in order, and a name that
// arrives while some wait is kept behind them. From the first name refused on, a connection's names
// are left to the second start, which opens them itself. Names that arrive after the second start
// gave up waiting (it has gone, as while this program was busy) are dropped: it opened them
// itself. FileReceived follows from the event loop for each name taken, never from inside the
// socket's handler (a receiver may open a modal box, whose loop may end the socket).
class TInstanceServer : public QObject {
    Q_OBJECT
public:
    using TTaker = std::function<TInstanceTake(const QString& name)>;

    explicit TInstanceServer(QObject* parent = nullptr);
    // Without a taker every name is taken.
    void SetTaker(TTaker taker) { taker_ = std::move(taker); }
    // Listens unless another program already answers; a socket left by a program that died
    // (refused, lock free or ours) is removed first.
    bool Listen(TInstanceLock& lock);
    bool IsListening() const { return server_.isListening(); }

signals:
    void FileReceived(const QString& name);

private:
    void AcceptConnections();
    // Takes the name now or keeps it for later; false when it is refused.
    bool TakeOrKeep(const QString& name);
    void OfferWaiting();
    TInstanceTake Offer(const QString& name) const { return taker_ ? taker_(name) : TInstanceTake::Taken; }
    void Announce(const QString& name);

    TTaker taker_;
    QStringList waiting_;
    QTimer offerAgain_;
    int connections_ = 0; // before the server, whose sockets count down as they go
    QLocalServer server_;
};

// The user id of the peer of a connected local socket, or -1.
long PeerUserId(const QLocalSocket& socket);
