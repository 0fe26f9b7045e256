#include "atlas/uCatalogDownload.h"
#include "core/LibNumeric.h"
#include "atlas/uWebUProvider.h"
#include "core/uVelmorix.h"
#include "tests/atlas/AtlasTestSupport.h"
#include "tests/atlas/CatalogTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::string Fixture() { return ReadWholeFile(AtlasData("usnob_reply.txt")); }

class WebUProvider : public testing::Test {
protected:
    void SetUp() override {
        AssignCatalog(provider, "", {.MaxMagnitude = 18, .Epoch = 2020});
        ASSERT_TRUE(provider.Open());
    }
    void TearDown() override {
        provider.Close();
        OnlineCatalogReply().clear();
    }
    std::vector<TSkyItem> Find(double ra, double dec) { return FoundItems(provider, ra, dec, 0.2, 30); }

    TWebUProvider provider;
};

} // namespace

TEST(UsnoBQuery, SignBoxAndConstraint) {
    struct Case {
        bool Blue;
        double MaxMagnitude, Dec;
        const char* Position;
        const char* Columns;
    } cases[] = {
        {true, 21, -0.3, "&-c=10.500%2d0.300&", "&-c.r=+20&-c.u=arcmin&-c.geom=b&-source=&-out=RAJ2000&-out=DEJ2000"
                                                  "&-out=pmRA&-out=pmDE&-out=B1mag&-out=B2mag&-meta.ucd=0"},
        {false, 14.6, 0, "&-c=10.500%2b0.000&", "&-c.r=+40&-c.u=arcmin&-c.geom=b&-source=&-out=RAJ2000&-out=DEJ2000"
                                                 "&-out=pmRA&-out=pmDE&-out=R1mag&-out=R2mag&R1mag=<%2015&R2mag=<%2015"
                                                 "&-meta.ucd=0"},
        // A Dec that rounds to no arcminute south keeps the plus sign.
        {false, 19.4, -0.004, "&-c=10.500%2b0.000&", "&R1mag=<%2019&R2mag=<%2019&-meta.ucd=0"},
    };
    for (const Case& c : cases) {
        const std::string url = BuildUsnoBQuery(c.Blue, c.MaxMagnitude, c.Dec, 10.5);
        EXPECT_NE(url.find(c.Position), std::string::npos) << url;
        EXPECT_NE(url.find(c.Columns), std::string::npos) << url;
    }
}

TEST(UsnoBQuery, WholeUrl) {
    const std::string host = Options().Atlas.CatalogHost;
    Options().Atlas.CatalogHost = "catalog.test:8080";
    const std::string url = BuildUsnoBQuery(false, 16, 33.1049, 283.3916);
    Options().Atlas.CatalogHost = host;
    EXPECT_EQ(url, "http://catalog.test:8080/viz-bin/VizieR-4?-to=-4b&-from=-2&-this=-4&-source=I%2F284%2Fout"
                   "&-out.max=9000&-out.form=ascii+table&-order=I&-c=283.383%2b33.100&-c.eq=J2000&-oc.form=dec"
                   "&-c.r=+20&-c.u=arcmin&-c.geom=b&-source=&-out=RAJ2000&-out=DEJ2000&-out=pmRA&-out=pmDE"
                   "&-out=R1mag&-out=R2mag&R1mag=<%2016&R2mag=<%2016&-meta.ucd=0");
}

TEST(WebUPlate, FixtureStars) {
    TWebUPlate plate;
    ASSERT_TRUE(plate.Parse(Fixture()));
    ASSERT_EQ(plate.Count(), 4);
    const TWebUStar& first = plate[0];
    EXPECT_EQ(first.RA, 283391234);
    EXPECT_EQ(first.Dec, 33105678);
    EXPECT_EQ(first.Magnitude, 1456);
    EXPECT_EQ(first.Zone, 1231);
    EXPECT_EQ(first.Number, 123456);
    EXPECT_NEAR(first.PmRA, -12 / std::cos(33.105678 * kDegree), 1e-4);
    EXPECT_FLOAT_EQ(first.PmDec, 8);
    EXPECT_EQ(plate[2].Magnitude, 1780); // no second magnitude
    EXPECT_EQ(plate[3].Magnitude, 991);
    EXPECT_EQ(plate[3].Number, 4400001);
}

TEST(WebUPlate, LinesThatAreNoStars) {
    const std::string pad(70, ' ');
    struct Case {
        std::string Reply;
        int Count;
    } cases[] = {
        {"", 0},
        {"#INFO no rows found within 20 arcmin of 283.383+33.100\n#END#\n", 0},
        {"<html><body><h1>503 Service Unavailable</h1></body></html>", 0},
        // Four numbers, then a sign that is no number, then too few numbers before the line ends.
        {"x=1231-0123456 283.391234 +33.105678 -12 8" + pad + "\n" +
             "x=1231-0123456 283.391234 +33.105678 - 8 14.00" + pad + "\n" +
             "x=1231-0123456 283.391234\n +33.105678 -12 8 14.00" + pad + "\n", 0},
        // No identifier before the line; an identifier that is no number.
        {"283.391234 +33.105678 -12 8 14.00" + pad + "\nx=12a1-01234x6 283.391234 +33.105678 -12 8 14.00\n", 2},
        // Off the sky.
        {"x=1231-0123456 383.391234 +33.105678 -12 8 14.00" + pad + "\n" +
             "x=1231-0123456 83.391234 +99999999999999999999.1 -12 8 14.00\n", 0},
        // The point right at the start has no line before it.
        {".1234 ", 0},
    };
    for (const Case& c : cases) {
        TWebUPlate plate;
        EXPECT_EQ(plate.Parse(c.Reply), c.Count > 0) << c.Reply;
        EXPECT_EQ(plate.Count(), c.Count) << c.Reply;
        for (int i = 0; i < plate.Count(); ++i) {
            EXPECT_EQ(plate[i].Zone, -1);
            EXPECT_EQ(plate[i].Number, -1);
        }
    }
}

TEST(WebUPlate, AtMost9000Stars) {
    std::string reply;
    const std::string line = "x=1231-0123456 283.391234 +33.105678    -12      8 14.56 15.10" + std::string(30, ' ') + "\n";
    for (int i = 0; i < kWebUMaxStars + 50; ++i) reply += line;
    TWebUPlate plate;
    ASSERT_TRUE(plate.Parse(reply));
    EXPECT_EQ(plate.Count(), kWebUMaxStars);
}

TEST_F(WebUProvider, MovedByProperMotionAsAstropy) {
    OnlineCatalogReply() = Fixture();
    const std::vector<TSkyItem> items = Find(283.39, 33.1);
    EXPECT_TRUE(OnlineCatalogReply().empty());
    EXPECT_TRUE(provider.StatusText.empty());
    const std::vector<TReferenceRow> expected = ReadReference("usnob_epoch2020.values", false);
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const double cosDec = std::cos(expected[i].Values[1] * kDegree);
        EXPECT_NEAR((items[i].RA - expected[i].Values[0]) * cosDec * 3600000, 0, 5) << i;
        EXPECT_NEAR((items[i].Dec - expected[i].Values[1]) * 3600000, 0, 5) << i;
        EXPECT_EQ(items[i].Kind, kSkyStar);
        EXPECT_EQ(items[i].Source, 4);
    }
    EXPECT_EQ(items[0].Name, "USNOB 1231-0123456");
    EXPECT_FLOAT_EQ(items[0].Magnitude, 14.56f);
}

TEST_F(WebUProvider, AsksForADownloadOutsideTheCachedAreas) {
    EXPECT_TRUE(Find(283.39, 33.1).empty());
    EXPECT_EQ(provider.StatusText, "NEED_DOWNLOAD");
    OnlineCatalogReply() = Fixture();
    EXPECT_EQ(Find(283.39, 33.1).size(), 4u);
    // Within the reuse radius (10 arcminutes above magnitude 15) the area serves without a reply.
    EXPECT_EQ(Find(283.49, 33.1).size(), 4u);
    EXPECT_TRUE(provider.StatusText.empty());
    // Past it a download is asked for, and the cached area still gives its stars in the new circle.
    EXPECT_EQ(Find(283.39, 33.1 + 0.2).size(), 2u);
    EXPECT_EQ(provider.StatusText, "NEED_DOWNLOAD");
    // A reply with no stars leaves no area behind.
    OnlineCatalogReply() = "#END#\n";
    Find(283.39, 33.1 + 0.2);
    EXPECT_EQ(provider.StatusText, "NEED_DOWNLOAD");
    Find(283.39, 33.1 + 0.2);
    EXPECT_EQ(provider.StatusText, "NEED_DOWNLOAD");
}

TEST_F(WebUProvider, MagnitudeWindow) {
    OnlineCatalogReply() = Fixture();
    EXPECT_EQ(Find(283.39, 33.1).size(), 4u);
    EXPECT_EQ(FoundItems(provider, 283.39, 33.1, 0.2, 12.5).size(), 2u);
    EXPECT_EQ(FoundItems(provider, 283.39, 33.1, 0.2, 10).size(), 1u);
}
