// message_peer NAME COUNT [CAPABILITIES]: receives NAME, prints "endpoint ID" once listening and
// "got W L" for each message, answers W + L, and ends after COUNT messages (or 20 s). A message
// with W = 256 is answered also by posting 1024 + CAPABILITIES to the window whose endpoint is L,
// as a client tells a server that it is there.
#include "views/platform/RegisteredMessages.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4) return 2;
    const int capabilities = argc == 4 ? std::atoi(argv[3]) : 0;
    const std::string name = argv[1];
    const int count = std::atoi(argv[2]);
    int received = 0;
    TMessageReceiver* self = nullptr;
    TMessageReceiver receiver([&](uint32_t, intptr_t wParam, intptr_t lParam) {
        std::printf("got %lld %lld\n", static_cast<long long>(wParam), static_cast<long long>(lParam));
        std::fflush(stdout);
        if (wParam == 256) PostToEndpoint(lParam, name, 1024 + capabilities, self->Endpoint());
        if (++received >= count) QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return wParam + lParam;
    });
    self = &receiver;
    if (!receiver.Listen(name)) return 3;
    std::printf("endpoint %lld\n", static_cast<long long>(receiver.Endpoint()));
    std::fflush(stdout);
    QTimer::singleShot(20000, &app, &QCoreApplication::quit);
    return app.exec();
}
