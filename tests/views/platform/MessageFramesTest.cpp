// The registered messages' frames between programs: what reads as one, and the bytes written.
#include "views/platform/MessageFrames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Bytes(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

} // namespace

TEST(MessageFrames, OnlyAWholeFrameOfAKnownKindReads) {
    const auto sent = EncodeMessageFrame({kSentMessage, -5, int64_t{1} << 40});
    EXPECT_EQ(Bytes(sent.data(), 5), std::string("\x11\0\0\0\x02", 5));
    TMessageFrame frame;
    ASSERT_TRUE(DecodeMessageFrame(sent.data(), sent.size(), frame));
    EXPECT_EQ(frame.Kind, kSentMessage);
    EXPECT_EQ(frame.WParam, -5);
    EXPECT_EQ(frame.LParam, int64_t{1} << 40);

    const std::string good = Bytes(sent.data(), sent.size());
    const std::string bad[] = {
        good.substr(0, 20),                        // cut short
        good + "x",                                // one byte more
        std::string("\x12\0\0\0", 4) + good.substr(4), // another body length
        good.substr(0, 4) + '\x03' + good.substr(5),   // unknown kind
        good.substr(0, 4) + '\x00' + good.substr(5),
    };
    for (const std::string& bytes : bad)
        EXPECT_FALSE(DecodeMessageFrame(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), frame)) << bytes.size();
    EXPECT_FALSE(DecodeMessageFrame(nullptr, kMessageFrameBytes, frame));
}

TEST(MessageFrames, AnswersAreEightLittleEndianBytes) {
    for (const int64_t answer : {int64_t{0}, int64_t{170}, int64_t{-1}, INT64_MIN}) {
        const auto bytes = EncodeMessageAnswer(answer);
        EXPECT_EQ(DecodeMessageAnswer(bytes), answer);
    }
    EXPECT_EQ(Bytes(EncodeMessageAnswer(0x0102).data(), 8), std::string("\x02\x01\0\0\0\0\0\0", 8));
}
