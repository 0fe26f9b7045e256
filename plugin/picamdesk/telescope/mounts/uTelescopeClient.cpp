#include "plugin/picamdesk/telescope/mounts/uTelescopeClient.h"

#include "plugin/picamdesk/telescope/mounts/uMountMessages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <optional>

namespace {

// The answer of a client that is there: 1024..1279, the capabilities in the low byte.
enum : intptr_t { kClientAnswer = 1024, kClientAnswerEnd = 1280 };

} // namespace

bool FindTelescopeClient(TTelescopeClient& client, int waitMs) {
    std::optional<TTelescopeClient> found;
    // The answer comes to a window of ours while the broadcast waits.
    TMessageReceiver receiver([&](uint32_t, intptr_t wParam, intptr_t lParam) -> intptr_t {
        if (wParam >= kClientAnswer && wParam < kClientAnswerEnd && !found)
            found = TTelescopeClient{lParam, static_cast<uint8_t>(wParam & 0xFF)};
        return 0;
    });
    if (!receiver.Listen(kTelescopeClientMessage)) return false;
    BroadcastNotify(kTelescopeClientMessage, tcConnect, receiver.Endpoint());
    const QDeadlineTimer deadline(waitMs);
    while (!found && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!found) return false;
    client = *found;
    return true;
}

intptr_t SendToTelescopeClient(const TTelescopeClient& client, int code, intptr_t argument) {
    intptr_t answer = 0;
    return SendToEndpoint(client.Endpoint, kTelescopeClientMessage, code, argument, answer) ? answer : 0;
}
