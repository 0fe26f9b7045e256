#pragma once
// The chooser's INDI list of a server's devices, made on a worker of its own so that the
// dialog's thread never waits for the server: the result is handed to `done` on the worker.
// Destroying the search interrupts the worker and waits only for it to see that; `done` is then
// not called any more.
#include "views/platform/IndiDevices.h"

#include <functional>
#include <string>
#include <thread>

class TIndiChoiceSearch {
public:
    using TDone = std::function<void(TIndiChoices choices, std::string status)>;
    TIndiChoiceSearch(const std::string& host, int port, const std::string& deviceType, bool guideHeads, TDone done);
    ~TIndiChoiceSearch();
    TIndiChoiceSearch(const TIndiChoiceSearch&) = delete;
    TIndiChoiceSearch& operator=(const TIndiChoiceSearch&) = delete;

private:
    TIndiClient client_;
    std::thread worker_;
};
