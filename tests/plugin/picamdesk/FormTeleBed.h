#pragma once
// The telescope window over a panel that notes its commands, with an LX200 peer on a
// pseudo-terminal behind COM 5 and the recording services.
#include "PtyPeer.h"
#include "plugin/picamdesk/telescope/uFormTele.h"
#include "plugin/picamdesk/host/uPluginLink.h"
#include "plugin/picamdesk/telescope/uTeleProtocols.h"
#include "tests/core/TempHome.h"
#include "tests/views/controls/TestApplication.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

inline constexpr int kTelePeerPort = 5;

struct TTelePanel : TCameraPanel {
    std::vector<int> commands;
    void ShowAllPanels() override {}
    void SetScriptText(const std::string&) override {}
    void PanelCommand(int code) override { commands.push_back(code); }
};

struct TFormTeleBed : TWithApplication, ::testing::Test {
    TTempHome home;
    TPtyPeer peer{kTelePeerPort};
    TPeerServices services{peer};
    TTelePanel panel;
    std::unique_ptr<TFormTele> form = std::make_unique<TFormTele>(&panel);

    void ChooseLx200() {
        form->GotoList->setCurrentIndex(gpLx200);
        form->PortList->setCurrentIndex(kTelePeerPort - 1);
    }
    // Connects with the usual answers and forgets the exchange.
    void Connect() {
        ChooseLx200();
        peer.replies = {{"\x06", "A"}, {":GZ#", "123*45#"}};
        ASSERT_TRUE(form->Connect(true));
        peer.Take();
        peer.replies.clear();
        services.journal.clear();
    }
};
