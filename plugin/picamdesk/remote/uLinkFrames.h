#pragma once
// The remote-control link's request frames as they arrive on the socket: code and length as
// little-endian uint32, then that many bytes; and the int32 result that answers each.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t kLinkHeadBytes = 8;
// A request whose text is longer than kMaxLinkText answers 0; a frame longer than kMaxLinkFrame is
// refused and its connection closed.
inline constexpr uint32_t kMaxLinkText = 65500, kMaxLinkFrame = 1 << 20;

enum class TLinkFrameState { Incomplete, Refused, Whole };

struct TLinkFrameHead {
    TLinkFrameState State = TLinkFrameState::Incomplete;
    uint32_t Code = 0;
    uint32_t Length = 0; // the bytes after the head
};

// The frame at the start of the waiting bytes, of which `head` holds the first (up to
// kLinkHeadBytes) and `waiting` counts all.
TLinkFrameHead ReadLinkFrameHead(std::string_view head, uint64_t waiting);
void PutLinkAnswer(int32_t result, char (&answer)[4]);
