/*
 * Tests deep-sky look-up by name, the items and hits a provider gives, and the loading of the
 * table behind them. The DeepSky fixture tests work on the built-in catalogues, while the
 * DeepSkyTable tests write files of their own into a temporary folder. One record index links the
 * parts: a search returns it in each hit, and GetItem turns it into a named item. NGC n sits at
 * index n - 1 and IC n at 7839 + n, so IC 4725 is 12564.
 */
#include "atlas/uDeepSky.h"

#include "AtlasTestSupport.h"

#include <cmath>
#include <vector>

namespace {
// OpenNGC's position of NGC 224 (M 31).
constexpr double kM31Ra = 10.684791666666664, kM31Dec = 41.26905555555555;

using DeepSky = BuiltInCatalogues;

// Runs one search and returns just the hits it wrote, in order. The buffer has start slots ahead
// of the results and one behind them, so the checks notice a write on either side. With start 7
// and maxCount 2000 it holds 2008 hits, and the marker sits at index 2007.
std::vector<TSkyHit> SearchHits(TSkyProvider& provider, double ra, double dec, double radius, double limit,
                                int start, int maxCount) {
    std::vector<TSkyHit> hits(start + maxCount + 1);
    // Found hits carry X = -9999, so this value cannot be mistaken for one of them.
    hits[start + maxCount].X = -19999;
    const int n = provider.Search(hits.data(), 49999, ra, dec, radius, -99, limit, 2451545, start, maxCount);
    EXPECT_LE(n, maxCount);
    EXPECT_EQ(hits[start + maxCount].X, -19999); // nothing past the maximum
    for (int k = 0; k < start; ++k) EXPECT_EQ(hits[k].Provider, nullptr);
    return {hits.begin() + start, hits.begin() + start + n};
}
} // namespace

TEST_F(DeepSky, CatalogueNamesResolve) {
    // The catalogues end at NGC 7840 and IC 5386, so 7841 and 5387 are the first numbers past
    // them. A letter after the number does not spoil the look-up: NGC 224A gives NGC 224.
    const struct {
        const char* name;
        bool found;
        double ra, dec;
    } cases[] = {
        {"m31", true, kM31Ra, kM31Dec},     {"  M 31  ", true, kM31Ra, kM31Dec}, {"MESS 31", true, kM31Ra, kM31Dec},
        {"NGC 224", true, kM31Ra, kM31Dec}, {"n224", true, kM31Ra, kM31Dec},     {"NGC 224A", true, kM31Ra, kM31Dec},
        {"M40", true, 185.6, 58.083333},    {"M 45", true, 56.75, 24.116667},    {"M111", false, 0, 0},
        {"NGC 7841", false, 0, 0},          {"IC 5387", false, 0, 0},            {"UGC 1", false, 0, 0},
        {"Sh2 155", false, 0, 0},           {"M 0", false, 0, 0},                {"NGC", false, 0, 0},
        {"", false, 0, 0},                  {"Vega", false, 0, 0},
    };
    for (const auto& c : cases) {
        // No case expects -1, so a failed look-up passes only if it sets both values to 0.
        double ra = -1, dec = -1;
        EXPECT_EQ(FindObjectByName(c.name, ra, dec), c.found) << c.name;
        EXPECT_NEAR(ra, c.ra, 1e-6) << c.name;
        EXPECT_NEAR(dec, c.dec, 1e-6) << c.name;
    }
    // M 31 within 1' of OpenNGC's position, through the Messier table and the record.
    double ra = 0, dec = 0;
    ASSERT_TRUE(FindObjectByName("M 31", ra, dec));
    // A degree of RA shrinks with the cosine of the declination, about 0.75 here, so the RA
    // difference is scaled before the two are combined.
    EXPECT_LT(std::hypot((ra - kM31Ra) * std::cos(dec * 3.14159265358979 / 180), dec - kM31Dec), 1.0 / 60);
    ASSERT_TRUE(FindObjectByName("IC 434", ra, dec));
    EXPECT_NEAR(ra, 85.2537, 1e-3);
    EXPECT_NEAR(dec, -2.4538, 1e-3);
}

TEST(DeepSkyName, LeadingLetters) {
    // A valid name need not be a known object: UGC 1 passes here although FindObjectByName does
    // not find it. Cut-off prefixes such as NG and MES fail, and so does a number without letters.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {{"N 1", true},    {"NGC7000", true}, {" ic 434", true}, {"I1", true},  {"M 31", true},
                 {"MESS 31", true}, {"UGC 1", true},  {"U 12", true},    {"NG 1", false}, {"MES 3", false},
                 {"Sh2 155", false}, {"MESSIER 31", true}, {"", false},   {"31", false},  {"Vega", false}};
    for (const auto& c : cases) EXPECT_EQ(IsDeepSkyName(c.text), c.valid) << c.text;
}

TEST_F(DeepSky, ItemsAndTheirNames) {
    TDeepProvider provider;
    ASSERT_TRUE(provider.Open());
    // Messier numbers follow the catalogue name, and one record may carry two of them, as NGC 5457
    // does.
    const struct {
        int index;
        const char* name;
    } cases[] = {{0, "NGC 1"},
                 {5456, "NGC 5457 = M 101 = M 102"},
                 {223, "NGC 224 = M 31"},
                 {12564, "IC 4725 = M 25"},
                 {7840, "IC 1"},
                 {13225, "IC 5386"}};
    for (const auto& c : cases) {
        TSkyItem item;
        provider.GetItem(c.index, item);
        EXPECT_EQ(item.Name, c.name);
    }
    TSkyItem m31;
    provider.GetItem(223, m31);
    EXPECT_EQ(m31.Kind, kSkyGalaxy);
    EXPECT_EQ(m31.Source, 0);
    EXPECT_EQ(m31.Magnitude, 4);
    // 177.83' by 69.66' at 35 degrees, in the file's size unit of 0.09/pi arcminute.
    EXPECT_NEAR(m31.Size1, 177.83 * 100 * 3.14159265358979 / 9, 1);
    // The tolerance is one size unit, about 0.029 arcminute; 69.66' comes to about 2431.6 units.
    EXPECT_NEAR(m31.Size2, 69.66 * 100 * 3.14159265358979 / 9, 1);
    EXPECT_EQ(m31.Angle, 36);
    TSkyItem m42;
    provider.GetItem(1975, m42);
    EXPECT_EQ(m42.Kind, kSkyDiffuseNebula);
    // An index outside 0 to 13225 leaves the item as it was, which the preset name shows.
    TSkyItem untouched;
    untouched.Name = "kept";
    provider.GetItem(14000, untouched);
    provider.GetItem(-1, untouched);
    EXPECT_EQ(untouched.Name, "kept");
    EXPECT_TRUE(provider.Close());
}

TEST_F(DeepSky, SearchRoundM42) {
    TDeepProvider provider;
    ASSERT_TRUE(provider.Open());
    const std::vector<TSkyHit> hits = SearchHits(provider, 83.82, -5.39, 5, 12, 7, 2000);
    ASSERT_FALSE(hits.empty());
    bool orion = false;
    for (const TSkyHit& hit : hits) {
        EXPECT_EQ(hit.Provider, &provider);
        EXPECT_EQ(hit.X, -9999);
        EXPECT_EQ(hit.Y, -9999);
        // Index 1975 is NGC 1976, which is M 42.
        orion |= hit.Index == 1975;
        TSkyItem item;
        provider.GetItem(hit.Index, item);
        EXPECT_LE(std::fabs(item.Dec + 5.39), 5);
        EXPECT_LE(item.Magnitude, 15);
    }
    EXPECT_TRUE(orion);
    // The maximum count stops the search; records come in file order.
    const std::vector<TSkyHit> first = SearchHits(provider, 83.82, -5.39, 5, 12, 0, 3);
    ASSERT_EQ(first.size(), 3u);
    // The first search wrote from slot 7 and the second from slot 0, but the helper strips that
    // offset, so the same k means the same rank in both.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(first[k].Index, hits[k].Index);
    // A tight limit keeps only bright objects: whole magnitude + 3.
    for (const TSkyHit& hit : SearchHits(provider, 83.82, -5.39, 5, 2.9, 0, 2000)) {
        TSkyItem item;
        provider.GetItem(hit.Index, item);
        EXPECT_LE(item.Magnitude, 5);
    }
}

TEST(DeepSkyTable, MissingOrShortFileGivesAnEmptyTable) {
    TTempFolder folder;
    // One byte short of the full 211616, which is 13226 records of 16 bytes.
    const std::string shortFile = WriteTestFile(folder, "velmori6.dat", std::string(211615, '\x01'));
    TDeepSkyTable table;
    EXPECT_FALSE(table.Load(shortFile));
    EXPECT_TRUE(table.Attempted());
    // Nonzero on entry, so the zeros expected below must come from the failed look-up.
    double ra = 1, dec = 1;
    EXPECT_FALSE(table.FindObjectByName("NGC 1", ra, dec));
    EXPECT_EQ(ra, 0);
    EXPECT_EQ(dec, 0);
    // Tried once: a later good file is not read.
    WriteTestFile(folder, "velmori6.dat", std::string(211616, '\x01'));
    EXPECT_FALSE(table.Load(shortFile));
    EXPECT_FALSE(table.FindObjectByName("NGC 1", ra, dec));
    TDeepProvider provider(table);
    // Open succeeds on this table although its load failed; the provider simply has nothing to
    // find.
    EXPECT_TRUE(provider.Open());
    std::vector<TSkyHit> hits(10);
    EXPECT_EQ(provider.Search(hits.data(), 49999, 0, 0, 60, -99, 20, 2451545, 0, 10), 0);

    TDeepSkyTable missing;
    TDeepProvider without(missing);
    // This folder does not exist, so Open has no file to read. The override is not tied to the
    // provider, so it is taken back below before other tests can run into it.
    SetProgramFolderOverride(folder.Path() + "none");
    EXPECT_FALSE(without.Open());
    SetProgramFolderOverride("");
    EXPECT_TRUE(without.StatusText.empty());
}

TEST(DeepSkyTable, FileNameMatchesWithoutCase) {
    TTempFolder folder;
    // Load accepts a file of the right length even when nearly all of it is zero.
    std::string bytes(211616, '\0');
    bytes[0] = 1; // NGC 1 at RA 1e-6
    // Written in capitals but loaded in small letters, so on a case-sensitive file system the
    // exact path alone would not find it.
    WriteTestFile(folder, "VELMORI6.DAT", bytes);
    TDeepSkyTable table;
    EXPECT_TRUE(table.Load(folder.Path() + "velmori6.dat"));
    double ra = 0, dec = 0;
    EXPECT_TRUE(table.FindObjectByName("NGC 1", ra, dec));
    EXPECT_DOUBLE_EQ(ra, 1e-6);
}
