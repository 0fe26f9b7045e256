// Bytes of any kind as a ".fits" file through the FITS reader, and what it reads back through
// the writer and the reader again.
#include "core/ImaColor.h"
#include "core/ImaFits.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/velmorix-fuzz-fits-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        return std::string(pattern) + "/";
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = Folder() + "input.fits", output = Folder() + "output.fits";
    std::FILE* file = std::fopen(input.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    TQImage image;
    try {
        LoadFitsFile(image, input);
    } catch (const EImageOutOfMemory&) {
        return 0;
    }
    if (!(image.StatusFlags & sfRecognised)) return 0;
    if (image.GetWidth() > kMaxImageSide || image.GetHeight() > kMaxImageSide) __builtin_trap();
    if (!SaveFitsFile(image, output)) __builtin_trap();
    TQImage back;
    LoadFitsFile(back, output);
    if (back.StatusFlags != (sfRecognised | sfHeaderKeys) || !back.SameSizeAs(image, true)) __builtin_trap();
    return 0;
}
