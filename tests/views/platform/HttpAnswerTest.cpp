// An HTTP answer read off a socket is the same answer however its bytes were cut into reads.
#include "views/platform/HttpAnswer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds the pieces until the reader says the answer is over, as the client does.
THttpAnswer ReadInPieces(const std::string& raw, size_t cap, const std::vector<size_t>& cuts) {
    THttpAnswerReader reader(cap);
    size_t at = 0;
    for (size_t cut : cuts) {
        if (reader.Feed(std::string_view(raw).substr(at, cut - at))) return reader.Finish();
        at = cut;
    }
    reader.Feed(std::string_view(raw).substr(at));
    return reader.Finish();
}

std::vector<size_t> EveryByte(size_t size) {
    std::vector<size_t> cuts;
    for (size_t i = 1; i < size; ++i) cuts.push_back(i);
    return cuts;
}

std::string Describe(const THttpAnswer& answer) {
    return answer.Ok ? std::to_string(answer.Status) + " [" + answer.Body + "]" : "failed: " + answer.Error;
}

} // namespace

TEST(HttpAnswer, TheSameAnswerWhateverReadsItComesIn) {
    struct Case {
        std::string raw;
        size_t cap;
        std::string expected;
    };
    // A header that ends right at its cap.
    const std::string longHead = "HTTP/1.1 200 OK\r\nX-Filler: ";
    const std::string atTheCap = longHead + std::string(kMaxHttpHeaderBytes - longHead.size(), 'a') + "\r\n\r\n{}";
    const Case cases[] = {
        // What follows a complete answer does not count towards its cap.
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}and a lot more", 4, "200 [{}]"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\ntrailing bytes", 20, "200 [{}]"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n{\"a\":123}", 8, "failed: HTTP answer too large"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n3\r\nabc\r\n0\r\n\r\n", 12,
         "failed: HTTP answer too large"},
        {"HTTP/1.0 200 OK\r\n\r\nuntil the line closes", 5, "failed: HTTP answer too large"},
        // A length that does not read is no length of 0.
        {"HTTP/1.1 200 OK\r\nContent-Length: twelve\r\n\r\n{\"Value\":1}", 100, "failed: Broken HTTP answer"},
        {"HTTP/1.1 200 OK\r\nContent-Length: -3\r\n\r\n{}", 100, "failed: Broken HTTP answer"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}", 100, "failed: Broken HTTP answer"},
        {atTheCap, kMaxHttpBodyBytes, "200 [{}]"},
        {atTheCap.substr(0, longHead.size()) + "a" + atTheCap.substr(longHead.size()), kMaxHttpBodyBytes,
         "failed: HTTP header too long"},
    };
    for (const Case& c : cases) {
        const std::string name = c.raw.substr(0, 80);
        EXPECT_EQ(Describe(ReadInPieces(c.raw, c.cap, {})), c.expected) << name;
        EXPECT_EQ(Describe(ReadInPieces(c.raw, c.cap, EveryByte(c.raw.size()))), c.expected) << name;
        if (c.raw.size() > 200) continue;
        for (size_t cut = 1; cut < c.raw.size(); ++cut)
            EXPECT_EQ(Describe(ReadInPieces(c.raw, c.cap, {cut})), c.expected) << name << " cut at " << cut;
    }
}
