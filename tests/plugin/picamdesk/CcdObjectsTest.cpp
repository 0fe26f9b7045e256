/*
 * Looks up deep-sky objects by catalogue letter and number in a small object file written for the
 * test. Its records follow a pattern, so the coordinates returned reveal which record was read.
 */
#include "plugin/picamdesk/telescope/uCcdObjects.h"

#include "tests/plugin/picamdesk/ObjectFileFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The test deep-sky file in a folder of the home.
struct CcdObjects : ::testing::Test {
    std::string folder = std::string(std::getenv("HOME")) + "/objects/";
    void SetUp() override {
        std::filesystem::create_directories(folder);
        WriteTestObjectFile(folder + "qzdemo2.dat");
        // Drops what an earlier test may have left in memory.
        ForgetObjectFile();
    }
    void TearDown() override { ForgetObjectFile(); }
};

TEST_F(CcdObjects, KindsMapToTheirRecords) {
    struct Case {
        char kind;
        int number, record;
    };
    // IC numbers follow the 7840 NGC records: 7840 + 4725 = 12565, which M 25 shares. Record r has
    // r / 100 degrees, divided by 15 for hours; a magnitude of 0 reads as 99.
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
    // Fixed coordinates, not the file's pattern, whose declinations are negative.
    EXPECT_DOUBLE_EQ(ra, 3.783);
    EXPECT_DOUBLE_EQ(dec, 24.127);
    ASSERT_TRUE(ObjectCoordinates(folder, 'U', 1, ra, mag, dec));
    EXPECT_GT(ra, 0);
}

TEST_F(CcdObjects, UnknownObjectsAndAMissingFileAreNotFound) {
    double ra = 0, mag = 0, dec = 0;
    // Each number is a gap or just outside its range; 13226 = 7840 + 5386 is the last NGC/IC
    // record.
    for (auto [kind, number] : {std::pair{'M', 40}, {'M', 111}, {'N', 0}, {'N', 13227}, {'I', 5387}, {'U', 12922}})
        EXPECT_FALSE(ObjectCoordinates(folder, kind, number, ra, mag, dec)) << kind << number;
    ForgetObjectFile();
    EXPECT_FALSE(ObjectCoordinates(folder + "none/", 'N', 1, ra, mag, dec));
}

} // namespace
