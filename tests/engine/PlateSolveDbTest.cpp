#include "engine/PlateSolveDb.h"

#include "AstrometryTestSupport.h"
#include "core/LibNumeric.h"
#include "engine/PlateSolveDbWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace {
class PlateSolveDb : public ::testing::Test {
protected:
    void SetUp() override { FreePlateSolveDb(); }
    void TearDown() override { FreePlateSolveDb(); }

    std::string Path() const { return folder_.Path() + kPlateSolveDbName; }
    void WriteBytes(const std::string& bytes) const { std::ofstream(Path(), std::ios::binary) << bytes; }
    void LoadStars(const std::vector<TPlateSolveSource>& stars) {
        ASSERT_TRUE(WritePlateSolveDb(Path(), EncodePlateSolveDb(stars).Records));
        ASSERT_TRUE(LoadPlateSolveDb(folder_.Path()));
    }
    static std::vector<TPlateSolveStar> Query(double height, double width, double dec, double ra, int capacity = 899) {
        std::vector<TPlateSolveStar> items(static_cast<std::size_t>(capacity));
        items.resize(static_cast<std::size_t>(QueryPlateSolveDb(items, height, width, dec, ra)));
        return items;
    }

    TTempFolder folder_;
};

std::string LittleEndian(std::initializer_list<uint32_t> records) {
    std::string bytes;
    for (uint32_t r : records)
        for (int b = 0; b < 4; ++b) bytes += static_cast<char>(r >> (8 * b));
    return bytes;
}

uint32_t DecCode(double dec) { return static_cast<uint32_t>(std::lround((dec + 90) * 10000)); }
} // namespace

TEST_F(PlateSolveDb, MagnitudeLimitFollowsTheFieldArea) {
    EXPECT_EQ(PlateSolveMagLimit(1, 1), 130);
    EXPECT_EQ(PlateSolveMagLimit(2, 2), 110);
    EXPECT_EQ(PlateSolveMagLimit(0.5, 0.25), 160);
    // A 1 x 1 degree field takes 13.0 but not 13.1.
    LoadStars({{100, 20, 13.0}, {100.1, 20.1, 13.1}, {99.9, 19.9, 4.0}});
    const auto items = Query(1, 1, 20, 100);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Mag10, 40);
    EXPECT_EQ(items[1].Mag10, 130);
}

TEST_F(PlateSolveDb, ItemsCarryPositionAndWestwardOffsets) {
    LoadStars({{50.2, 10.1, 9.0}, {49.8, 9.8, 8.0}});
    const auto items = Query(1, 1, 10, 50);
    ASSERT_EQ(items.size(), 2u);
    // The star at lower right ascension lies west: positive x.
    EXPECT_NEAR(items[0].Ra, 49.8, 4e-5);
    EXPECT_NEAR(items[0].Dec, 9.8, 5e-5);
    EXPECT_GT(items[0].X, 0);
    EXPECT_LT(items[0].Y, 0);
    double x = 0, y = 0;
    ProjectCatalogStar(50, 10, items[1].Dec, items[1].Ra, x, y);
    EXPECT_NEAR(items[1].X, x, 1e-5);
    EXPECT_NEAR(items[1].Y, y, 1e-5);
    EXPECT_NEAR(x, -0.2 * std::cos(10.1 * kDegree), 1e-3);
}

TEST_F(PlateSolveDb, WindowWrapsThroughZero) {
    LoadStars({{359.7, 0.1, 9}, {0.3, -0.1, 9}, {1.5, 0, 9}, {358.5, 0, 9}, {180, 0, 9}});
    auto items = Query(1, 1, 0, 0);
    ASSERT_EQ(items.size(), 2u);
    std::vector<float> ras = {items[0].Ra, items[1].Ra};
    std::sort(ras.begin(), ras.end());
    EXPECT_NEAR(ras[0], 0.3, 1e-4);
    EXPECT_NEAR(ras[1], 359.7, 1e-4);
    // The same centre given as 360 or -360 degrees.
    EXPECT_EQ(Query(1, 1, 0, 360).size(), 2u);
    EXPECT_EQ(Query(1, 1, 0, -360).size(), 2u);
}

TEST_F(PlateSolveDb, NearThePoleTheWholeCircleIsSearched) {
    LoadStars({{0, 89.8, 9}, {180, 89.9, 9}, {95, 89.3, 9}, {270, 88.0, 9}});
    EXPECT_EQ(Query(2, 2, 89.5, 10).size(), 3u);
    EXPECT_EQ(Query(2, 2, 90, 200).size(), 3u);
}

TEST_F(PlateSolveDb, FirstAndLastRecordsAreBothReturned) {
    // Two records only, no fillers: the scan must consider the very last one.
    WriteBytes(LittleEndian({MakePlateRecord(DecCode(89.9), 3, 50), MakePlateRecord(DecCode(89.8), 7, 60)}));
    ASSERT_TRUE(LoadPlateSolveDb(folder_.Path()));
    EXPECT_EQ(PlateSolveDbCount(), 2);
    const auto items = Query(2, 2, 89.5, 0);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_NEAR(items[0].Ra, 3 * 0.00008, 1e-7);
    EXPECT_NEAR(items[1].Ra, 10 * 0.00008, 1e-7);
    EXPECT_EQ(items[1].Mag10, 100);
}

TEST_F(PlateSolveDb, FillersAreNeverReturned) {
    const std::vector<TPlateSolveSource> stars = {{10, 0, 9}, {200, 60, 10}, {359.99, -89.5, 11}, {0, 89.99, 12}};
    const TPlateSolveEncoding encoding = EncodePlateSolveDb(stars);
    EXPECT_EQ(encoding.Stars, 4);
    EXPECT_GT(encoding.Fillers, 640000);
    LoadStars(stars);
    for (double dec : {-90.0, -60.0, 0.0, 45.0, 89.0, 90.0})
        for (double ra : {0.0, 10.0, 200.0, 359.9})
            for (double size : {0.2, 2.0, 20.0})
                for (const TPlateSolveStar& s : Query(size, size, dec, ra)) EXPECT_LE(s.Dec, 90) << dec << " " << ra;
    EXPECT_EQ(Query(2, 2, 0, 10).size(), 1u);
    EXPECT_EQ(Query(2, 2, -89.5, 0).size(), 1u);
}

TEST_F(PlateSolveDb, ZoneIndexFindsWhatAFullScanFinds) {
    std::vector<TPlateSolveSource> stars;
    uint32_t seed = 5;
    auto uniform = [&seed] { return (seed = seed * 1664525u + 1013904223u) / 4294967296.0; };
    for (int i = 0; i < 20000; ++i) stars.push_back({360 * uniform(), 80 * uniform() - 40, 4 + 9 * uniform()});
    LoadStars(stars);
    for (double ra : {0.2, 45.0, 123.4, 359.8}) {
        const auto items = Query(3, 4, 12, ra);
        int expected = 0;
        for (const TPlateSolveSource& s : stars) {
            double x = 0, y = 0;
            ProjectCatalogStar(ra, 12, s.Dec, s.Ra, x, y);
            // Near side only (the projection folds the far side onto the field), clear of the edges,
            // where the coded positions may fall either way.
            if (std::fabs(s.Dec - 12) < 10 && std::fabs(x) < 1.99 && std::fabs(y) < 1.49 && s.Mag <= 9.35) ++expected;
        }
        EXPECT_GE(static_cast<int>(items.size()), expected) << ra;
        EXPECT_LE(static_cast<int>(items.size()), expected + 3) << ra;
        for (const TPlateSolveStar& s : items) {
            EXPECT_LE(std::fabs(s.X), 2);
            EXPECT_LE(std::fabs(s.Y), 1.5);
            EXPECT_LE(s.Mag10, 94);
        }
    }
    EXPECT_EQ(Query(3, 4, 12, 45, 2).size(), 2u);
}

// A file written from the documented layout by an outside script (tests/data/astrometry), with the
// stars its queries must return in file order.
TEST_F(PlateSolveDb, ReadsAFileWrittenFromTheDocumentedLayout) {
    ASSERT_TRUE(LoadPlateSolveDb(AstrometryDataPath("")));
    EXPECT_EQ(PlateSolveDbCount(), 1723);
    const auto lines = ReadValueLines("platesolve.values");
    int queries = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& q = lines[i];
        ASSERT_EQ(q[0], "query");
        ++queries;
        const auto items = Query(std::stod(q[1]), std::stod(q[2]), std::stod(q[3]), std::stod(q[4]));
        const std::size_t count = std::stoul(q[5]);
        ASSERT_EQ(items.size(), count) << "query " << queries;
        for (std::size_t k = 0; k < count; ++k) {
            const auto& v = lines[++i];
            const TPlateSolveStar& s = items[k];
            EXPECT_NEAR(s.Ra, std::stod(v[1]), 2e-5) << "query " << queries << " star " << k;
            EXPECT_NEAR(s.Dec, std::stod(v[2]), 2e-5) << "query " << queries << " star " << k;
            EXPECT_EQ(s.Mag10, std::stoi(v[3])) << "query " << queries << " star " << k;
            EXPECT_NEAR(s.X, std::stod(v[4]), 2e-5) << "query " << queries << " star " << k;
            EXPECT_NEAR(s.Y, std::stod(v[5]), 2e-5) << "query " << queries << " star " << k;
        }
    }
    EXPECT_EQ(queries, 3);
}

TEST_F(PlateSolveDb, MissingEmptyAndBrokenFiles) {
    EXPECT_FALSE(LoadPlateSolveDb(folder_.Path()));
    EXPECT_EQ(Query(1, 1, 0, 0).size(), 0u);
    WriteBytes("");
    EXPECT_FALSE(LoadPlateSolveDb(folder_.Path()));
    WriteBytes("abc");
    EXPECT_FALSE(LoadPlateSolveDb(folder_.Path()));
    // Trailing bytes beyond the last whole record are ignored.
    WriteBytes(LittleEndian({MakePlateRecord(DecCode(0), 5, 10)}) + "xy");
    ASSERT_TRUE(LoadPlateSolveDb(folder_.Path()));
    EXPECT_EQ(PlateSolveDbCount(), 1);
    // Loaded once: another call keeps what is loaded.
    EXPECT_TRUE(LoadPlateSolveDb("/nonexistent"));
    FreePlateSolveDb();
    // Steps that run past the last zone.
    std::string bytes;
    for (int i = 0; i < 4500480 / 7 + 1; ++i) bytes += LittleEndian({MakePlateRecord(0, 7, 0)});
    WriteBytes(bytes);
    try {
        LoadPlateSolveDb(folder_.Path());
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "AllocatedLoad zone");
    }
    EXPECT_EQ(PlateSolveDbCount(), 0);
}

TEST_F(PlateSolveDb, QueriesOfNoFieldFindNothing) {
    LoadStars({{100, 20, 9}});
    EXPECT_EQ(Query(1, 1, 20, 100).size(), 1u);
    EXPECT_EQ(Query(0, 1, 20, 100).size(), 0u);
    EXPECT_EQ(Query(1, -1, 20, 100).size(), 0u);
    EXPECT_EQ(Query(1, 1, NAN, 100).size(), 0u);
    EXPECT_EQ(Query(1, 1, 20, INFINITY).size(), 0u);
}

// The box search against a plain test of every star; fillers, the wrap through 0 and the whole
// circle included.
TEST_F(PlateSolveDb, BoxSearchFindsWhatAPlainTestFinds) {
    std::vector<TPlateSolveSource> stars = {{359.95, 10, 9}, {0.02, 10.5, 12}, {0.5, 9.5, 15}, {180, 89.9, 8},
                                            {90, 89.95, 11}, {83.86, -5.91, 4.0}, {83.8, -5.4, 13.4}};
    uint32_t seed = 9;
    auto uniform = [&seed] { return (seed = seed * 1664525u + 1013904223u) / 4294967296.0; };
    for (int i = 0; i < 5000; ++i) stars.push_back({360 * uniform(), 180 * uniform() - 90, 4 + 11 * uniform()});
    LoadStars(stars);
    const struct {
        double Ra, HalfWidth, DecLow, DecHigh;
        int32_t Mag10;
    } cases[] = {
        {0, 0.1, 9.9, 10.6, 167}, {0, 0.6, 9, 11, 120}, {359.9, 0.3, 9, 11, 167}, {83.8, 0.2, -6, -5.3, 167},
        {200, 180, 89.5, 90, 167}, {10, 400, -90, 90, 90}, {45, 3, -20, 20, 140}, {0, 0, 10, 10, 167},
    };
    for (const auto& c : cases) {
        std::vector<TPlateSolveEntry> found = {{1, 2, 3}};
        const int n = FindPlateSolveStars(c.Ra, c.HalfWidth, c.DecLow, c.DecHigh, c.Mag10, found);
        ASSERT_EQ(static_cast<std::size_t>(n) + 1, found.size());
        EXPECT_EQ(found[0].Mag10, 3); // what the vector held stays
        int expected = 0, near = 0;
        for (const TPlateSolveSource& s : stars) {
            double d = std::fabs(s.Ra - c.Ra);
            if (d > 180) d = 360 - d;
            // Clear of the edges, where the codes' rounding decides.
            const bool inRa = c.HalfWidth >= 180 || d <= c.HalfWidth - 1e-3, nearRa = d <= c.HalfWidth + 1e-3;
            const bool inDec = s.Dec >= c.DecLow + 1e-3 && s.Dec <= c.DecHigh - 1e-3;
            const bool nearDec = s.Dec >= c.DecLow - 1e-3 && s.Dec <= c.DecHigh + 1e-3;
            const int mag10 = static_cast<int>(std::lround(std::clamp(s.Mag, 4.0, 16.7) * 10));
            if (inRa && inDec && mag10 <= c.Mag10) ++expected;
            if (nearRa && nearDec && mag10 <= c.Mag10) ++near;
            else {
                for (std::size_t i = 1; i < found.size(); ++i)
                    EXPECT_FALSE(std::fabs(found[i].Ra - s.Ra) < 1e-4 && std::fabs(found[i].Dec - s.Dec) < 1e-4)
                        << c.Ra << " " << s.Ra << " " << s.Dec;
            }
        }
        EXPECT_GE(n, expected) << c.Ra << " " << c.HalfWidth;
        EXPECT_LE(n, near) << c.Ra << " " << c.HalfWidth;
        for (std::size_t i = 1; i < found.size(); ++i) {
            EXPECT_LE(found[i].Dec, 90);
            EXPECT_LE(found[i].Mag10, c.Mag10);
        }
    }
    std::vector<TPlateSolveEntry> none;
    EXPECT_EQ(FindPlateSolveStars(NAN, 1, 0, 1, 167, none), 0);
    EXPECT_EQ(FindPlateSolveStars(0, -1, 0, 1, 167, none), 0);
    FreePlateSolveDb();
    EXPECT_EQ(FindPlateSolveStars(0, 1, 0, 1, 167, none), 0);
}

TEST(PlateSolveDbWriter, LimitsOfTheFormat) {
    const TPlateSolveEncoding e =
        EncodePlateSolveDb(std::vector<TPlateSolveSource>{{10, 0, 3.2}, {10, 0, 16.7}, {10, 0, 16.8}, {10, 91, 9},
                                                          {NAN, 0, 9}, {-350, 0, 9}});
    EXPECT_EQ(e.Stars, 3);
    EXPECT_EQ(e.Brightened, 1);
    EXPECT_EQ(e.TooFaint, 1);
    EXPECT_EQ(e.Invalid, 2);
    // Every step fits in three bits and the codes cover the circle.
    int64_t code = 0;
    for (uint32_t r : e.Records) code += PlateRecordStep(r);
    EXPECT_GE(code, 4499968);
    EXPECT_LT(code, 4500000);
}

TEST(NormalizeRaDec, IntoRange) {
    double ra = -30, dec = 95;
    NormalizeRaDec(ra, dec);
    EXPECT_EQ(ra, 330);
    EXPECT_EQ(dec, 90);
    ra = 725, dec = -91;
    NormalizeRaDec(ra, dec);
    EXPECT_EQ(ra, 5);
    EXPECT_EQ(dec, -90);
}
