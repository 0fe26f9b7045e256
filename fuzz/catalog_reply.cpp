// The star atlas' fetch of the online catalogue on any answer: a loopback server of this process
// plays the input back as the whole HTTP answer and closes the line. The fetch ends with an error
// or with the body, never larger than its cap nor than what came. (A line closed inside a chunk's
// size line leaves Qt's reply waiting for the transfer time-out, so that time is short here.)
#include "FuzzQt.h"
#include "atlas/qt/uHTTPGetter.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int kSilentMs = 300, kWholeMs = 3000;

int Listener(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::abort();
    port = ntohs(address.sin_port);
    return fd;
}

// Reads the request's header (or what comes within a moment), answers with the input and closes.
void Serve(int listener, const uint8_t* data, size_t size) {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd wait{client, POLLIN, 0};
        if (::poll(&wait, 1, 1000) != 1) break;
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
    }
    for (size_t sent = 0; sent < size;) {
        const ssize_t n = ::send(client, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureFuzzApplication();
    static int port = 0;
    static const int listener = Listener(port);
    THTTPGetterThread fetch("http://127.0.0.1:" + std::to_string(port) + "/viz-bin/asu-tsv?-source=I/284", kSilentMs,
                            kWholeMs);
    fetch.start();
    // The fetch may try again on a new line after one that closed early.
    while (!fetch.isFinished()) {
        pollfd ready{listener, POLLIN, 0};
        if (::poll(&ready, 1, 1) == 1) Serve(listener, data, size);
    }
    fetch.wait();
    const std::string& result = fetch.Result();
    if (!result.starts_with("ERROR") && (result.size() > static_cast<size_t>(kMaxCatalogReplyBytes) || result.size() > size))
        __builtin_trap();
    return 0;
}
