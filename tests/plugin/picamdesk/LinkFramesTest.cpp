// The link's request frames as the socket holds them: when one is whole, when it is refused,
// and the text its bytes give.
#include "plugin/picamdesk/remote/uLinkFrames.h"

#include <gtest/gtest.h>

namespace {

std::string Head(uint32_t code, uint32_t length) {
    std::string head;
    for (const uint32_t value : {code, length})
        for (int i = 0; i < 4; ++i) head += static_cast<char>(value >> (8 * i));
    return head;
}

} // namespace

TEST(LinkFrames, AFrameIsServedOnlyWhenWholeAndRefusedWhenTooLong) {
    struct Case {
        std::string head;
        uint64_t waiting;
        TLinkFrameState state;
    };
    const Case cases[] = {
        {Head(0xAA33, 0).substr(0, 7), 7, TLinkFrameState::Incomplete},
        {Head(0xAA33, 0), 8, TLinkFrameState::Whole},
        {Head(0xAA31, 5), 12, TLinkFrameState::Incomplete},
        {Head(0xAA31, 5), 13, TLinkFrameState::Whole},
        {Head(0xAA31, 5), 40, TLinkFrameState::Whole},
        {Head(0xAA31, kMaxLinkFrame), 8 + uint64_t{kMaxLinkFrame}, TLinkFrameState::Whole},
        // Refused from its head alone, before its bytes come.
        {Head(0xAA31, kMaxLinkFrame + 1), 8, TLinkFrameState::Refused},
        {Head(0xAA31, 0xFFFFFFFF), 8, TLinkFrameState::Refused},
    };
    for (const Case& c : cases) {
        const TLinkFrameHead frame = ReadLinkFrameHead(c.head, c.waiting);
        EXPECT_EQ(frame.State, c.state) << c.waiting;
        if (c.state != TLinkFrameState::Incomplete) {
            EXPECT_EQ(frame.Code & 0xFF00u, 0xAA00u);
            EXPECT_EQ(uint64_t{frame.Length} + 8 <= c.waiting, c.state == TLinkFrameState::Whole);
        }
    }
}

TEST(LinkFrames, AnswersAreLittleEndian) {
    char answer[4];
    PutLinkAnswer(-2, answer);
    EXPECT_EQ(std::string(answer, 4), "\xFE\xFF\xFF\xFF");
    PutLinkAnswer(170, answer);
    EXPECT_EQ(std::string(answer, 4), std::string("\xAA\0\0\0", 4));
}
