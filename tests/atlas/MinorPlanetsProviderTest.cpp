#include "atlas/uMinorPlanetsProvider.h"

#include "AtlasTestSupport.h"
#include "atlas/uKepler.h"
#include "atlas/uMinorPlanets.h"
#include "core/uVelmorix.h"

#include <vector>

namespace {
class MinorPlanetsProvider : public ::testing::Test {
protected:
    void SetUp() override {
        BuildKeplerTable();
        ASSERT_TRUE(table.ReadMpcOrb(AtlasData("MPCORB.DAT")));
        ASSERT_TRUE(table.ReadCometEls(AtlasData("CometEls.txt")));
        table.SetJulianDate(2459580.5);
        table.CalculateAll();
        options.MinorPlanetExtraMag = 0;
    }

    // Hits of a search around object i, radius degrees, brighter than limit.
    std::vector<int> SearchAround(int i, double radius, double limit, int maxCount = 100) {
        std::vector<TSkyHit> hits(200);
        const TMPItem& centre = *table.Item(i);
        const int n = provider.Search(hits.data(), 49999, centre.RA * 1e-6, centre.Dec * 1e-6, radius, -99, limit,
                                      table.JulianDate(), 3, maxCount);
        std::vector<int> found;
        for (int k = 3; k < 3 + n; ++k) {
            EXPECT_EQ(hits[k].Provider, &provider);
            EXPECT_EQ(hits[k].X, -9999);
            found.push_back(hits[k].Index);
        }
        return found;
    }

    TMinorPlanets table;
    TAtlasOptions options;
    TMinorPlanetsProvider provider{table, options};
};
} // namespace

TEST_F(MinorPlanetsProvider, SearchKeepsTheCircleAndTheLimit) {
    EXPECT_TRUE(provider.Open());
    const TMPItem& ceres = *table.Item(0);
    const std::vector<int> all = SearchAround(0, 180, 99);
    EXPECT_EQ(all.size(), static_cast<std::size_t>(table.Count()));
    const std::vector<int> near = SearchAround(0, 0.01, 99);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0], 0);
    // The limit in tenths, with the extra magnitude of the options.
    const double magnitude = ceres.Magnitude / 10.0;
    EXPECT_TRUE(SearchAround(0, 0.01, magnitude - 0.2).empty());
    options.MinorPlanetExtraMag = 0.25;
    EXPECT_EQ(SearchAround(0, 0.01, magnitude - 0.2).size(), 1u);
    EXPECT_EQ(SearchAround(0, 180, 99, 5).size(), 5u);
    // Without minor planets only comets are served.
    options.ShowAsteroids = false;
    EXPECT_TRUE(SearchAround(0, 0.01, 99).empty());
    for (int i : SearchAround(0, 180, 99)) EXPECT_TRUE(table.IsComet(i));
    EXPECT_EQ(SearchAround(0, 180, 99).size(), 9u);
    EXPECT_TRUE(provider.Close());
}

TEST_F(MinorPlanetsProvider, ItemsAndTheirLabels) {
    const int y3 = table.FindObject("C/2020 Y3", false), big = table.FindObject("105808", false);
    ASSERT_GE(y3, 0);
    ASSERT_GE(big, 0);
    const struct {
        int index;
        TMinorPlanetName label;
        bool packed;
        const char* name;
    } cases[] = {
        {0, TMinorPlanetName::mpnName, false, "Ceres"},
        {0, TMinorPlanetName::mpnCode, false, "0001"},
        {0, TMinorPlanetName::mpnCodeName, false, "0001 Ceres"},
        {big, TMinorPlanetName::mpnCode, false, "105808"},
        {big, TMinorPlanetName::mpnCode, true, "A5808"},
        {y3, TMinorPlanetName::mpnCodeName, false, "C/2020 Y3 ATLAS"},
        {y3, TMinorPlanetName::mpnCodeName, true, "CK20Y030 ATLAS"},
    };
    for (const auto& c : cases) {
        options.MinorPlanetName = c.label;
        options.MPCPackedFormat = c.packed;
        TSkyItem item;
        provider.GetItem(c.index, item);
        EXPECT_EQ(item.Name, c.name);
    }
    TSkyItem item;
    provider.GetItem(y3, item);
    EXPECT_EQ(item.Kind, kSkyComet);
    EXPECT_NEAR(item.RA, table.Item(y3)->RA * 1e-6, 1e-9);
    EXPECT_NEAR(item.Dec, table.Item(y3)->Dec * 1e-6, 1e-9);
    EXPECT_FLOAT_EQ(item.Magnitude, table.Item(y3)->Magnitude * 0.1f);
    EXPECT_EQ(item.Angle, std::lround(table.CometTailAngle(y3) * 180 / 3.14159265358979323846));
    TSkyItem planet;
    provider.GetItem(0, planet);
    EXPECT_EQ(planet.Kind, kSkyAsteroid);
    EXPECT_EQ(planet.Source, 0);
    // Outside the table the record stays as it was.
    TSkyItem untouched;
    untouched.Name = "kept";
    provider.GetItem(table.Count(), untouched);
    provider.GetItem(-1, untouched);
    EXPECT_EQ(untouched.Name, "kept");
}

TEST_F(MinorPlanetsProvider, LongLabelsAreCut) {
    // A comet's unpacked designation, a blank and a name of 24 characters: cut to 31.
    std::string comets = ReadWholeFile(AtlasData("CometEls.txt"));
    std::string line = comets.substr(comets.find("    CK20Y030"));
    line = line.substr(0, line.find('\n'));
    line.replace(112, std::string::npos, "(Averyveryverylongcometna)");
    TTempFolder folder;
    TMinorPlanets one;
    ASSERT_TRUE(one.ReadCometEls(WriteTestFile(folder, "CometEls.txt", line)));
    ASSERT_EQ(one.Count(), 1);
    TMinorPlanetsProvider longNames(one, options);
    options.MinorPlanetName = TMinorPlanetName::mpnCodeName;
    TSkyItem item;
    longNames.GetItem(0, item);
    EXPECT_EQ(item.Name, "C/2020 Y3 Averyveryverylongcome");
    EXPECT_EQ(item.Name.size(), kSkyItemNameLength);
}

TEST_F(MinorPlanetsProvider, AssignTakesTheCatalogueOptionsWithAFolderDelimiter) {
    TCatalogOptions catalogue;
    catalogue.FileDir = "/data/ucac4";
    catalogue.MinMag = 3.5;
    catalogue.MaxMag = 14.25;
    catalogue.EpochMotion = 2016.5;
    catalogue.BandCode = 2;
    catalogue.ShowNonStars = true;
    provider.Assign(catalogue);
    EXPECT_EQ(provider.Folder, "/data/ucac4/");
    EXPECT_EQ(provider.MinMagnitude, 3.5);
    EXPECT_EQ(provider.MaxMagnitude, 14.25);
    EXPECT_EQ(provider.Epoch, 2016.5);
    EXPECT_EQ(provider.BandCode, 2);
    EXPECT_TRUE(provider.ShowNonStars);
    catalogue.FileDir = "/data/ucac4/";
    provider.Assign(catalogue);
    EXPECT_EQ(provider.Folder, "/data/ucac4/");
    catalogue.FileDir = "";
    provider.Assign(catalogue);
    EXPECT_EQ(provider.Folder, "");
}
