#include "atlas/uBrightStars.h"

#include "AtlasTestSupport.h"
#include "atlas/uStarNames.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {
class BrightStars : public BuiltInCatalogues {
protected:
    void SetUp() override {
        BuiltInCatalogues::SetUp();
        ASSERT_TRUE(provider.Open());
        provider.MaxMagnitude = 20;
    }

    // The index of the brightest star within 0.05 degrees of ra, dec.
    int StarAt(double ra, double dec) {
        std::vector<TSkyHit> hits(100);
        const int n = provider.Search(hits.data(), 49999, ra, dec, 0.05, -99, 20, 2451545, 0, 100);
        int best = -1;
        float brightest = 99;
        for (int k = 0; k < n; ++k) {
            TSkyItem item;
            provider.GetItem(hits[k].Index, item);
            if (item.Magnitude < brightest) brightest = item.Magnitude, best = hits[k].Index;
        }
        return best;
    }

    TBrightStarProvider provider;
};

TSkyItem Item(TSkyProvider& provider, int index) {
    TSkyItem item;
    provider.GetItem(index, item);
    return item;
}
} // namespace

TEST_F(BrightStars, ReadsBothFiles) {
    EXPECT_EQ(provider.Count(), kBrightStarCount);
    EXPECT_EQ(ReadWholeFile(std::string(VELMORIX_DATA) + "/velmori1.dat").size(), 1197564u);
    EXPECT_EQ(ReadWholeFile(std::string(VELMORIX_DATA) + "/velmori2.dat").size(), 881016u);
    EXPECT_EQ(ReadWholeFile(std::string(VELMORIX_DATA) + "/velmori6.dat").size(), 211616u);
    EXPECT_EQ(ReadWholeFile(std::string(VELMORIX_DATA) + "/qzdemo2.dat").size(), 211616u);
    EXPECT_TRUE(provider.Close());
}

TEST_F(BrightStars, SiriusAndCanopus) {
    const int sirius = StarAt(101.28716, -16.71612), canopus = StarAt(95.98796, -52.69566);
    ASSERT_GE(sirius, 0);
    ASSERT_GE(canopus, 0);
    const TSkyItem s = Item(provider, sirius), c = Item(provider, canopus);
    EXPECT_FLOAT_EQ(s.Magnitude, -1.46f);
    EXPECT_NEAR(s.RA, 101.28696, 1e-9);
    EXPECT_FLOAT_EQ(c.Magnitude, 0);
    EXPECT_EQ(c.Kind, kSkyStar);
    EXPECT_EQ(c.Source, 1);
    EXPECT_EQ(c.Name, "GSC");
    EXPECT_NEAR(c.Dec, -52.69566, 1e-4);
}

TEST_F(BrightStars, SearchRoundM42FindsAlnitak) {
    double ra = 0, dec = 0;
    ASSERT_TRUE(FindBrightStar("Alnitak", ra, dec));
    const int alnitak = StarAt(ra, dec);
    ASSERT_GE(alnitak, 0);
    std::vector<TSkyHit> hits(3000);
    const int n = provider.Search(hits.data(), 49999, 83.82, -5.39, 5, -99, 6, 2451545, 10, 2000);
    ASSERT_GT(n, 0);
    ASSERT_LE(n, 2000);
    bool found = false;
    for (int k = 10; k < 10 + n; ++k) {
        EXPECT_EQ(hits[k].Provider, &provider);
        const TSkyItem item = Item(provider, hits[k].Index);
        EXPECT_LE(item.Magnitude, 6);
        EXPECT_LE(std::fabs(item.Dec + 5.39), 5.00001);
        found |= hits[k].Index == alnitak;
    }
    EXPECT_TRUE(found);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(hits[k].Provider, nullptr);
    // The maximum magnitude of the options caps the limit.
    provider.MaxMagnitude = 3;
    const int bright = provider.Search(hits.data(), 49999, 83.82, -5.39, 5, -99, 6, 2451545, 0, 2000);
    EXPECT_GT(bright, 0);
    EXPECT_LT(bright, n);
    EXPECT_EQ(provider.Search(hits.data(), 49999, 83.82, -5.39, 5, -99, 6, 2451545, 0, 4), 4);
}

TEST(BrightStarFiles, MissingOrShortFilesFailOpen) {
    TTempFolder folder;
    TBrightStarProvider provider;
    SetProgramFolderOverride(folder.Path());
    EXPECT_FALSE(provider.Open());
    WriteTestFile(folder, "velmori1.dat", std::string(1197564, '\0'));
    EXPECT_FALSE(provider.Open());
    WriteTestFile(folder, "VELMORI2.DAT", std::string(881015, '\0'));
    EXPECT_FALSE(provider.Open());
    EXPECT_EQ(provider.Count(), 0);
    std::vector<TSkyHit> hits(4);
    provider.MaxMagnitude = 20;
    EXPECT_EQ(provider.Search(hits.data(), 49999, 0, 0, 60, -99, 20, 2451545, 0, 4), 0);
    WriteTestFile(folder, "VELMORI2.DAT", std::string(881016, '\0'));
    EXPECT_TRUE(provider.Open());
    SetProgramFolderOverride("");
}

TEST(BrightStarFiles, BrightMagnitudesBelowZero) {
    // Three stars: stored RA 10128696 at 0.5 and at 1.2, another at 0.
    TTempFolder folder;
    auto record = [](uint32_t ra, uint32_t mag) {
        const uint32_t words[3] = {ra | 3u << 26, 9000000u | 1u << 28, mag | 15u << 11 | 7u << 20};
        std::string bytes(12, '\0');
        for (int w = 0; w < 3; ++w)
            for (int b = 0; b < 4; ++b) bytes[4 * w + b] = static_cast<char>(words[w] >> (8 * b));
        return bytes;
    };
    std::string first = record(10128696, 50) + record(10128696, 120) + record(5000000, 0);
    first.resize(1197564, '\0');
    WriteTestFile(folder, "velmori1.dat", first);
    WriteTestFile(folder, "velmori2.dat", std::string(881016, '\0'));
    SetProgramFolderOverride(folder.Path());
    TBrightStarProvider provider;
    ASSERT_TRUE(provider.Open());
    SetProgramFolderOverride("");
    const struct {
        int index;
        float magnitude;
    } cases[] = {{0, -1.46f}, {1, 1.2f}, {2, 0}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(Item(provider, c.index).Magnitude, c.magnitude) << c.index;
    const TSkyItem item = Item(provider, 1);
    EXPECT_FLOAT_EQ(item.Value2, 1.5f);
    EXPECT_FLOAT_EQ(item.Value3, 0.07f);
    EXPECT_EQ(item.Size2, 3);  // band code
    EXPECT_EQ(item.Angle, 1);  // multiple flag
    EXPECT_EQ(item.Size1, 0);  // class
    EXPECT_NEAR(item.Dec, 0, 1e-9);
}

TEST(StarNames, FindBrightStar) {
    EXPECT_EQ(StarNameCount, 258);
    const struct {
        const char* name;
        bool found;
    } cases[] = {{"Sirius", true},  {"SIRIUS", true},  {"sirius", true},  {"rigel kent", true}, {"kaus aus.", true},
                 {"Star 1", false}, {"sirius ", false}, {"", false},      {"Sirius0", false},   {"M 31", false}};
    for (const auto& c : cases) {
        double ra = 0, dec = 0;
        EXPECT_EQ(FindBrightStar(c.name, ra, dec), c.found) << c.name;
    }
    // Every name resolves; the first of a doubled name wins.
    for (int i = 0; i < StarNameCount; ++i) {
        double ra = 0, dec = 0;
        ASSERT_TRUE(FindBrightStar(StarNames[i].Name, ra, dec)) << StarNames[i].Name;
        EXPECT_LE(std::strlen(StarNames[i].Name), 23u);
    }
    double ra = 0, dec = 0;
    ASSERT_TRUE(FindBrightStar("algenib", ra, dec));
    EXPECT_NEAR(ra, 3.3090, 1e-3); // gamma Pegasi, not alpha Persei
    EXPECT_NEAR(dec, 15.1836, 1e-3);
    const struct {
        const char* name;
        double hours, dec;
    } rows[] = {{"acamar", 2.971028, -40.3225}, {"achernar", 1.628583, -57.24472}};
    for (const auto& row : rows) {
        ASSERT_TRUE(FindBrightStar(row.name, ra, dec));
        EXPECT_NEAR(ra, row.hours * 15, 0.03) << row.name;
        EXPECT_NEAR(dec, row.dec, 0.03) << row.name;
    }
}
