#pragma once
// The readers take file names: each input is written to a file in a private folder of this
// process (mkdtemp), which goes with all its files when the process ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class TFuzzFolder {
public:
    TFuzzFolder() {
        const char* temporary = std::getenv("TMPDIR");
        std::string pattern = std::string(temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp") +
                              "/velmorix-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern + "/";
    }
    ~TFuzzFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TFuzzFolder(const TFuzzFolder&) = delete;
    TFuzzFolder& operator=(const TFuzzFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The folder of this process, with "/" at its end.
inline const std::string& FuzzFolder() {
    static const TFuzzFolder folder;
    return folder.Path();
}

inline void WriteFuzzBytes(const std::string& path, const uint8_t* data, std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The input as the folder's file "input" + extension, replacing the one before.
inline std::string WriteFuzzFile(const uint8_t* data, std::size_t size, const char* extension) {
    const std::string path = FuzzFolder() + "input" + extension;
    WriteFuzzBytes(path, data, size);
    return path;
}
