#include "views/platform/IndiChoiceSearch.h"

TIndiChoiceSearch::TIndiChoiceSearch(const std::string& host, int port, const std::string& deviceType,
                                     bool guideHeads, TDone done) {
    worker_ = std::thread([this, host, port, deviceType, guideHeads, done = std::move(done)] {
        TIndiChoices choices;
        std::string status;
        ListIndiChoices(client_, host, port, deviceType, choices, status, guideHeads);
        client_.Close();
        if (!client_.Interrupted()) done(std::move(choices), std::move(status));
    });
}

TIndiChoiceSearch::~TIndiChoiceSearch() {
    client_.Interrupt();
    worker_.join();
}
