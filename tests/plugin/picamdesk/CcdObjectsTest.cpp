#include "plugin/picamdesk/uCcdObjects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// A deep-sky file whose record n lies at RA n / 100 degrees, Dec -n / 1000 degrees, magnitude n mod 16.
struct CcdObjects : ::testing::Test {
    std::string folder = std::string(std::getenv("HOME")) + "/objects/";
    void SetUp() override {
        std::filesystem::create_directories(folder);
        std::vector<char> bytes(13226 * 16, 0);
        for (int n = 1; n <= 13226; ++n) {
            const int32_t ra = n * 10000, dec = -n * 1000;
            char* r = bytes.data() + (n - 1) * 16;
            std::memcpy(r, &ra, 4);
            std::memcpy(r + 4, &dec, 4);
            r[15] = static_cast<char>(n % 16);
        }
        std::ofstream(folder + "qzdemo2.dat", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ForgetObjectFile();
    }
    void TearDown() override { ForgetObjectFile(); }
};

TEST_F(CcdObjects, KindsMapToTheirRecords) {
    struct Case {
        char kind;
        int number, record;
    };
    for (const Case& c : {Case{'I', 4725, 12565}, Case{'M', 25, 12565}, Case{'M', 24, 6603}, Case{'M', 102, 5457},
                          Case{'m', 31, 224}, Case{'N', 7000, 7000}}) {
        double ra = 0, mag = 0, dec = 0;
        ASSERT_TRUE(ObjectCoordinates(folder, c.kind, c.number, ra, mag, dec)) << c.kind << c.number;
        EXPECT_NEAR(ra, c.record / 100.0 / 15, 1e-9) << c.kind << c.number;
        EXPECT_NEAR(dec, -c.record / 1000.0, 1e-9);
        EXPECT_EQ(mag, c.record % 16 == 0 ? 99 : c.record % 16);
    }
    double ra = 0, mag = 0, dec = 0;
    ASSERT_TRUE(ObjectCoordinates(folder, 'M', 45, ra, mag, dec));
    EXPECT_DOUBLE_EQ(ra, 3.783);
    EXPECT_DOUBLE_EQ(dec, 24.127);
    ASSERT_TRUE(ObjectCoordinates(folder, 'U', 1, ra, mag, dec));
    EXPECT_GT(ra, 0);
}

TEST_F(CcdObjects, UnknownObjectsAndAMissingFileAreNotFound) {
    double ra = 0, mag = 0, dec = 0;
    for (auto [kind, number] : {std::pair{'M', 40}, {'M', 111}, {'N', 0}, {'N', 13227}, {'I', 5387}, {'U', 12922}})
        EXPECT_FALSE(ObjectCoordinates(folder, kind, number, ra, mag, dec)) << kind << number;
    ForgetObjectFile();
    EXPECT_FALSE(ObjectCoordinates(folder + "none/", 'N', 1, ra, mag, dec));
}

} // namespace
