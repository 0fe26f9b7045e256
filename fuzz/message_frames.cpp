// The registered-message frames of other programs on any bytes: only a whole frame of a known
// kind reads, and one that reads is written back byte for byte; answers round-trip likewise.
#include "views/platform/MessageFrames.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMessageFrame frame;
    if (DecodeMessageFrame(data, size, frame)) {
        if (size != kMessageFrameBytes) __builtin_trap();
        if (frame.Kind != kPostedMessage && frame.Kind != kSentMessage) __builtin_trap();
        if (std::memcmp(EncodeMessageFrame(frame).data(), data, size) != 0) __builtin_trap();
    }
    std::array<uint8_t, kMessageAnswerBytes> answer{};
    std::copy_n(data, std::min(size, answer.size()), answer.begin());
    if (EncodeMessageAnswer(DecodeMessageAnswer(answer)) != answer) __builtin_trap();
    return 0;
}
