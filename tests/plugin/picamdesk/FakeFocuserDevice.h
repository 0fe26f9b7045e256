#pragma once
// A focuser device and a chooser behind late-bound objects: "alpaca:" ids make objects over one
// device state and "DriverHelper.Chooser" answers with the id a test sets, both registered as
// automation classes for the life of the bench, which also installs the recording services.
#include "core/LibStrings.h"
#include "tests/plugin/picamdesk/RecordingServices.h"
#include "views/platform/Automation.h"

#include <string>
#include <vector>

struct TFakeFocuserState {
    bool absolute = false, moving = false, linked = false, linkFails = false;
    // Every call fails, as an unreachable device's do.
    bool failing = false;
    int64_t maxStep = 30000, position = 0;
    std::vector<int64_t> moves;
};

class TFakeFocuserObject final : public TAutomationObject {
public:
    explicit TFakeFocuserObject(TFakeFocuserState& state) : s_(state) {}
    TAutomationResult Get(const std::string& member) override {
        const std::string m = UpperCaseAscii(member);
        if (s_.failing) return TAutomationResult::Failure("timeout");
        if (m == "MAXSTEP") return TAutomationResult::Success(s_.maxStep);
        if (m == "ABSOLUTE") return TAutomationResult::Success(s_.absolute);
        if (m == "POSITION") return TAutomationResult::Success(s_.position);
        if (m == "ISMOVING") return TAutomationResult::Success(s_.moving);
        return TAutomationResult::Failure("Unknown name: " + member);
    }
    TAutomationResult Put(const std::string& member, const TAutomationValue& value) override {
        if (s_.failing || UpperCaseAscii(member) != "LINK" || s_.linkFails) return TAutomationResult::Failure("refused");
        s_.linked = std::get<bool>(value);
        return TAutomationResult::Success();
    }
    TAutomationResult Call(const std::string& member, const std::vector<TAutomationValue>& arguments) override {
        int64_t n = 0;
        if (s_.failing) return TAutomationResult::Failure("timeout");
        if (UpperCaseAscii(member) == "MOVE" && arguments.size() == 1 && AutomationInteger(arguments[0], n)) {
            s_.moves.push_back(n);
            s_.position = s_.absolute ? n : s_.position + n;
            return TAutomationResult::Success();
        }
        return TAutomationResult::Failure("Unknown name: " + member);
    }

private:
    TFakeFocuserState& s_;
};

class TFakeChooser final : public TAutomationObject {
public:
    TFakeChooser(const std::string& chosen, std::vector<std::string>& calls) : chosen_(chosen), calls_(calls) {}
    TAutomationResult Get(const std::string&) override { return TAutomationResult::Failure("no"); }
    TAutomationResult Put(const std::string& member, const TAutomationValue& value) override {
        if (UpperCaseAscii(member) == "DEVICETYPE") type_ = std::get<std::string>(value);
        return TAutomationResult::Success();
    }
    TAutomationResult Call(const std::string&, const std::vector<TAutomationValue>& arguments) override {
        calls_.push_back(type_ + " (" + (arguments.empty() ? "" : std::get<std::string>(arguments[0])) + ")");
        return TAutomationResult::Success(chosen_);
    }

private:
    std::string chosen_, type_;
    std::vector<std::string>& calls_;
};

struct TFakeFocuserBench {
    TFakeFocuserState device;
    std::string chosen;
    std::vector<std::string> chooserCalls;
    TRecordingServices services;
    TDeskServices* previous = nullptr;
    TAutomationFactory previousDevice, previousChooser;

    TFakeFocuserBench() {
        services.objects = [](const std::string& id) { return CreateAutomationObject(id); };
        previous = SetDeskServices(&services);
        previousDevice = RegisterAutomationClass("alpaca:", [this](const std::string&) {
            return std::make_unique<TFakeFocuserObject>(device);
        });
        previousChooser = RegisterAutomationClass("DriverHelper.Chooser", [this](const std::string&) {
            return std::make_unique<TFakeChooser>(chosen, chooserCalls);
        });
    }
    ~TFakeFocuserBench() {
        RegisterAutomationClass("DriverHelper.Chooser", previousChooser);
        RegisterAutomationClass("alpaca:", previousDevice);
        SetDeskServices(previous);
    }
    TFakeFocuserBench(const TFakeFocuserBench&) = delete;
    TFakeFocuserBench& operator=(const TFakeFocuserBench&) = delete;
};
