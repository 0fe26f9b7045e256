// The script interpreter on any text: loading it and stepping it a bounded number of times.
#include "ScriptFuzz.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string script(reinterpret_cast<const char*>(data), size);
    // Functions that write files, make folders or wait are left out: a fuzz run must not touch
    // the machine or sleep.
    if (NamesAnyOf(script, {"text", "dir", "file", "wait", "pause", "sound"})) return 0;
    static TBasicManager basic;
    RunBounded(basic, script);
    std::string value;
    basic.GetVariableText("x", value);
    return 0;
}
