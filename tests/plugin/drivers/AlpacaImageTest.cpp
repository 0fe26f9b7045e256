// Hostile Alpaca image answers: sizes that wrap, planes without end, frames larger than the
// exposure, a few bytes that claim gigabytes, and the JSON form's memory. The cases that crashed
// or took the machine's memory run in a child process of their own.
#include "plugin/drivers/alpaca/AlpacaImage.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// An ImageBytes header (metadata version 1, data at 44) and `bytes` zero bytes of elements.
std::string Header(int type, int rank, int32_t d1, int32_t d2, int32_t d3, size_t bytes) {
    const int32_t header[11] = {1, 0, 0, 0, 44, 0, type, rank, d1, d2, d3};
    return std::string(reinterpret_cast<const char*>(header), sizeof header) + std::string(bytes, '\0');
}

// The reading of the body in a child process that may take at most `limitMb` of new memory;
// its exit code 0 for a refusal with a reason, 1 for a frame read, 2 for a refusal without one.
int ReadInChild(const std::string& body, int maxWidth, int maxHeight, long limitMb) {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    limit.rlim_cur = now + static_cast<rlim_t>(limitMb) * 1024 * 1024;
    setrlimit(RLIMIT_AS, &limit);
    TCameraFrame frame;
    std::string error;
    const bool read = ReadAlpacaImage(body, frame, error, maxWidth, maxHeight);
    return read ? 1 : error.empty() ? 2 : 0;
}

TEST(AlpacaImageHostile, AnswersThatClaimMoreThanTheyHoldAreRefusedInTheirOwnMemory) {
    const struct {
        const char* name;
        std::string body;
        int maxWidth, maxHeight;
    } cases[] = {
        // The planes' count wraps the byte count past 2^64 and points reads 17 GB past the body.
        {"58153 x 18599 x 2131905829 planes of Double", Header(3, 3, 58153, 18599, 2131905829, 4096),
         kAlpacaLargestSide, kAlpacaLargestSide},
        {"65535 x 65535 Int32 in 44 bytes", Header(2, 2, 65535, 65535, 0, 0), kAlpacaLargestSide, kAlpacaLargestSide},
        {"a negative plane count", Header(8, 3, 4, 3, -1, 64), kAlpacaLargestSide, kAlpacaLargestSide},
        {"five planes", Header(8, 3, 4, 3, 5, 4 * 3 * 5 * 2), kAlpacaLargestSide, kAlpacaLargestSide},
        {"wider than the exposure", Header(8, 2, 65, 48, 0, 65 * 48 * 2), 64, 48},
        {"a JSON column taller than the exposure", R"({"Value":[[1,2,3,4]],"ErrorNumber":0})", 4, 3},
        {"a JSON image wider than the exposure", R"({"Value":[[1],[2],[3]],"ErrorNumber":0})", 2, 3},
        {"a JSON pixel of five planes", R"({"Value":[[[1,2,3,4,5]]],"ErrorNumber":0})", 4, 3},
        {"a JSON image nested without end", std::string(100000, '[') , 4, 3},
        {"a JSON value nested without end beside it", R"({"Other":)" + std::string(100000, '['), 4, 3},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(std::exit(ReadInChild(c.body, c.maxWidth, c.maxHeight, 64)), ::testing::ExitedWithCode(0), "")
            << c.name;
}

TEST(AlpacaImageHostile, AFrameAsLargeAsTheExposureReads) {
    for (const std::string& body : {Header(8, 3, 4, 3, 4, 4 * 3 * 4 * 2),
                                    std::string(R"({"Value":[[1,2,3],[4,5,6],[7,8,9],[10,11,12]],"ErrorNumber":0})")}) {
        TCameraFrame frame;
        std::string error;
        EXPECT_TRUE(ReadAlpacaImage(body, frame, error, 4, 3)) << error;
        EXPECT_EQ(frame.Width, 4);
        EXPECT_EQ(frame.Height, 3);
    }
}

// The JSON form took 11 times its size through a document; read straight into the frame it
// takes the frame and the columns as they came, 4 bytes a pixel.
TEST(AlpacaImageHostile, TheJsonFormTakesLittleMoreThanItsFrame) {
    constexpr int kWidth = 1500, kHeight = 1000;
    std::string body = R"({"Type":2,"Rank":2,"Value":[)";
    for (int x = 0; x < kWidth; ++x) {
        body += x == 0 ? "[" : ",[";
        for (int y = 0; y < kHeight; ++y) body += (y == 0 ? "" : ",") + std::to_string(10000 + (x + y) % 50000);
        body += "]";
    }
    body += R"(],"ErrorNumber":0,"ErrorMessage":""})";
    const long bodyMb = static_cast<long>(body.size() >> 20);
    // The frame and the columns: 6 MB; a document of the body: about 60 MB.
    EXPECT_EXIT(std::exit(ReadInChild(body, kWidth, kHeight, 16) == 1 ? 0 : 3), ::testing::ExitedWithCode(0), "")
        << bodyMb << " MB of JSON";
    TCameraFrame frame;
    std::string error;
    ASSERT_TRUE(ReadAlpacaImage(body, frame, error, kWidth, kHeight)) << error;
    EXPECT_EQ(frame.Pixels[static_cast<size_t>(7 * kWidth + 5)], 10012);
}

} // namespace
