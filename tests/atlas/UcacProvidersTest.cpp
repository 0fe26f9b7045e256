#include "atlas/uUcacProviders.h"

#include "AtlasTestSupport.h"
#include "CatalogFixtures.h"
#include "CatalogTestSupport.h"
#include "core/LibNumeric.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double kMas = 3600000;

void Configure(TSkyProvider& provider, const std::string& folder, double epoch, int band = 0) {
    ASSERT_TRUE(provider.Open());
    AssignCatalog(provider, folder, {.Band = band, .Epoch = epoch});
}

std::vector<TSkyItem> Found(TSkyProvider& provider, double ra, double dec, double radius, double limit = 20) {
    return FoundItems(provider, ra, dec, radius, limit);
}

// Arc between two positions in milliarcseconds.
double ArcMas(double ra1, double dec1, double ra2, double dec2) {
    const double r = kDegree;
    const double s = std::sin((dec2 - dec1) * r / 2), t = std::sin((ra2 - ra1) * r / 2);
    return 2 * std::asin(std::sqrt(s * s + std::cos(dec1 * r) * std::cos(dec2 * r) * t * t)) / r * kMas;
}

int Ucac23Zone(double dec) { return static_cast<int>((dec + 90) * 2) + 1; }
int Ucac4Zone(double dec) { return static_cast<int>((dec + 90) * 5) + 1; }

std::string ZoneName(int zone) {
    char name[16];
    std::snprintf(name, sizeof name, "z%.3d", zone);
    return name;
}

// A UCAC2 index whose zones before zone hold before stars.
void WriteUcac2Index(const TTempFolder& folder, int zone, int32_t before) {
    std::string index(4 * 86400, '\0');
    for (int i = 0; i < 86400; ++i) PutBytes(index, 4 * i, i < (zone - 1) * 240 ? before : before + 7, 4);
    WriteTestFile(folder, "u2index.da", index);
}

} // namespace

TEST(UcacProviders, MotionAgreesWithAstropy) {
    // The zone files hold the reference stars; at 2020 each lands within 1 mas of astropy's.
    const std::vector<TReferenceRow> rows = ReadReference("ucac_motion.values", false);
    ASSERT_EQ(rows.size(), 12u);
    for (const TReferenceRow& row : rows) {
        const int catalogue = static_cast<int>(row.Values[0]);
        const TUcacFixtureStar star{static_cast<int64_t>(row.Values[1]), static_cast<int64_t>(row.Values[2]),
                                    static_cast<int32_t>(row.Values[3]), static_cast<int32_t>(row.Values[4]), 1200};
        const double ra = star.RA / kMas, dec = star.Dec / kMas;
        // A star 0.2 degrees away in Dec first, far off in RA: the zone is read star after star.
        TUcacFixtureStar lead = star;
        lead.RA = (star.RA + 90 * std::llround(kMas)) % (360 * std::llround(kMas));
        lead.Dec = star.Dec - 720000;
        TTempFolder folder;
        TUcac23Provider ucac23;
        TUcac4Provider ucac4;
        TSkyProvider& provider = catalogue == 4 ? static_cast<TSkyProvider&>(ucac4) : ucac23;
        if (catalogue == 2) {
            WriteUcac2Index(folder, Ucac23Zone(dec), 0);
            WriteTestFile(folder, ZoneName(Ucac23Zone(dec)), Ucac2Record(lead) + Ucac2Record(star));
        } else if (catalogue == 3) {
            WriteTestFile(folder, "u3index.unf", "x");
            WriteTestFile(folder, ZoneName(Ucac23Zone(dec)),
                          Ucac3Record({lead.RA, lead.Dec, lead.PmRA, lead.PmDec, 12000}, 4) +
                              Ucac3Record({star.RA, star.Dec, star.PmRA, star.PmDec, 12000}, 5));
        } else {
            WriteTestFile(folder, ZoneName(Ucac4Zone(dec)),
                          Ucac4Record({lead.RA, lead.Dec, lead.PmRA, lead.PmDec, 12000}) +
                              Ucac4Record({star.RA, star.Dec, star.PmRA, star.PmDec, 12000}));
        }
        for (const double epoch : {2000.0, 2020.0}) {
            Configure(provider, folder.Path(), epoch);
            const std::vector<TSkyItem> items = Found(provider, ra, dec, 0.01);
            ASSERT_EQ(items.size(), 1u) << catalogue << " " << dec << " " << epoch;
            if (epoch == 2000) {
                EXPECT_DOUBLE_EQ(items[0].RA, ra);
                EXPECT_DOUBLE_EQ(items[0].Dec, dec);
            } else {
                EXPECT_LT(ArcMas(items[0].RA, items[0].Dec, row.Values[5], row.Values[6]), 1.0) << catalogue << " " << dec;
            }
            EXPECT_FLOAT_EQ(items[0].Magnitude, 12.0f);
            EXPECT_EQ(items[0].Source, catalogue == 4 ? 5 : 3);
            EXPECT_TRUE(provider.Close());
        }
    }
}

TEST(UcacProviders, Ucac4NamesBandsAndMissingZones) {
    TTempFolder folder;
    const double dec = -87.7; // zone 12
    std::string zone;
    for (int i = 0; i < 3; ++i)
        zone += Ucac4Record({static_cast<int64_t>((10 + 0.01 * i) * kMas), static_cast<int64_t>(dec * kMas), 0, 0, 11000 + i},
                            i == 1 ? 20000 : 11500, 7, 255);
    WriteTestFile(folder, "z012", zone);
    TUcac4Provider provider;
    Configure(provider, folder.Path(), 2000);
    std::vector<TSkyItem> items = Found(provider, 10, dec, 0.1);
    // Zones 11 and 13 are missing: their text, and the stars of zone 12 still come.
    EXPECT_EQ(provider.StatusText, "UCAC4 " + folder.Path());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].Name, "UCAC4 012-000003");
    EXPECT_FLOAT_EQ(items[2].Magnitude, 11.002f);
    EXPECT_FLOAT_EQ(items[2].Value3, 0.07f);
    EXPECT_EQ(items[2].Size1, 0);
    EXPECT_EQ(Found(provider, 10, dec, 0.1, 11.0).size(), 1u);
    // V: the star without one (20000) is never found, and errors of 255 are 0.
    Configure(provider, folder.Path(), 2000, 2);
    items = Found(provider, 10, dec, 0.1, 99);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].Name, "UCAC4 012-000003");
    EXPECT_FLOAT_EQ(items[1].Magnitude, 11.5f);
    EXPECT_FLOAT_EQ(items[1].Value3, 0);
    EXPECT_EQ(items[1].Size1, 2);
    // An index outside the cache leaves the item alone.
    TSkyItem item;
    item.Name = "kept";
    provider.GetItem(5 << 24, item);
    provider.GetItem(3, item);
    EXPECT_EQ(item.Name, "kept");
}

TEST(UcacProviders, PolesAcrossZeroAndSubfolder) {
    TTempFolder folder;
    // Zones of the second disc lie in "u4b/", here in upper case as on the disc.
    std::filesystem::create_directory(folder.Path() + "U4B");
    const auto record = [](double ra, double dec) {
        return Ucac4Record({std::llround(ra * kMas), std::llround(dec * kMas), 0, 0, 10000});
    };
    WriteTestFile(folder, "z001", record(359.99, -89.95) + record(0.02, -89.95) + record(180, -89.95));
    WriteTestFile(folder, "U4B/Z900", record(359.99, 89.95) + record(0.02, 89.95));
    WriteTestFile(folder, ZoneName(Ucac4Zone(0.5)), record(359.99, 0.5) + record(0.02, 0.5) + record(180, 0.5));
    TUcac4Provider provider;
    Configure(provider, folder.Path(), 2000);
    const struct {
        double ra, dec, radius;
        std::size_t found;
    } cases[] = {{0, -89.9, 1, 3}, {0, 89.9, 1, 2}, {0, 0.5, 0.05, 2}, {359.95, 0.5, 0.05, 1}, {0.05, 0.5, 0.05, 1}};
    for (const auto& c : cases) EXPECT_EQ(Found(provider, c.ra, c.dec, c.radius).size(), c.found) << c.ra << " " << c.dec;
}

TEST(UcacProviders, Ucac2And3ModesFollowTheFolder) {
    const double dec = 20.2; // zone 221: UCAC2 disc 3, UCAC3 half B
    const int zoneNumber = Ucac23Zone(dec);
    const TUcacFixtureStar star{static_cast<int64_t>(30 * kMas), static_cast<int64_t>(dec * kMas), 0, 0, 1234};
    TTempFolder ucac2, ucac3, empty;
    WriteUcac2Index(ucac2, zoneNumber, 100);
    WriteTestFile(ucac2, ZoneName(zoneNumber), Ucac2Record(star) + Ucac2Record(star));
    std::filesystem::create_directory(ucac3.Path() + "UCAC3B");
    WriteTestFile(ucac3, "UCAC3B/U3INDEX.UNF", "x");
    WriteTestFile(ucac3, "UCAC3B/" + ZoneName(zoneNumber), Ucac3Record({star.RA, star.Dec, 0, 0, 12340}, 77));

    TUcac23Provider provider;
    Configure(provider, ucac2.Path(), 2000);
    std::vector<TSkyItem> items = Found(provider, 30, dec, 1);
    EXPECT_EQ(Ucac23Mode(), kUcacMode2);
    EXPECT_EQ(provider.StatusText, "UCAC2 #3 " + ucac2.Path());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Name, "UCAC2 00000101");
    EXPECT_EQ(items[1].Name, "UCAC2 00000102");
    EXPECT_FLOAT_EQ(items[0].Magnitude, 12.34f);
    // Another folder under the same provider: its own mode, not UCAC2 records.
    AssignCatalog(provider, ucac3.Path());
    items = Found(provider, 30, dec, 1);
    EXPECT_EQ(Ucac23Mode(), kUcacMode3);
    EXPECT_EQ(provider.StatusText, "UCAC3 #B " + ucac3.Path());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Name, "UCAC3 00000077");
    EXPECT_FLOAT_EQ(items[0].Magnitude, 12.34f);
    // A folder without a catalogue: no mode, the first disc's text, no stars.
    AssignCatalog(provider, empty.Path());
    EXPECT_TRUE(Found(provider, 30, -60, 1).empty());
    EXPECT_EQ(Ucac23Mode(), kUcacModeNone);
    EXPECT_EQ(provider.StatusText, "UCAC2 #1 " + empty.Path());
    EXPECT_TRUE(provider.Close());
}

TEST(UcacProviders, TruncatedZonesReadTheWholeRecords) {
    TTempFolder folder;
    const double dec = 5.1;
    const auto record = [&](int i) {
        return Ucac4Record({static_cast<int64_t>((40 + 0.001 * i) * kMas), static_cast<int64_t>(dec * kMas), 0, 0, 9000});
    };
    TUcac4Provider provider;
    const struct {
        std::string bytes;
        std::size_t found;
    } cases[] = {{"", 0}, {record(0).substr(0, 50), 0}, {record(0) + record(1) + record(2).substr(0, 77), 2}};
    for (const auto& c : cases) {
        WriteTestFile(folder, ZoneName(Ucac4Zone(dec)), c.bytes);
        Configure(provider, folder.Path(), 2010);
        EXPECT_EQ(Found(provider, 40, dec, 0.05).size(), c.found) << c.bytes.size();
        EXPECT_TRUE(provider.Close());
    }
}
