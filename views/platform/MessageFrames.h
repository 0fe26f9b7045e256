#pragma once
// The frames of the registered messages between programs: the body's length (17) as 4 bytes,
// the kind, wParam and lParam as 8 bytes each, all little-endian; a sent message is answered
// with 8 bytes.
#include <array>
#include <cstddef>
#include <cstdint>

enum : uint8_t { kPostedMessage = 1, kSentMessage = 2 };
inline constexpr size_t kMessageFrameBytes = 21, kMessageAnswerBytes = 8;

struct TMessageFrame {
    uint8_t Kind = 0;
    int64_t WParam = 0;
    int64_t LParam = 0;
};

std::array<uint8_t, kMessageFrameBytes> EncodeMessageFrame(const TMessageFrame& frame);
// False for anything but one whole frame of a known kind.
bool DecodeMessageFrame(const uint8_t* bytes, size_t size, TMessageFrame& frame);
std::array<uint8_t, kMessageAnswerBytes> EncodeMessageAnswer(int64_t answer);
int64_t DecodeMessageAnswer(const std::array<uint8_t, kMessageAnswerBytes>& bytes);
