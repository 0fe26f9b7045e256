// The serial filter wheels' replies on any bytes: a short or long reply reads only with its lead
// byte and its length, and gives a value in its field's range; the packets the wheels are sent
// read back as what they carry.
#include "plugin/picamdesk/wheel/uWheelPackets.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool led = size > 0 && data[0] == 0xA5;
    const int shortValue = ShortWheelReply(data, size);
    if ((shortValue >= 0) != (led && size >= 4) || shortValue > 15) __builtin_trap();
    const int longValue = LongWheelReply(data, size);
    if ((longValue >= 0) != (led && size >= 6) || longValue > 255) __builtin_trap();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (OptecWheelAnswered(text) != (text.find('!') != std::string_view::npos)) __builtin_trap();
    if (size >= 2) {
        const auto shortPacket = ShortWheelPacket(data[0], data[1]);
        if (ShortWheelReply(shortPacket.data(), shortPacket.size()) != (data[1] & 0x0F)) __builtin_trap();
        const auto longPacket = LongWheelPacket(data[0], data[1]);
        if (LongWheelReply(longPacket.data(), longPacket.size()) != data[1]) __builtin_trap();
    }
    return 0;
}
