#pragma once
// The readers take file names: each input is written to one file of this process first.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

inline std::string WriteFuzzFile(const uint8_t* data, std::size_t size, const char* extension) {
    const std::string path = "/tmp/velmorix-fuzz-" + std::to_string(::getpid()) + extension;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    return path;
}
