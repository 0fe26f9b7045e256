#include "views/platform/MessageFrames.h"

namespace {

constexpr uint32_t kMessageFrameBody = kMessageFrameBytes - 4;

void PutMessageLE(uint8_t* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetMessageLE(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
    return value;
}

} // namespace

std::array<uint8_t, kMessageFrameBytes> EncodeMessageFrame(const TMessageFrame& frame) {
    std::array<uint8_t, kMessageFrameBytes> bytes{};
    PutMessageLE(bytes.data(), kMessageFrameBody, 4);
    bytes[4] = frame.Kind;
    PutMessageLE(bytes.data() + 5, static_cast<uint64_t>(frame.WParam), 8);
    PutMessageLE(bytes.data() + 13, static_cast<uint64_t>(frame.LParam), 8);
    return bytes;
}

bool DecodeMessageFrame(const uint8_t* bytes, size_t size, TMessageFrame& frame) {
    if (bytes == nullptr || size != kMessageFrameBytes || GetMessageLE(bytes, 4) != kMessageFrameBody) return false;
    const uint8_t kind = bytes[4];
    if (kind != kPostedMessage && kind != kSentMessage) return false;
    frame.Kind = kind;
    frame.WParam = static_cast<int64_t>(GetMessageLE(bytes + 5, 8));
    frame.LParam = static_cast<int64_t>(GetMessageLE(bytes + 13, 8));
    return true;
}

std::array<uint8_t, kMessageAnswerBytes> EncodeMessageAnswer(int64_t answer) {
    std::array<uint8_t, kMessageAnswerBytes> bytes{};
    PutMessageLE(bytes.data(), static_cast<uint64_t>(answer), 8);
    return bytes;
}

int64_t DecodeMessageAnswer(const std::array<uint8_t, kMessageAnswerBytes>& bytes) {
    return static_cast<int64_t>(GetMessageLE(bytes.data(), 8));
}
