// The remote-control link's request stream on any bytes, arriving in pieces whose sizes the
// first byte chooses: a frame is served only once whole, a refused one ends the stream.
#include "plugin/picamdesk/remote/uLinkFrames.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 64;
    std::string waiting;
    for (size_t at = 1; at < size; at += piece) {
        waiting.append(reinterpret_cast<const char*>(data + at), std::min(piece, size - at));
        for (;;) {
            const TLinkFrameHead frame = ReadLinkFrameHead(std::string_view(waiting).substr(0, kLinkHeadBytes),
                                                           waiting.size());
            if (frame.State == TLinkFrameState::Refused) {
                if (frame.Length <= kMaxLinkFrame) __builtin_trap();
                return 0;
            }
            if (frame.State == TLinkFrameState::Incomplete) {
                if (waiting.size() >= kLinkHeadBytes && waiting.size() - kLinkHeadBytes >= frame.Length) __builtin_trap();
                break;
            }
            if (waiting.size() < kLinkHeadBytes + frame.Length) __builtin_trap();
            char answer[4];
            PutLinkAnswer(static_cast<int32_t>(frame.Code), answer);
            if (std::string(answer, 4) != waiting.substr(0, 4)) __builtin_trap();
            waiting.erase(0, kLinkHeadBytes + frame.Length);
        }
    }
    return 0;
}
