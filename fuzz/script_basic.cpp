// The script interpreter on any text: loading it and stepping it a bounded number of times.
#include "plugin/script/uBasicManager.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string script(reinterpret_cast<const char*>(data), size);
    // Functions that write files, make folders or wait are left out: a fuzz run must not touch
    // the machine or sleep.
    std::string lower = script;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    for (const char* effect : {"text", "dir", "file", "wait", "pause", "sound"})
        if (lower.find(effect) != std::string::npos) return 0;
    static TBasicManager basic;
    std::vector<std::string> output;
    basic.Output = &output;
    basic.Load(script);
    for (int step = 0; step < 20000 && basic.RunState <= rsRunning && !basic.HasError(); ++step) {
        basic.Step();
        if (output.size() > 1000) output.clear();
    }
    std::string value;
    basic.GetVariableText("x", value);
    basic.Output = nullptr;
    return 0;
}
