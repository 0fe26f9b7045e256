#include "atlas/uApassProvider.h"

#include "AtlasTestSupport.h"
#include "CatalogTestSupport.h"

#include <string>
#include <vector>

namespace {

constexpr const char* kHeader = "RA,raerr,DEC,decerr,nobs,V,Verr,B,Berr,g,gerr,r,rerr,i,ierr\n";

class ApassProvider : public ::testing::Test {
protected:
    // Options only: the catalogue stays what the provider loaded before.
    void Use(const TTempFolder& folder) { AssignCatalog(provider, folder.Path(), {.MaxMagnitude = 16}); }
    std::vector<TSkyItem> Found(double ra, double dec, double radius) { return FoundItems(provider, ra, dec, radius, 20); }
    void SetUp() override { ASSERT_TRUE(provider.Open()); }
    TApassProvider provider;
};

} // namespace

TEST(ApassText, Numbers) {
    const struct {
        const char* text;
        double value;
    } cases[] = {{"12.5", 12.5},  {"-3.25", -3.25}, {"-+4", -4},  {"+7", 7},     {"1.2.3", 30}, {"abc", 30},
                 {"1e5", 30},     {"NA", 30},       {"", 0},      {".5", 0.5},   {"+-1", 30},   {"7.", 7},
                 {"0.12345678901234567", 0.12345678901234567},    {"0.123456789012345678", 30}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParseApassNumber(c.text, 30), c.value) << c.text;
}

TEST(ApassText, Lines) {
    double v[kApassColumns];
    const struct {
        std::string line;
        int count;
        double last;
    } cases[] = {
        {"1,2, 3  4,,5", 5, 5},
        {"1\t2,3", 3, 3},
        {std::string("1,2\x01,3"), 2, 2},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", 15, 15},
        {" , ,", 0, 0},
        {"x,1", 2, 1},
        {std::string(35, '1') + ",2", 2, 2},
    };
    for (const auto& c : cases) {
        const int n = SplitApassLine(c.line, v);
        EXPECT_EQ(n, c.count) << c.line;
        if (n > 0) {
            EXPECT_DOUBLE_EQ(v[n - 1], c.last) << c.line;
        }
    }
    SplitApassLine(std::string(35, '1'), v);
    EXPECT_DOUBLE_EQ(v[0], 111111111111111111111111111111.0); // the first 30 characters
    SplitApassLine("x,1", v);
    EXPECT_DOUBLE_EQ(v[0], 30);
}

TEST_F(ApassProvider, StarsOfEveryCsvFile) {
    TTempFolder folder;
    WriteTestFile(folder, "a.csv",
                  std::string(kHeader) +
                      "10.5,0.3,20.25,0.4,3,12.345,0.021,13.1,0.05,12.8,0.03,12.2,0.02,11.9,0.04\n"
                      "10.6,0.3,20.25,0.4,3,abc,0.021,13.1,0.05,12.9,0.03,12.2,0.02,11.9,0.04\n"
                      "10.7,0.3,20.25,0.4,3,12.0,0.021,13.1,0.05,12.8,0.03,12.2,0.02,11.9\n");
    WriteTestFile(folder, "B.CSV", std::string(kHeader) + "359.99 0.1 20.3 0.1 2 14 0.1 15 0.2 14.5 0.3 14 0.1 13 0.1\r\n");
    WriteTestFile(folder, "notes.txt", std::string(kHeader) + "10.5,0.3,20.25,0.4,3,1,1,1,1,1,1,1,1,1,1\n");
    Use(folder);
    std::vector<TSkyItem> items = Found(10.5, 20.25, 0.5);
    EXPECT_EQ(provider.StatusText, "");
    // The text V of the second line is 30; the third line has 14 numbers.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_DOUBLE_EQ(items[0].RA, 10.5);
    EXPECT_DOUBLE_EQ(items[0].Dec, 20.25);
    EXPECT_FLOAT_EQ(items[0].Magnitude, 12.345f);
    EXPECT_FLOAT_EQ(items[0].Value2, 0.5f);
    EXPECT_FLOAT_EQ(items[0].Value3, 0.021f);
    EXPECT_EQ(items[0].Name, "APASS");
    EXPECT_EQ(items[0].Source, 6);
    EXPECT_EQ(items[0].Kind, kSkyStar);
    EXPECT_EQ(Found(0.1, 20.3, 0.2).size(), 1u); // across 0h
    // Band 2 is g, read when the catalogue loads: a new provider.
    TApassProvider g;
    ASSERT_TRUE(g.Open());
    AssignCatalog(g, folder.Path(), {.MaxMagnitude = 16, .Band = 2});
    std::vector<TSkyHit> hits(10);
    ASSERT_EQ(g.Search(hits.data(), 49999, 10.5, 20.25, 0.5, -99, 20, 2451545, 0, 10), 2);
    TSkyItem item;
    g.GetItem(hits[1].Index, item);
    EXPECT_FLOAT_EQ(item.Magnitude, 12.9f);
    EXPECT_EQ(item.Size1, 2);
    // Outside the catalogue: the dummy star.
    g.GetItem(99, item);
    EXPECT_EQ(item.RA, 0);
    EXPECT_FLOAT_EQ(item.Magnitude, 30);
    EXPECT_TRUE(g.Close());
}

TEST_F(ApassProvider, ReloadsForAnotherFolderOrFileCount) {
    TTempFolder first, second, empty;
    WriteTestFile(first, "a.csv", std::string(kHeader) + "50,0,10,0,1,11,0,0,0,0,0,0,0,0,0\n");
    WriteTestFile(second, "a.csv", std::string(kHeader) + "60,0,10,0,1,11,0,0,0,0,0,0,0,0,0\n");
    Use(first);
    EXPECT_EQ(Found(50, 10, 1).size(), 1u);
    // The same number of files in another folder: that folder's stars.
    Use(second);
    EXPECT_TRUE(Found(50, 10, 1).empty());
    EXPECT_EQ(Found(60, 10, 1).size(), 1u);
    WriteTestFile(second, "b.csv", std::string(kHeader) + "60.1,0,10,0,1,11,0,0,0,0,0,0,0,0,0\n");
    EXPECT_EQ(Found(60, 10, 1).size(), 2u);
    Use(empty);
    EXPECT_TRUE(Found(60, 10, 1).empty());
    EXPECT_EQ(provider.StatusText, "csv not found in:  " + empty.Path());
    EXPECT_TRUE(provider.Close());
    std::vector<TSkyHit> hits(1);
    EXPECT_EQ(provider.Search(hits.data(), 49999, 60, 10, 1, -99, 20, 2451545, 0, 1), 0);
}
