#include "plugin/devices/uNexStarPosition.h"

#include <cctype>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr double kTurn = 16777215;
constexpr int32_t kQuarterTurn = 0x400000;

bool Hex(const std::string& reply, size_t from, size_t count, uint32_t& value) {
    value = 0;
    for (size_t i = from; i < from + count; ++i) {
        const int c = std::toupper(static_cast<unsigned char>(reply[i]));
        if (!std::isxdigit(c)) return false;
        value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    return true;
}

} // namespace

std::string EncodeNexStarPosition(char letter, double raHours, double dec, TNexStarMode mode) {
    const auto ra = static_cast<uint32_t>(std::lround(raHours * kTurn / 24));
    auto de = static_cast<int32_t>(std::lround(dec * kTurn / 360));
    if (de < 0) de += static_cast<int32_t>(kTurn);
    const auto d = static_cast<uint32_t>(de);
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    char text[32];
    switch (mode) {
    case TNexStarMode::Bits32:
        std::snprintf(text, sizeof text, "%c%08X,%08X", lower, ra * 256u, d * 256u);
        return text;
    case TNexStarMode::Bits16:
        std::snprintf(text, sizeof text, "%c%04X,%04X", upper, ra / 256u, d / 256u);
        return text;
    case TNexStarMode::Raw:
        break;
    }
    const uint32_t r16 = ra / 256u, d16 = d / 256u;
    return {upper, static_cast<char>(r16 >> 8), static_cast<char>(r16 & 0xFF), static_cast<char>(d16 >> 8),
            static_cast<char>(d16 & 0xFF)};
}

bool DecodeNexStarPosition(const std::string& reply, TNexStarMode mode, double& raHours, double& dec) {
    raHours = dec = 0;
    uint32_t ra = 0, de = 0;
    switch (mode) {
    case TNexStarMode::Bits32:
        if (reply.size() <= 16 || reply[8] != ',' || !Hex(reply, 0, 8, ra) || !Hex(reply, 9, 8, de)) return false;
        break;
    case TNexStarMode::Bits16:
        if (reply.size() <= 8 || reply[4] != ',' || !Hex(reply, 0, 4, ra) || !Hex(reply, 5, 4, de)) return false;
        ra <<= 16;
        de <<= 16;
        break;
    case TNexStarMode::Raw: {
        if (reply.size() != 4) return false;
        auto byte = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(reply[i])); };
        ra = (byte(0) << 24) | (byte(1) << 16);
        de = (byte(2) << 24) | (byte(3) << 16);
        break;
    }
    }
    // A quarter turn either way is the pole; a declination beyond it is no position.
    const int32_t turns = static_cast<int32_t>(de) / 256;
    if (std::abs(turns) > kQuarterTurn) return false;
    raHours = (ra / 256u) / kTurn * 24;
    dec = turns / kTurn * 360;
    return true;
}
