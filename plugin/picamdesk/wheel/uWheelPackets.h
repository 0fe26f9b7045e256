#pragma once
// The serial filter wheels' packets and what their replies say.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// 0xA5, a, b and their sum.
std::array<uint8_t, 4> ShortWheelPacket(uint8_t a, uint8_t b);
// 0xA5, 3, a, b, 0 and their sum.
std::array<uint8_t, 6> LongWheelPacket(uint8_t a, uint8_t b);
// The low 4 bits of byte 2 of a short reply, or -1 for a reply cut short or without its lead byte.
int ShortWheelReply(const uint8_t* reply, size_t count);
// Byte 3 of a long reply, or -1 likewise.
int LongWheelReply(const uint8_t* reply, size_t count);
// The serial wheel's answer to its mode request holds an exclamation mark.
bool OptecWheelAnswered(std::string_view reply);
