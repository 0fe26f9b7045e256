#pragma once
// What the script targets share: the script's text in lower case, to leave out scripts that name a
// function with effects on the machine, and a bounded run of the interpreter.
#include "plugin/script/uBasicManager.h"

#include <initializer_list>
#include <string>
#include <vector>

inline bool NamesAnyOf(std::string script, std::initializer_list<const char*> words) {
    for (char& c : script)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    for (const char* word : words)
        if (script.find(word) != std::string::npos) return true;
    return false;
}

// Loads the script and steps it at most 20000 times; its output is dropped as it comes.
inline void RunBounded(TBasicManager& basic, const std::string& script) {
    std::vector<std::string> output;
    basic.Output = &output;
    basic.Load(script);
    for (int step = 0; step < 20000 && basic.RunState <= rsRunning && !basic.HasError(); ++step) {
        basic.Step();
        if (output.size() > 1000) output.clear();
    }
    basic.Output = nullptr;
}
