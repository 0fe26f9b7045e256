// The serial wheels' replies: what reads as a value and what is refused.
#include "plugin/picamdesk/wheel/uWheelPackets.h"

#include <gtest/gtest.h>

#include <string>

TEST(WheelPackets, RepliesReadOnlyWhenWholeWithTheirLeadByte) {
    struct Case {
        std::string reply;
        int shortValue, longValue;
    };
    const Case cases[] = {
        {std::string("\xA5\x00\x37\x00", 4), 7, -1},
        {std::string("\xA5\x00\x00\x42\x00\x00", 6), 0, 0x42},
        {std::string("\xA5\x00\x37", 3), -1, -1},
        {std::string("\x5A\x00\x37\x00\x00\x00", 6), -1, -1},
        {"", -1, -1},
    };
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.reply.data());
        EXPECT_EQ(ShortWheelReply(bytes, c.reply.size()), c.shortValue) << c.reply.size();
        EXPECT_EQ(LongWheelReply(bytes, c.reply.size()), c.longValue) << c.reply.size();
    }
    EXPECT_TRUE(OptecWheelAnswered("OK!"));
    EXPECT_FALSE(OptecWheelAnswered(""));
}

TEST(WheelPackets, PacketsEndWithTheirSum) {
    const auto shortPacket = ShortWheelPacket(0xF0, 0x20);
    EXPECT_EQ(shortPacket, (std::array<uint8_t, 4>{0xA5, 0xF0, 0x20, 0xB5}));
    const auto longPacket = LongWheelPacket(17, 3);
    EXPECT_EQ(longPacket, (std::array<uint8_t, 6>{0xA5, 3, 17, 3, 0, 0xBC}));
}
