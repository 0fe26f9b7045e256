// The plain rules of the Preferences dialog and of the observatory world map.
#include "app/smalldialogs/uPrefRules.h"
#include "app/smalldialogs/uWorldMapRules.h"

#include "core/Img32.h"
#include "core/uVelmorix.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(PrefRules, SignedFixedPutsPlusOnPositiveValuesOnly) {
    EXPECT_EQ(FormatSignedFixed(6, 38.5), "+38.500000");
    EXPECT_EQ(FormatSignedFixed(6, -77.5), "-77.500000");
    EXPECT_EQ(FormatSignedFixed(6, 0), "0.000000");
    EXPECT_EQ(FormatSignedFixed(1, 2), "+2.0");
}

TEST(PrefRules, DegreesReadAsDmsElseZero) {
    const struct {
        const char* text;
        double degrees;
    } cases[] = {{"-77 30", -77.5}, {"+38.5", 38.5}, {"10 30 36", 10.51}, {"Greenwich", 0}, {"", 0}};
    for (const auto& c : cases) EXPECT_NEAR(ReadDegreesText(c.text), c.degrees, 1e-12) << c.text;
}

TEST(PrefRules, GridColourTextRoundTripsAndFallsBack) {
    EXPECT_EQ(GridColorText(0x68BA68), "#68BA68");
    EXPECT_EQ(GridColorText(0x0A0B0C), "#0A0B0C");
    EXPECT_EQ(GridColorOf("#FF0080"), 0xFF0080u);
    EXPECT_EQ(GridColorOf("green"), 0x68BA68u);
    EXPECT_EQ(GridColorOf(""), 0x68BA68u);
}

TEST(PrefRules, RadiiStoredInHalfPixels) {
    EXPECT_EQ(HalfPixelsOf(3.7), 7);
    EXPECT_EQ(HalfPixelsOf(3.5), 7);
    EXPECT_EQ(HalfPixelsOf(5), 10);
    EXPECT_DOUBLE_EQ(RadiusOfHalfPixels(7), 3.5);
}

TEST(PrefRules, ExtensionMasks) {
    const struct {
        const char *typed, *mask;
    } cases[] = {{"r", "*.*"},     {"", "*.*"},     {"fit", "*.fit"}, {"*.fts", "*.fts"},
                 {".raw", "*.raw"}, {"*raw", "*raw"}, {"x.y", "x.y"}};
    for (const auto& c : cases) EXPECT_EQ(NormalizeExtensionMask(c.typed), c.mask) << c.typed;
}

TEST(PrefRules, BandListsFollowTheCatalogue) {
    EXPECT_EQ(Catalog1Bands(kCat1Ucac4)[2], "ApassV");
    EXPECT_EQ(Catalog1Bands(kCat1Ucac4)[7], "-");
    EXPECT_EQ(Catalog1Bands(kCat1Gsc)[0], "-");
    for (int choice : {kCat2UsnoSA, kCat2UsnoA, kCat2UsnoB}) {
        EXPECT_EQ(Catalog2Bands(choice)[0], "R");
        EXPECT_EQ(Catalog2Bands(choice)[1], "B");
        EXPECT_EQ(Catalog2Bands(choice)[2], "-");
    }
    const TBandList apass = Catalog2Bands(kCat2Apass);
    EXPECT_EQ((std::vector<std::string_view>(apass.begin(), apass.begin() + 6)),
              (std::vector<std::string_view>{"V", "B", "Sg", "Sr", "Si", "-"}));
    EXPECT_EQ(Catalog2Bands(kCat2None)[0], "-");
}

TEST(PrefRules, CatalogueTwoLimitAndEnabling) {
    EXPECT_EQ(Catalog2MaxMagAfterChange(kCat2UsnoB, 22), 18);
    EXPECT_EQ(Catalog2MaxMagAfterChange(kCat2UsnoA, 18), 22);
    EXPECT_EQ(Catalog2MaxMagAfterChange(kCat2Apass, 18), 18);
    const TCatalogEnable online = CatalogEnable(kCat1Gsc, kCat2UsnoB);
    EXPECT_FALSE(online.Motion1);
    EXPECT_TRUE(online.Motion2);
    EXPECT_FALSE(online.Folder2);
    const TCatalogEnable local = CatalogEnable(kCat1Ucac23, kCat2Apass);
    EXPECT_TRUE(local.Motion1);
    EXPECT_FALSE(local.Motion2);
    EXPECT_TRUE(local.Folder2);
}

TEST(PrefRules, FolderTexts) {
    EXPECT_EQ(CatalogFolderShown("", "/home/u/Documents", 1), "/home/u/Documents/GSCData/");
    EXPECT_EQ(CatalogFolderShown("", "/home/u/Documents", 2), "/home/u/Documents/");
    EXPECT_EQ(CatalogFolderShown("/cat/", "/home/u/Documents", 2), "/cat/");
    const std::string existing = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(FolderBrowseStart(existing, "/docs"), existing);
    EXPECT_EQ(FolderBrowseStart("/no/such/folder/here", "/docs"), "/docs");
    EXPECT_EQ(FolderBrowseStart("", "/docs"), "/docs");
}

TEST(PrefRules, MpcReportLinesRoundTrip) {
    const std::string report = EscapeLineBreaks("COD 123\r\nOBS A. B.\r\nACK x");
    EXPECT_EQ(MemoTextOfReport(report), "COD 123\nOBS A. B.\nACK x");
    EXPECT_EQ(ReportOfMemoText(MemoTextOfReport(report)), report);
}

TEST(PrefRules, MinorPlanetCaptions) {
    EXPECT_EQ(MinorPlanetCodeCaption(false), "C/1995 O1");
    EXPECT_EQ(MinorPlanetCodeNameCaption(true, "Hale-Bopp"), "CJ95O010 Hale-Bopp");
}

TEST(WorldMapRules, ClicksGivePositions) {
    const struct {
        int x, y;
        const char* text;
    } cases[] = {{1, 300, "-179.7  -0.3"}, {0, 300, "+180.0  -0.3"}, {600, 0, "0.0  +89.7"},
                 {600, 599, "0.0  -90.0"},  {600, 300, "0.0  -0.3"},   {1199, 300, "+179.7  -0.3"}};
    for (const auto& c : cases) {
        double longitude = 0, latitude = 0;
        WorldMapPositionAt(c.x, c.y, longitude, latitude);
        EXPECT_EQ(FormatPosition(longitude, latitude), c.text) << c.x << "," << c.y;
    }
}

TEST(WorldMapRules, WrapKeepsPlus180) {
    EXPECT_EQ(WrapLongitude(-180), 180);
    EXPECT_EQ(WrapLongitude(180), 180);
    EXPECT_EQ(WrapLongitude(190), -170);
    EXPECT_EQ(WrapLongitude(-900), 180);
}

TEST(WorldMapRules, PositionsGiveRasterPixels) {
    int px = 0, py = 0;
    WorldMapPixelOf(-77.5, 38.5, px, py);
    EXPECT_EQ(px, 342); // (102.5 / 360) * 1200 = 341.67
    EXPECT_EQ(py, 428); // (128.5 / 180) * 600 = 428.33
    WorldMapPixelOf(540, -90, px, py); // wrapped to +180: the right edge
    EXPECT_EQ(px, 1200);
    EXPECT_EQ(py, 0);
}

TEST(WorldMapRules, MarkerBarsAroundAnEmptyCentre) {
    TImg32 raster;
    ASSERT_TRUE(raster.SetSize(100, 100));
    raster.Fill(0);
    DrawWorldMapMarker(raster, 50, 50);
    EXPECT_EQ(raster.GetPixel(50, 50), 0u);
    EXPECT_EQ(raster.GetPixel(53, 53), 0u);
    EXPECT_EQ(raster.GetPixel(50, 53), 0u);
    // Upper bar: columns 49..51 over rows 54..68, orange only along its middle column.
    EXPECT_EQ(raster.GetPixel(49, 54), kMarkerOutline);
    EXPECT_EQ(raster.GetPixel(50, 54), kMarkerOutline);
    EXPECT_EQ(raster.GetPixel(50, 60), kMarkerInside);
    EXPECT_EQ(raster.GetPixel(51, 60), kMarkerOutline);
    EXPECT_EQ(raster.GetPixel(50, 68), kMarkerOutline);
    EXPECT_EQ(raster.GetPixel(50, 69), 0u);
    EXPECT_EQ(raster.GetPixel(50, 32), kMarkerOutline);
    EXPECT_EQ(raster.GetPixel(50, 40), kMarkerInside);
    EXPECT_EQ(raster.GetPixel(60, 50), kMarkerInside);
    EXPECT_EQ(raster.GetPixel(32, 50), kMarkerOutline);
    EXPECT_EQ(raster.GetPixel(31, 50), 0u);
    int lit = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) lit += raster.GetPixel(x, y) != 0;
    EXPECT_EQ(lit, 4 * 3 * 15);
}

TEST(WorldMapRules, MarkerAtTheEdgeAndFrame) {
    TImg32 raster;
    ASSERT_TRUE(raster.SetSize(40, 30));
    raster.Fill(0);
    DrawWorldMapMarker(raster, 0, 0); // only the bars inside are drawn
    EXPECT_EQ(raster.GetPixel(0, 10), kMarkerInside);
    DrawWorldMapFrame(raster);
    EXPECT_EQ(raster.GetPixel(0, 0), kFrameOuter);
    EXPECT_EQ(raster.GetPixel(39, 29), kFrameOuter);
    EXPECT_EQ(raster.GetPixel(20, 29), kFrameOuter);
    EXPECT_EQ(raster.GetPixel(1, 1), kFrameInner);
    EXPECT_EQ(raster.GetPixel(38, 15), kFrameInner);
    EXPECT_EQ(raster.GetPixel(20, 2), 0u);
}
