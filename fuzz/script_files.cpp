// The script interpreter with its text and file functions, inside a private folder: the script
// runs in a fresh working folder of this process, and a script that could name a path outside
// it (a slash, or a function that makes one) is left out, as are waits, sounds and dialogs.
#include "FuzzFile.h"
#include "ScriptFuzz.h"

#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string script(reinterpret_cast<const char*>(data), size);
    if (script.find_first_of("/\\") != std::string::npos ||
        NamesAnyOf(script, {"chr", "date", "format", "wait", "pause", "sound", "beep", "message", "copytext", "pastetext"}))
        return 0;
    static const std::string folder = FuzzFolder() + "work";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directory(folder, ignored);
    if (::chdir(folder.c_str()) != 0) std::abort();
    static TBasicManager basic;
    RunBounded(basic, script);
    return 0;
}
