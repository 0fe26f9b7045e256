#include "plugin/picamdesk/remote/uLinkFrames.h"

namespace {

uint32_t LinkLE32(std::string_view bytes) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
    return value;
}

} // namespace

TLinkFrameHead ReadLinkFrameHead(std::string_view head, uint64_t waiting) {
    TLinkFrameHead frame;
    if (head.size() < kLinkHeadBytes || waiting < kLinkHeadBytes) return frame;
    frame.Code = LinkLE32(head);
    frame.Length = LinkLE32(head.substr(4));
    if (frame.Length > kMaxLinkFrame)
        frame.State = TLinkFrameState::Refused;
    else if (waiting - kLinkHeadBytes >= frame.Length)
        frame.State = TLinkFrameState::Whole;
    return frame;
}

void PutLinkAnswer(int32_t result, char (&answer)[4]) {
    for (int i = 0; i < 4; ++i) answer[i] = static_cast<char>(static_cast<uint32_t>(result) >> (8 * i));
}
