#pragma once
// The message a second start sends to the running program: a 32-bit little-endian length of what
// follows, then the 32-bit data code 2624 and the file name as UTF-16 (little-endian) with its
// terminating zero. The reader takes bytes as they arrive and refuses anything malformed. The
// running program answers each message with the 32-bit little-endian data code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t kOpenFileDataCode = 2624;
// Longer than any path the system accepts, small enough that a stranger cannot make us hoard memory.
inline constexpr uint32_t kMaxInstanceMessageBytes = 65536;

std::vector<uint8_t> EncodeInstanceMessage(const std::u16string& text);
inline constexpr size_t kInstanceAckBytes = 4;
std::vector<uint8_t> EncodeInstanceAck();
// True when the first kInstanceAckBytes at bytes are an acknowledgement.
bool IsInstanceAck(const uint8_t* bytes);

class TInstanceMessageReader {
public:
    // Adds received bytes; complete messages move to the texts. False once the stream is broken
    // (a length out of range, another data code, an odd size, a missing terminator or a zero
    // inside the text); the connection should then be dropped.
    bool Feed(const uint8_t* data, size_t size);
    bool Broken() const { return broken_; }
    // The texts completed so far, in order; taking them empties the list.
    std::vector<std::u16string> TakeTexts();
    // The complete messages read so far, empty ones too.
    size_t MessageCount() const { return messages_; }

private:
    bool ParseOne();

    std::vector<uint8_t> buffer_;
    std::size_t offset_ = 0; // of the first byte not parsed yet
    std::vector<std::u16string> texts_;
    size_t messages_ = 0;
    bool broken_ = false;
};
