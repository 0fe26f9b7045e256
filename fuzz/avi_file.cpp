// Bytes of any kind as an AVI file through the RIFF reader and the frame decoders.
#include "core/uAvi.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
const std::string& InputName() {
    static const std::string name = [] {
        char pattern[] = "/tmp/velmorix-fuzz-avi-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        return std::string(pattern) + "/input.avi";
    }();
    return name;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(InputName().c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    TAvi avi;
    const int result = avi.Open(InputName());
    if (result != aviOpened) {
        if (avi.FrameCount() != 0 || (result != aviNoDecoder && result != aviCannotOpen)) __builtin_trap();
        return 0;
    }
    const int count = avi.FrameCount();
    for (int n : {0, 1, count / 2, count - 1, count}) avi.ReadFrame(n);
    if (avi.ReadFrame(count)) __builtin_trap();
    return 0;
}
