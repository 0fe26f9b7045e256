#pragma once
// A service object for the plug-in tests: it notes boxes, sounds, dialogs and objects asked for,
// answers with what a test sets, and keeps a clock that only waits move.
#include "plugin/picamdesk/host/uDeskServices.h"
#include "views/platform/Automation.h"

#include <functional>
#include <string>
#include <vector>

struct TRecordingServices : TDeskServices {
    std::vector<std::string> journal;
    int boxAnswer = 1; // IDOK
    bool confirm = true;
    std::string answer; // of the input and file dialogs
    // Makes the automation objects; none by default.
    std::function<std::unique_ptr<TAutomationObject>(const std::string&)> objects;
    uint32_t ticks = 0;
    double now = 45000; // 2023-03-15
    std::function<void()> onEvents; // what ProcessMessages runs

    int MessageBox(const std::string& caption, const std::string& text, int flags) override {
        journal.push_back("box " + caption + ": " + text + " " + std::to_string(flags));
        return boxAnswer;
    }
    void Beep() override { journal.push_back("beep"); }
    void PlaySystemSound(const std::string& name) override { journal.push_back("sound " + name); }
    bool PlayWaveFile(const std::string& fileName) override {
        journal.push_back("wave " + fileName);
        return true;
    }
    std::unique_ptr<TAutomationObject> CreateObject(const std::string& programId) override {
        journal.push_back("create " + programId);
        return objects ? objects(programId) : nullptr;
    }
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
        journal.push_back("input " + caption + ": " + prompt + " [" + value + "]");
        if (confirm) value = answer;
        return confirm;
    }
    bool OpenFileDialog(const std::string& title, const std::string& filter, const std::string&,
                        std::string& fileName) override {
        journal.push_back("open " + title + " " + filter);
        if (confirm) fileName = answer;
        return confirm;
    }
    bool SaveFileDialog(const std::string& title, const std::string& filter, const std::string&,
                        std::string& fileName) override {
        journal.push_back("save " + title + " " + filter);
        if (confirm) fileName = answer;
        return confirm;
    }
    uint32_t TickCount() override { return ticks; }
    double NowUTC() override { return now + ticks / 86400000.0; }
    void Sleep(int ms) override { ticks += static_cast<uint32_t>(ms); }
    void ProcessMessages() override {
        if (onEvents) onEvents();
    }
    // Nothing is started or powered off.
    bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) override {
        std::string line = "start " + program;
        for (const std::string& a : arguments) line += " [" + a + "]";
        journal.push_back(line);
        return true;
    }
    bool PowerOff() override {
        journal.push_back("power off");
        return true;
    }
    // The message boxes shown, each without its flags.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> boxes;
        for (const std::string& line : journal)
            if (line.rfind("box ", 0) == 0) boxes.push_back(line.substr(0, line.rfind(' ')));
        return boxes;
    }
};

// An automation object that notes every member reached and answers each with success.
struct TRecordingObject : TAutomationObject {
    std::vector<std::string>& journal;
    explicit TRecordingObject(std::vector<std::string>& into) : journal(into) {}
    static std::string Text(const TAutomationValue& value) {
        if (const auto* s = std::get_if<std::string>(&value)) return "'" + *s + "'";
        if (const auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
        if (const auto* d = std::get_if<double>(&value)) return std::to_string(*d);
        if (const auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
        return "empty";
    }
    TAutomationResult Get(const std::string& member) override {
        journal.push_back("get " + member);
        return TAutomationResult::Success();
    }
    TAutomationResult Put(const std::string& member, const TAutomationValue& value) override {
        journal.push_back("put " + member + " " + Text(value));
        return TAutomationResult::Success();
    }
    TAutomationResult Call(const std::string& member, const std::vector<TAutomationValue>& arguments) override {
        std::string line = "call " + member;
        for (const TAutomationValue& a : arguments) line += " " + Text(a);
        journal.push_back(line);
        return TAutomationResult::Success();
    }
};
