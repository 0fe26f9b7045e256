#include "atlas/uGscProvider.h"

#include "AtlasTestSupport.h"
#include "CatalogFixtures.h"
#include "CatalogTestSupport.h"
#include "core/LibNumeric.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

class GscProvider : public ::testing::Test {
protected:
    void Use(const TTempFolder& folder, bool nonStars = false) {
        ASSERT_TRUE(provider.Open());
        AssignCatalog(provider, folder.Path(), {.MaxMagnitude = 16, .NonStars = nonStars});
    }
    std::vector<TSkyItem> Found(double ra, double dec, double radius, double limit = 20) {
        return FoundItems(provider, ra, dec, radius, limit);
    }
    TOldGscProvider provider;
};

} // namespace

TEST(GscFiles, RegionFileNames) {
    const struct {
        double ra, dec;
        const char* name;
    } cases[] = {
        {10, 7.4, "N0000_02.cat"},   {10, -80, "S7500_00.cat"},  {359, -80, "S7500_11.cat"},
        {360, 0, "N0000_00.cat"},    {-1, 0, "N0000_71.cat"},    {0, 89.9, "N8230_00.cat"},
        {0, -7.5, "S0730_00.cat"},   {12, 38, "N3730_02.cat"},   {100, 0, "N0000_20.cat"},
        {359.99, -90, "S8230_01.cat"}, {359.999, 60, "N6000_35.cat"},
    };
    for (const auto& c : cases) EXPECT_EQ(GscRegionFileName(c.ra, c.dec), c.name) << c.ra << " " << c.dec;
}

TEST_F(GscProvider, RegionsAcrossZeroHours) {
    TTempFolder folder;
    WriteTestFile(folder, "N0000_00.CAT", GscRecord(0.2, 3, 1000) + GscRecord(0.1, 3, 1200, 3) + GscRecord(0.1, 3.6, 1000));
    WriteTestFile(folder, "n0000_71.cat", GscRecord(359.8, 3.1, 1550) + GscRecord(359.9, 3.2, 1700));
    Use(folder);
    std::vector<TSkyItem> items = Found(0, 3, 0.5);
    EXPECT_EQ(provider.StatusText, "");
    ASSERT_EQ(items.size(), 2u);
    // The region loaded last is first in the cache.
    EXPECT_NEAR(items[0].RA, 0.2, 1e-9);
    EXPECT_NEAR(items[0].Dec, 3, 1e-9);
    EXPECT_FLOAT_EQ(items[0].Magnitude, 10);
    EXPECT_EQ(items[0].Name, "GSC");
    EXPECT_EQ(items[0].Source, 1);
    EXPECT_FLOAT_EQ(items[0].Value2, 1.2f);
    EXPECT_FLOAT_EQ(items[0].Value3, 0.09f);
    EXPECT_NEAR(items[1].RA, 359.8, 1e-9);
    EXPECT_FLOAT_EQ(items[1].Magnitude, 15.5f);
    // Non-stars with the option; the limit below the options' maximum.
    Use(folder, true);
    EXPECT_EQ(Found(0, 3, 0.5).size(), 3u);
    EXPECT_EQ(Found(0, 3, 0.5, 11).size(), 1u);
}

TEST_F(GscProvider, MissingAndShortRegions) {
    TTempFolder folder;
    // At +7.4 the upper Dec probe lies in band 0730, which is missing; the lower one still gives hits.
    WriteTestFile(folder, "N0000_02.cat", GscRecord(10, 7.4, 900) + GscRecord(10.1, 7.3, 900) + std::string(11, 'x'));
    Use(folder);
    EXPECT_EQ(Found(10, 7.4, 0.5).size(), 2u);
    EXPECT_EQ(provider.StatusText, "GSC " + folder.Path());
    TTempFolder empty;
    Use(empty);
    EXPECT_TRUE(Found(10, 7.4, 0.5).empty());
    EXPECT_EQ(provider.StatusText, "GSC " + empty.Path());
    TSkyItem item;
    item.Name = "kept";
    provider.GetItem(0, item);
    EXPECT_EQ(item.Name, "kept");
    EXPECT_TRUE(provider.Close());
}

TEST_F(GscProvider, SearchesNearBandEdgesReturnTheWholeCircle) {
    // Stars along RA 180 across the band edges at Dec 0 (N | S) and +-7.5, in four regions.
    const std::vector<double> decs = {-8.01, -7.69, -7.51, -7.49, -7.29, -0.79, -0.49, -0.21, -0.19, -0.01, 0.01,
                                      0.19,  0.21,  0.49,  0.51,  0.79,  7.01,  7.29,  7.31,  7.49,  7.51, 7.71, 7.99};
    TTempFolder folder;
    std::map<std::string, std::string> regions;
    for (std::size_t i = 0; i < decs.size(); ++i) {
        const double ra = 180 + 0.0001 * static_cast<double>(i);
        regions[GscRegionFileName(ra, decs[i])] += GscRecord(ra, decs[i], 1000);
    }
    ASSERT_EQ(regions.size(), 4u);
    for (const auto& [name, bytes] : regions) WriteTestFile(folder, name, bytes);
    Use(folder);
    ExpectWholeCirclesAlongMeridian(provider, 180.001, decs, {0.3, -0.3, 0.0, 7.2, 7.8, -7.2, -7.8});
}

TEST_F(GscProvider, AWideSearchOverManyBandsFindsEveryStarOfTheCircle) {
    // A 15 degree circle round RA 180, Dec 0 reaches five bands, each probed at three regions:
    // stars along its meridian, and one too faint to show in every other region it probes.
    TTempFolder folder;
    std::map<std::string, std::string> regions;
    std::vector<double> decs;
    for (double dec = -14; dec <= 14; dec += 1) {
        regions[GscRegionFileName(180, dec)] += GscRecord(180, dec, 1000);
        decs.push_back(dec);
    }
    const double across = 15 / std::cos(15 * kDegree);
    for (const double dec : {-11.25, -3.75, 3.75, 11.25, 15.0})
        for (const double ra : {180 - across, 180 + across})
            regions[GscRegionFileName(ra, dec)] += GscRecord(ra, dec, 1900);
    regions[GscRegionFileName(180, 15)] += GscRecord(180, 15, 1900);
    ASSERT_GT(regions.size(), 8u);
    for (const auto& [name, bytes] : regions) WriteTestFile(folder, name, bytes);
    Use(folder);
    std::vector<double> found;
    for (const TSkyItem& item : Found(180, 0, 15)) found.push_back(std::round(item.Dec * 100) / 100);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, decs);
}
