// The recent-file list on any bytes: its lines, their thumbnails and the list's lines again.
#include "core/uRecentList.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = [] {
        const std::string name = "/tmp/velmorix-fuzz-" + std::to_string(::getpid()) + "-recent/";
        std::error_code ignored;
        std::filesystem::create_directories(name, ignored);
        return name;
    }();
    std::ofstream(folder + std::string(kRecentFileName), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    TRecentList list;
    list.Load(folder);
    list.FileLines();
    return 0;
}
