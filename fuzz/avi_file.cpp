// Bytes of any kind as an AVI file through the RIFF reader and the frame decoders.
#include "FuzzFile.h"
#include "core/uAvi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TAvi avi;
    const int result = avi.Open(WriteFuzzFile(data, size, ".avi"));
    if (result != aviOpened) {
        if (avi.FrameCount() != 0 || (result != aviNoDecoder && result != aviCannotOpen)) __builtin_trap();
        return 0;
    }
    const int count = avi.FrameCount();
    for (int n : {0, 1, count / 2, count - 1, count}) avi.ReadFrame(n);
    if (avi.ReadFrame(count)) __builtin_trap();
    return 0;
}
