// The script interpreter with its text and file functions, inside a private folder: the script
// runs in a fresh working folder of this process, and a script that could name a path outside
// it (a slash, or a function that makes one) is left out, as are waits, sounds and dialogs.
#include "FuzzFile.h"
#include "plugin/script/uBasicManager.h"

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string script(reinterpret_cast<const char*>(data), size);
    std::string lower = script;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (lower.find_first_of("/\\") != std::string::npos) return 0;
    for (const char* effect : {"chr", "date", "format", "wait", "pause", "sound", "beep", "message", "copytext",
                               "pastetext"})
        if (lower.find(effect) != std::string::npos) return 0;
    static const std::string folder = FuzzFolder() + "work";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directory(folder, ignored);
    if (::chdir(folder.c_str()) != 0) std::abort();
    static TBasicManager basic;
    std::vector<std::string> output;
    basic.Output = &output;
    basic.Load(script);
    for (int step = 0; step < 20000 && basic.RunState <= rsRunning && !basic.HasError(); ++step) {
        basic.Step();
        if (output.size() > 1000) output.clear();
    }
    basic.Output = nullptr;
    return 0;
}
