#pragma once
// Registered messages between windows of this program and of the same user's other programs.
// A receiving window listens under a message name: one owner-only socket per window in a folder
// per message name under the runtime folder. A window handle that crosses programs is the
// receiver's endpoint id. Receivers of this program are called directly.
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;

using TMessageEndpoint = int64_t;

// How long a sent message waits for a receiver of another program.
inline constexpr int kMessageTimeoutMs = 2000;

// The program's number of the name, the same for the same name in any case; from 0xC000 on,
// 0 for an empty name.
uint32_t RegisterWindowMessage(const std::string& name);

// The message by its registered number; the answer goes back to a sent message.
using TMessageHandler = std::function<intptr_t(uint32_t message, intptr_t wParam, intptr_t lParam)>;

class TMessageReceiver : public QObject {
public:
    explicit TMessageReceiver(TMessageHandler handler, QObject* parent = nullptr);
    ~TMessageReceiver() override;

    // Starts receiving the message; false when the runtime folder cannot be trusted or the socket
    // cannot be made.
    bool Listen(const std::string& name);
    TMessageEndpoint Endpoint() const { return endpoint_; }
    intptr_t Deliver(const std::string& name, intptr_t wParam, intptr_t lParam);

private:
    void Accept(QLocalServer& server, const std::string& name);

    TMessageHandler handler_;
    TMessageEndpoint endpoint_;
    std::map<std::string, std::unique_ptr<QLocalServer>> servers_; // by folder name
};

// A notification to every receiver of the message, waiting for none; the number reached.
int BroadcastNotify(const std::string& name, intptr_t wParam, intptr_t lParam);
// Sent to every receiver of the message, waiting for each answer (those of other programs at most
// timeoutMs each); the answers, in no particular order.
std::vector<intptr_t> BroadcastSend(const std::string& name, intptr_t wParam, intptr_t lParam,
                                    int timeoutMs = kMessageTimeoutMs);
// One receiver: false when it is not there or did not answer in time.
bool SendToEndpoint(TMessageEndpoint endpoint, const std::string& name, intptr_t wParam, intptr_t lParam,
                    intptr_t& answer, int timeoutMs = kMessageTimeoutMs);
// Queued for one receiver, also in this program; false when it is not there.
bool PostToEndpoint(TMessageEndpoint endpoint, const std::string& name, intptr_t wParam, intptr_t lParam);
