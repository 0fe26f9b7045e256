#pragma once
// The per-user folder of a fuzz target: a private program folder with a "Config" subfolder, so
// nothing is read from or written to home.
#include "FuzzFile.h"
#include "core/LibFolders.h"

#include <filesystem>
#include <string>

inline const std::string& FuzzConfigFolder() {
    static const std::string folder = [] {
        SetProgramFolderOverride(FuzzFolder());
        std::error_code ignored;
        std::filesystem::create_directories(FuzzFolder() + "Config", ignored);
        return FuzzFolder() + "Config/";
    }();
    return folder;
}
