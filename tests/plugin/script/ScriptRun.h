#pragma once
// Runs a script to its end, an error or a wait, with a host whose answers the test sets.
#include "plugin/script/uBasicManager.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class TFakeScriptHost final : public TScriptHost {
public:
    bool InputText(const std::string& caption, const std::string& prompt, std::string& text) override {
        prompts.push_back(caption + "|" + prompt);
        if (answers.empty()) return false;
        text = answers.front();
        answers.pop_front();
        return true;
    }
    void Message(const std::string& caption, const std::string& text) override { messages.push_back(caption + "|" + text); }
    void Beep() override { ++beeps; }
    bool PlaySound(const std::string& path) override {
        sounds.push_back(path);
        return true;
    }
    uint32_t TickCount() override { return ticks; }

    std::deque<std::string> answers;
    std::vector<std::string> prompts, messages, sounds;
    int beeps = 0;
    uint32_t ticks = 1000;
};

struct TScriptRun {
    std::vector<std::string> output;
    std::string error;  // "text - Line: n", as the panel shows it, or empty
    uint8_t runState = rsIdle;
    int steps = 0;
};

inline TScriptRun RunScript(TBasicManager& basic, const std::string& script, int maxSteps = 1000000) {
    TScriptRun run;
    basic.Output = &run.output;
    basic.Load(script);
    while (run.steps < maxSteps) {
        basic.Step();
        ++run.steps;
        if (basic.HasError() || basic.RunState != rsRunning) break;
    }
    if (basic.HasError()) run.error = basic.ErrorText + " - Line: " + std::to_string(basic.ErrorLine);
    run.runState = basic.RunState;
    basic.Output = nullptr;
    return run;
}

inline TScriptRun RunScript(const std::string& script, TScriptHost* host = nullptr) {
    TBasicManager basic;
    basic.SetHost(host);
    return RunScript(basic, script);
}

// The output lines joined with "|", or the error when there is one.
inline std::string Outcome(const TScriptRun& run) {
    if (!run.error.empty()) return run.error;
    std::string text;
    for (size_t i = 0; i < run.output.size(); ++i) text += (i > 0 ? "|" : "") + run.output[i];
    return text;
}
