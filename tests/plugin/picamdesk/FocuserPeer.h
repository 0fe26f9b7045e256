#pragma once
// A focuser of the network device standard on a loopback peer, reached through the plug-in's
// automation layer as the program reaches it, with a chooser that picks the peer's focuser (or is
// cancelled) and the recording services installed for the life of the bench. The peer keeps the
// last absolute move as its position.
#include "tests/plugin/picamdesk/RecordingServices.h"
#include "tests/views/platform/AlpacaPeer.h"
#include "views/platform/AlpacaChooser.h"

#include <QLineEdit>
#include <QListWidget>

#include <atomic>
#include <string>
#include <vector>

struct TFocuserPeer {
    TAlpacaPeer peer;
    TRecordingServices services;
    TDeskServices* previous = nullptr;
    TAlpacaChooserRunner previousRunner;
    bool accept = true;
    std::atomic<int64_t> position{0};

    explicit TFocuserPeer(bool absolute = false, int maxStep = 30000) {
        RegisterAlpacaClasses();
        services.objects = [](const std::string& id) { return CreateAutomationObject(id); };
        previous = SetDeskServices(&services);
        peer.Set("name", "\"Focuser\"");
        peer.Set("absolute", absolute ? "true" : "false");
        peer.Set("maxstep", std::to_string(maxStep));
        peer.SetDevices(R"([{"DeviceName":"Focuser","DeviceType":"Focuser","DeviceNumber":0}])");
        peer.SetHandler([this, absolute](const TAlpacaPeer::TRequest& request, TAlpacaPeer::TReply& reply) {
            if (request.Method == "PUT" && request.Member() == "move") {
                if (absolute) position = std::stoll(request.Field("Position"));
                return false; // failures still come from the table
            }
            if (absolute && request.Method == "GET" && request.Member() == "position") {
                reply.Value = std::to_string(position.load());
                return true;
            }
            return false;
        });
        previousRunner = SetAlpacaChooserRunner([this](TAlpacaChooser& chooser) {
            services.journal.push_back("chooser [" + chooser.Server->text().toStdString() + "]");
            chooser.Server->setText(QString::fromStdString(peer.Server()));
            chooser.Search();
            chooser.Devices->setCurrentRow(0);
            return accept;
        });
    }
    ~TFocuserPeer() {
        SetAlpacaChooserRunner(previousRunner);
        SetDeskServices(previous);
    }
    TFocuserPeer(const TFocuserPeer&) = delete;
    TFocuserPeer& operator=(const TFocuserPeer&) = delete;

    std::string Id() const { return peer.Id("focuser"); }
    // The Position fields of the moves, in order.
    std::vector<int64_t> Moves() const {
        std::vector<int64_t> moves;
        for (const auto& request : peer.Requests("move")) moves.push_back(std::stoll(request.Field("Position")));
        return moves;
    }
    bool Journal(const std::string& start) const {
        for (const std::string& line : services.journal)
            if (line.rfind(start, 0) == 0) return true;
        return false;
    }
};
