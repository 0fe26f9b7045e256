#include "atlas/uUsnoProviders.h"

#include "AtlasTestSupport.h"
#include "CatalogFixtures.h"
#include "CatalogTestSupport.h"

#include <map>
#include <string>
#include <vector>

namespace {

// A zone file and its accelerator with stars at these RAs and dec; the words are their magnitudes.
void WriteZone(const TTempFolder& folder, int zone, const std::vector<double>& ras, double dec,
               const std::vector<int32_t>& words, const std::string& tail = {}) {
    std::string bytes;
    for (std::size_t i = 0; i < ras.size(); ++i) bytes += UsnoRecord(ras[i], dec, words[i]);
    const std::string name = UsnoZoneFileName(zone);
    WriteTestFile(folder, name, bytes + tail);
    WriteTestFile(folder, name.substr(0, name.size() - 4) + ".acc", UsnoAccelerator(ras));
}

class UsnoProvider : public ::testing::Test {
protected:
    void Use(const TTempFolder& folder, int band = 0) {
        ASSERT_TRUE(provider.Open());
        AssignCatalog(provider, folder.Path(), {.MaxMagnitude = 60, .Band = band});
    }
    std::vector<TSkyItem> Found(double ra, double dec, double radius) { return FoundItems(provider, ra, dec, radius, 60); }
    TUsnoAProvider provider;
};

} // namespace

TEST(UsnoFiles, ZoneNamesAndMagnitudeWords) {
    EXPECT_EQ(UsnoZoneFileName(1), "zone0000.cat");
    EXPECT_EQ(UsnoZoneFileName(13), "zone0900.cat");
    EXPECT_EQ(UsnoZoneFileName(24), "zone1725.cat");
    EXPECT_EQ(UsnoMagnitude(-1234567, 0), 567);
    EXPECT_EQ(UsnoMagnitude(-1234567, 1), 234);
    EXPECT_EQ(UsnoMagnitude(1234567, 2), 567);
    EXPECT_EQ(UsnoMagnitude(INT32_MIN, 1), 483);
}

TEST(UsnoFiles, WindowsFollowTheAccelerator) {
    // Bins of 10000 records each: the zone ends at record 960000, the end value is 960001.
    TTempFolder folder;
    std::string text;
    for (int bin = 0; bin < 96; ++bin) {
        char line[64];
        std::snprintf(line, sizeof line, "%5.2f   %10d   %9d\n", bin * 0.25, bin * 10000 + 1, 10000);
        text += line;
    }
    WriteTestFile(folder, "zone0900.acc", text);
    ASSERT_TRUE(LoadUsnoAccelerator(13, folder.Path() + "zone0900.cat"));
    const struct {
        double ra;
        bool second;
        int64_t first, count;
    } cases[] = {
        {359.99, false, 900000, 60000}, // between the last bin's start and the end value
        {359.99, true, 600000, 300000}, // near the window's lower edge: the window before
        {360, false, 0, 300000},        // 360 is 0h, not past the table
        {-0.01, false, 900000, 60000},
        {100, false, 0, 300000},
        {100, true, 300000, 300000}, // near the upper edge: the window after
        {200, true, 300000, 300000},
    };
    for (const auto& c : cases) {
        int64_t first = 0, count = 0;
        UsnoWindow(kUsnoWindow, 13, c.second, c.ra, first, count);
        EXPECT_EQ(first, c.first) << c.ra << " " << c.second;
        EXPECT_EQ(count, c.count) << c.ra << " " << c.second;
        EXPECT_EQ(UsnoWindowStart(kUsnoWindow, 13, c.second, c.ra), c.first);
    }
    // A short accelerator is refused; the zone's table does not survive it.
    WriteTestFile(folder, "zone0900.acc", text.substr(0, 10 * 31));
    EXPECT_FALSE(LoadUsnoAccelerator(13, folder.Path() + "ZONE0900.cat"));
    WriteTestFile(folder, "zone0900.acc", text.substr(0, 95 * 31) + "23.75      x   2\n");
    EXPECT_FALSE(LoadUsnoAccelerator(13, folder.Path() + "zone0900.cat"));
}

TEST_F(UsnoProvider, StarsAcrossZeroHoursAndTheirMagnitudes) {
    TTempFolder folder;
    WriteZone(folder, 13, {0.005, 100, 359.995}, 3, {-1234567, 12345, 1050});
    Use(folder);
    std::vector<TSkyItem> items = Found(0, 3, 0.05);
    EXPECT_EQ(provider.StatusText, "");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_NEAR(items[0].RA, 0.005, 1e-9);
    EXPECT_NEAR(items[0].Dec, 3, 1e-9);
    EXPECT_FLOAT_EQ(items[0].Magnitude, 56.7f);
    EXPECT_FLOAT_EQ(items[1].Magnitude, 5.0f);
    EXPECT_EQ(items[0].Name, "USNO");
    EXPECT_EQ(items[0].Source, 2);
    EXPECT_EQ(items[0].Kind, kSkyStar);
    Use(folder, 1);
    items = Found(0, 3, 0.05);
    // Blue: 23.4 for the first star; the second has one of 0.1, which no star has.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FLOAT_EQ(items[0].Magnitude, 23.4f);
    EXPECT_EQ(items[0].Size1, 1);
}

TEST_F(UsnoProvider, MissingAndBadFilesLeaveTheOtherZones) {
    TTempFolder folder;
    // Zone 12 is fine; zone 13 has a ten-line accelerator.
    WriteZone(folder, 12, {10, 10.01}, -0.1, {150, 160});
    WriteTestFile(folder, "zone0900.cat", UsnoRecord(10, 0.1, 150));
    WriteTestFile(folder, "zone0900.acc", UsnoAccelerator({10}, 10));
    Use(folder);
    EXPECT_EQ(Found(10, 0, 0.5).size(), 2u);
    EXPECT_EQ(provider.StatusText, "USNO #9 " + folder.Path());
    TTempFolder empty;
    Use(empty);
    EXPECT_TRUE(Found(10, 0, 0.5).empty());
    EXPECT_EQ(provider.StatusText, "USNO #9 " + empty.Path());
    EXPECT_TRUE(provider.Close());
}

TEST_F(UsnoProvider, WindowsPastTheFileAndAnotherFolder) {
    // The accelerator counts ten stars, the file holds three and a part: the three are read.
    TTempFolder short_, full;
    WriteZone(short_, 13, {10, 10.001, 10.002}, 1, {150, 150, 150}, "abc");
    WriteTestFile(short_, "zone0900.acc", UsnoAccelerator(std::vector<double>(10, 10.0)));
    std::vector<double> ras;
    for (int i = 0; i < 10; ++i) ras.push_back(10 + 0.001 * i);
    WriteZone(full, 13, ras, 1, std::vector<int32_t>(10, 150));
    Use(short_);
    EXPECT_EQ(Found(10, 1, 0.05).size(), 3u);
    // The same zone in another folder: its own accelerator, all ten stars.
    Use(full);
    EXPECT_EQ(Found(10, 1, 0.05).size(), 10u);
    EXPECT_EQ(provider.StatusText, "");
}

TEST_F(UsnoProvider, SearchesNearZoneEdgesReturnTheWholeCircle) {
    // Stars along RA 180 across the edges of zones 12 | 13 (Dec 0) and 13 | 14 (Dec +7.5).
    const std::vector<double> decs = {-0.79, -0.49, -0.21, -0.19, -0.01, 0.01, 0.19, 0.21, 0.49, 0.51, 0.79,
                                      6.69, 7.01, 7.29, 7.31, 7.49, 7.51, 7.69, 7.71, 7.99, 8.31};
    TTempFolder folder;
    std::map<int, std::pair<std::vector<double>, std::string>> zones;
    for (std::size_t i = 0; i < decs.size(); ++i) {
        const double ra = 180 + 0.0001 * static_cast<double>(i);
        auto& [ras, bytes] = zones[static_cast<int>((decs[i] + 90) / 7.5) + 1];
        ras.push_back(ra);
        bytes += UsnoRecord(ra, decs[i], 150);
    }
    for (const auto& [zone, stars] : zones) {
        const std::string name = UsnoZoneFileName(zone);
        WriteTestFile(folder, name, stars.second);
        WriteTestFile(folder, name.substr(0, name.size() - 4) + ".acc", UsnoAccelerator(stars.first));
    }
    Use(folder);
    ExpectWholeCirclesAlongMeridian(provider, 180.001, decs, {0.3, -0.3, 0.0, 7.2, 7.8, 7.5});
    EXPECT_EQ(provider.StatusText, "");
}
