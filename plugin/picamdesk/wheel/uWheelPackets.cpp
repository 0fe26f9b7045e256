#include "plugin/picamdesk/wheel/uWheelPackets.h"

namespace {

constexpr uint8_t kWheelLead = 0xA5;

} // namespace

std::array<uint8_t, 4> ShortWheelPacket(uint8_t a, uint8_t b) {
    return {kWheelLead, a, b, static_cast<uint8_t>(kWheelLead + a + b)};
}

std::array<uint8_t, 6> LongWheelPacket(uint8_t a, uint8_t b) {
    return {kWheelLead, 3, a, b, 0, static_cast<uint8_t>(kWheelLead + 3 + a + b)};
}

int ShortWheelReply(const uint8_t* reply, size_t count) {
    if (reply == nullptr || count < 4 || reply[0] != kWheelLead) return -1;
    return reply[2] & 0x0F;
}

int LongWheelReply(const uint8_t* reply, size_t count) {
    if (reply == nullptr || count < 6 || reply[0] != kWheelLead) return -1;
    return reply[3];
}

bool OptecWheelAnswered(std::string_view reply) { return reply.find('!') != std::string_view::npos; }
