#include "atlas/uChartView.h"

#include "atlas/uChartStatus.h"
#include "atlas/uKepler.h"
#include "atlas/uMinorPlanets.h"
#include "atlas/uMinorPlanetsProvider.h"
#include "AtlasTestSupport.h"
#include "ChartViewFakes.h"
#include "core/LibNumeric.h"
#include "core/uVelmorix.h"

#include <array>
#include <cstdlib>

namespace {
class ChartView : public ::testing::Test {
protected:
    ChartView() {
        view.SetSize(646, 400);
        view.SetDownload(&download);
        OnlineCatalogReply().clear();
    }
    ~ChartView() override { OnlineCatalogReply().clear(); }

    TChartProviders Make() {
        logs.clear();
        TChartProviders made;
        for (int slot = 0; slot < kChartSlots; ++slot) {
            logs.push_back(std::make_shared<TProviderLog>());
            if (slot == kSlotCatalog2 && online)
                made.Slots[slot] = std::make_unique<TFakeOnlineProvider>(logs[slot], items[slot]);
            else if (present[slot])
                made.Slots[slot] = std::make_unique<TFakeProvider>(logs[slot], items[slot]);
        }
        made.UcacMode = ucac;
        made.Caption1 = "UCAC";
        shippedLog = std::make_shared<TProviderLog>();
        if (shipped) made.ShippedStars = std::make_unique<TFakeProvider>(shippedLog, items[kSlotBrightStars]);
        return made;
    }
    TFakeProvider& Fake(int slot) { return static_cast<TFakeProvider&>(*view.Provider(slot)); }
    std::vector<int> SearchedSlots() const {
        std::vector<int> searched;
        for (int slot = 0; slot < kChartSlots; ++slot)
            if (logs[slot]->Searches > 0) searched.push_back(slot);
        return searched;
    }

    TAtlasOptions atlas;
    TCatalogOptions catalog1, catalog2;
    std::array<std::vector<TSkyItem>, kChartSlots> items;
    std::array<bool, kChartSlots> present = {true, true, true, true, true};
    std::vector<std::shared_ptr<TProviderLog>> logs;
    bool ucac = false, online = false, shipped = false;
    std::shared_ptr<TProviderLog> shippedLog;
    TFakeDownload download;
    TChartView view{atlas, catalog1, catalog2, [this](const TCatalogOptions&, const TCatalogOptions&) { return Make(); }};
};

// The bright-star slot's search limit, or -1 when it was not searched.
struct TQueryCase {
    double Field;
    bool Ucac;
    bool Shown1, Shown2;
    std::vector<int> Searched;
    double BrightLimit;
};
} // namespace

TEST_F(ChartView, QueryChoosesTheProvidersByFieldAndCatalogue) {
    const TQueryCase cases[] = {
        {3, false, true, true, {0, 1, 4}, -2},      // catalogues skipped, the bright-star file searched
        {10, true, true, true, {0, 1, 4}, -2},      // the same with UCAC
        {2, true, true, true, {0, 1, 2, 3, 4}, 8.5}, // UCAC below 3: bright stars to 8.5
        {2, false, true, true, {0, 2, 3, 4}, -1},   // GSC or UCAC4 below 3: no bright stars
        {2, false, false, true, {0, 3, 4}, -1},     // catalogue 1's button up
        {2, false, true, false, {0, 2, 4}, -1},     // catalogue 2's button up
    };
    for (const TQueryCase& c : cases) {
        ucac = c.Ucac;
        view.CreateProviders();
        view.CatalogShown[0] = c.Shown1;
        view.CatalogShown[1] = c.Shown2;
        view.SetView(83.8, -5.4, c.Field);
        EXPECT_EQ(SearchedSlots(), c.Searched) << c.Field << " " << c.Ucac;
        const double starLimit = view.Chart.StarMagLimit;
        if (c.BrightLimit == -2) {
            EXPECT_FLOAT_EQ(logs[kSlotBrightStars]->Limit, starLimit);
        } else if (c.BrightLimit > 0) {
            EXPECT_DOUBLE_EQ(logs[kSlotBrightStars]->Limit, c.BrightLimit);
        }
        EXPECT_FLOAT_EQ(logs[kSlotDeepSky]->Limit, starLimit + view.Chart.ExtraMag);
    }
}

TEST_F(ChartView, EveryProviderGetsAtMostHalfOfWhatIsLeft) {
    items[kSlotDeepSky].assign(30000, FakeStar(83.8, -5.4, 5));
    items[kSlotMinorPlanets].assign(30000, FakeStar(83.8, -5.4, 5));
    view.CreateProviders();
    view.Chart.ExtraMag = 2;
    view.SetView(83.8, -5.4, 10);
    EXPECT_EQ(logs[kSlotDeepSky]->MaxCount, 24999);
    EXPECT_EQ(logs[kSlotBrightStars]->Start, 24999);
    EXPECT_EQ(logs[kSlotMinorPlanets]->Start, 24999);
    EXPECT_EQ(logs[kSlotMinorPlanets]->MaxCount, 12499);
    EXPECT_EQ(view.HitCount(), 24999 + 12499);
    EXPECT_EQ(view.Hits()[view.HitCount()].Provider, nullptr);
    EXPECT_EQ(view.Hits()[view.HitCount()].X, -19999);
    EXPECT_EQ(atlas.LastFOV, 10);
    EXPECT_EQ(atlas.LastRA, 83.8);
}

TEST_F(ChartView, PreferencesOrdersNeverReachAFreedProvider) {
    items[kSlotDeepSky] = {FakeStar(83.8, -5.4, 5)};
    view.CreateProviders();
    view.SetView(83.8, -5.4, 10);
    ASSERT_EQ(view.HitCount(), 1);
    const auto first = logs;
    // A catalogue changed: the providers are made anew before the chart is drawn.
    view.FreeProviders();
    EXPECT_EQ(view.HitCount(), 0);
    EXPECT_EQ(view.Hits()[0].Provider, nullptr);
    view.CreateProviders();
    view.AssignProviderOptions();
    view.RenderChart();
    view.RefreshView();
    for (const auto& log : first) EXPECT_EQ(log->CallsAfterClose, 0);
    // No catalogue changed: the options, then the chart drawn again.
    view.AssignProviderOptions();
    view.RenderChart();
    for (const auto& log : logs) EXPECT_EQ(log->CallsAfterClose, 0);
}

// Missing files are told once, through the notice, and the chart keeps its label for the
// online catalogue's states.
TEST_F(ChartView, AMissingCatalogueIsToldOnceAndShowsNoLabel) {
    catalog1.FormatID = 3;
    catalog1.FileDir = "/catalogues/ucac4";
    view.CreateProviders();
    std::vector<std::pair<std::string, int>> notices;
    view.CatalogueMissing = [&](const TCatalogueNotice& notice) { notices.emplace_back(notice.Text, notice.HelpContext); };
    view.SetView(83.8, -5.4, 1);
    EXPECT_FALSE(view.ErrorText());
    EXPECT_TRUE(notices.empty());
    Fake(kSlotCatalog1).Status = "UCAC4 missing";
    Fake(kSlotCatalog1).Folder = "/catalogues/ucac4/";
    for (int i = 0; i < 3; ++i) view.RefreshView();
    EXPECT_FALSE(view.ErrorText());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].second, 743);
    EXPECT_NE(notices[0].first.find("Catalog 1, UCAC4, was not found in the folder /catalogues/ucac4/."),
              std::string::npos)
        << notices[0].first;
    EXPECT_NE(notices[0].first.find("z001 to z900"), std::string::npos) << notices[0].first;
    // Switched off, it is not looked for.
    view.CatalogShown[0] = false;
    Fake(kSlotCatalog1).Folder = "/elsewhere/";
    view.RefreshView();
    EXPECT_EQ(notices.size(), 1u);
}

// The shipped stars stand in at small fields that no shown catalogue serves; the bright stars
// then go as deep as the chart.
TEST_F(ChartView, ShippedStarsStandInWhereNoShownCatalogueServes) {
    const struct {
        double Field;
        bool Present1, Present2;
        const char* Status1;
        const char* Status2;
        bool Shown1, Shown2;
        bool Ucac;
        bool StandIn;
        double BrightLimit; // -1: not searched, 0: the chart's limit
    } cases[] = {
        {1, true, true, "", "", true, true, false, false, -1},            // both serve
        {1, true, true, "missing", "", true, true, false, false, -1},     // catalogue 2 serves
        {1, true, true, "missing", "missing", true, true, false, true, 0},
        {1, true, false, "missing", "", true, true, false, true, 0},      // the only one is missing
        {1, true, false, "missing", "", true, true, true, true, 0},       // UCAC2/3 missing: bright stars unlimited
        {1, true, false, "", "", true, true, true, false, 8.5},           // UCAC2/3 there
        {1, true, false, "missing", "", false, true, false, false, -1},   // switched off: no catalogue stars
        {1, true, true, "missing", "", true, false, false, true, 0},      // the serving one switched off
        {1, false, false, "", "", true, true, false, true, 0},            // none chosen
        {1, true, false, "NEED_DOWNLOAD", "", true, true, false, true, 0}, // still on its way
        {5, false, false, "", "", true, true, false, false, 0},           // wide: the bright stars as always
        {5, true, false, "missing", "", true, true, false, false, 0},
    };
    shipped = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Field << " " << c.Present1 << c.Present2 << " " << c.Status1 << "/"
                                        << c.Status2 << " " << c.Shown1 << c.Shown2 << " " << c.Ucac);
        present[kSlotCatalog1] = c.Present1;
        present[kSlotCatalog2] = c.Present2;
        ucac = c.Ucac;
        view.CreateProviders();
        if (c.Present1) Fake(kSlotCatalog1).Status = c.Status1;
        if (c.Present2) Fake(kSlotCatalog2).Status = c.Status2;
        view.CatalogShown[0] = c.Shown1;
        view.CatalogShown[1] = c.Shown2;
        view.SetView(83.8, -5.4, c.Field);
        EXPECT_EQ(view.ShippedStarsShown(), c.StandIn);
        EXPECT_EQ(shippedLog->Searches, c.StandIn ? 1 : 0);
        if (c.BrightLimit < 0) {
            EXPECT_EQ(logs[kSlotBrightStars]->Searches, 0);
        } else {
            EXPECT_EQ(logs[kSlotBrightStars]->Searches, 1);
            EXPECT_FLOAT_EQ(logs[kSlotBrightStars]->Limit, c.BrightLimit == 0 ? view.Chart.StarMagLimit : c.BrightLimit);
        }
        if (c.StandIn) {
            EXPECT_FLOAT_EQ(shippedLog->Limit, view.Chart.StarMagLimit);
        }
    }
    present[kSlotCatalog1] = present[kSlotCatalog2] = true;
}

TEST_F(ChartView, DownloadStartsOnceAndTheReplyRedrawsTheChart) {
    online = true;
    catalog2.BandCode = 1;
    catalog2.MaxMag = 18;
    items[kSlotCatalog2] = {FakeStar(83.8, -5.4, 6)};
    view.CreateProviders();
    int changes = 0;
    view.ViewChanged = [&] { ++changes; };
    view.SetView(83.8, -5.4, 1);
    ASSERT_EQ(download.Urls.size(), 1u);
    EXPECT_EQ(download.Urls[0], download.QueryUrl(true, 18, -5.4, 83.8));
    ASSERT_TRUE(view.ErrorText());
    EXPECT_EQ(*view.ErrorText(), " Download ... ");
    EXPECT_TRUE(view.DownloadPending());
    // Moving while the request runs asks for nothing more and keeps the label.
    view.SetView(83.9, -5.4, 1);
    EXPECT_EQ(download.Urls.size(), 1u);
    EXPECT_EQ(*view.ErrorText(), " Download ... ");
    changes = 0;
    download.Complete("stars of the area");
    EXPECT_FALSE(view.DownloadPending());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(view.Chart.CenterRA, 83.8); // the query's centre
    EXPECT_FALSE(view.ErrorText());
    EXPECT_EQ(view.HitCount(), 1);
    EXPECT_EQ(view.Hits()[0].Provider, view.Provider(kSlotCatalog2));
    EXPECT_EQ(view.Bitmap().GetPixel(323, 400 - 200 - 1) & 0xFF, 0xFF); // the star is drawn
    EXPECT_EQ(download.Urls.size(), 1u);
}

TEST_F(ChartView, FailedDownloadShowsNoInternetConnection) {
    online = true;
    view.CreateProviders();
    view.SetView(83.8, -5.4, 1);
    OnlineCatalogReply() = "old";
    download.Complete("ERROR - Server not found");
    ASSERT_TRUE(view.ErrorText());
    EXPECT_EQ(*view.ErrorText(), " No internet connection ");
    EXPECT_TRUE(OnlineCatalogReply().empty());
    EXPECT_FALSE(view.DownloadPending());
}

TEST_F(ChartView, ReplyWithoutStarsMakesOneRequestOnly) {
    online = true;
    view.CreateProviders();
    view.SetView(83.8, -5.4, 1);
    download.Complete("no star lines here");
    EXPECT_EQ(download.Urls.size(), 1u);
    ASSERT_TRUE(view.ErrorText());
    EXPECT_EQ(*view.ErrorText(), " Not found ");
    EXPECT_TRUE(OnlineCatalogReply().empty());
    EXPECT_FALSE(view.DownloadPending());
    // The next change of the view may ask again.
    view.RefreshView();
    EXPECT_EQ(download.Urls.size(), 2u);
}

TEST_F(ChartView, AbandonedDownloadIgnoresItsCompletion) {
    online = true;
    view.CreateProviders();
    view.SetView(83.8, -5.4, 1);
    view.AbandonDownload();
    EXPECT_EQ(download.Cancels, 1);
    EXPECT_FALSE(view.DownloadPending());
    download.Complete("stars of the area");
    EXPECT_EQ(OnlineCatalogReply(), "");
    EXPECT_EQ(download.Urls.size(), 1u);
}

TEST_F(ChartView, WithoutGetterTheOnlineCatalogueHasNoConnection) {
    online = true;
    view.SetDownload(nullptr);
    view.CreateProviders();
    view.SetView(83.8, -5.4, 1);
    ASSERT_TRUE(view.ErrorText());
    EXPECT_EQ(*view.ErrorText(), " No internet connection ");
    EXPECT_FALSE(view.DownloadPending());
}

TEST_F(ChartView, StarsLandWhereAstropyProjectsThem) {
    const auto rows = ReadReference("chart_astropy.values", false);
    ASSERT_FALSE(rows.empty());
    for (const TReferenceRow& row : rows) items[kSlotDeepSky].push_back(FakeStar(row.Values[0], row.Values[1], 6));
    view.CreateProviders();
    for (const bool turned : {false, true}) {
        view.Chart.SetRotation(turned ? 30 * kDegree : 0);
        view.Chart.Flipped = turned;
        view.SetView(83.8, -5.4, 2);
        for (const TReferenceRow& row : rows) {
            const int ex = static_cast<int>(row.Values[turned ? 4 : 2]);
            const int ey = static_cast<int>(row.Values[turned ? 5 : 3]);
            int x = 0, y = 0;
            EXPECT_TRUE(view.SkyToScreen(row.Values[0], row.Values[1], 0, x, y));
            EXPECT_LE(std::abs(x - ex), 1) << row.Values[0];
            EXPECT_LE(std::abs(y - ey), 1) << row.Values[1];
            // A white dot whose light is centred within 1 pixel of the expected place.
            double sum = 0, sx = 0, sy = 0;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    const double light = view.Bitmap().GetPixel(ex + dx, 400 - (ey + dy) - 1) & 0xFF;
                    sum += light;
                    sx += dx * light;
                    sy += dy * light;
                }
            EXPECT_EQ(view.Bitmap().GetPixel(x, 400 - y - 1) & 0xFFFFFF, 0xFFFFFFu) << row.Values[0];
            ASSERT_GT(sum, 0);
            EXPECT_LE(std::abs(sx / sum), 1) << row.Values[0];
            EXPECT_LE(std::abs(sy / sum), 1) << row.Values[1];
            // Screen and sky agree both ways.
            double ra = 0, dec = 0;
            view.ScreenToSky(x, y, ra, dec);
            EXPECT_NEAR(ra, row.Values[0], 0.004);
            EXPECT_NEAR(dec, row.Values[1], 0.004);
        }
    }
}

TEST_F(ChartView, GalaxiesFollowTheDeepSkySwitch) {
    TSkyItem galaxy = FakeStar(83.8, -5.4, 9);
    galaxy.Kind = kSkyGalaxy;
    galaxy.Size1 = 300; // 0.1 degree: 15 pixels on this chart
    galaxy.Size2 = 150;
    items[kSlotDeepSky] = {galaxy};
    view.CreateProviders();
    const auto galaxyPixels = [&] {
        int n = 0;
        for (int y = 170; y < 230; ++y)
            for (int x = 290; x < 356; ++x) {
                const uint32_t p = view.Bitmap().GetPixel(x, y);
                const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
                n += r > g && b > g && r < 0xFF; // the galaxy's mauve 0x987888, never white
            }
        return n;
    };
    view.SetView(83.8, -5.4, 2);
    EXPECT_GT(galaxyPixels(), 20);
    atlas.ShowAllDeepsky = false;
    view.RenderChart();
    EXPECT_EQ(galaxyPixels(), 0);
}

TEST(ChartMinorPlanets, AMinorPlanetOfTheElementFileIsDrawnWherePyephemPutsIt) {
    BuildKeplerTable();
    TMinorPlanets table;
    ASSERT_TRUE(table.ReadMpcOrb(AtlasData("MPCORB.DAT")));
    // Ceres (the file's first object) on 2459580.5: RA 56.567804934, Dec 17.726073763.
    table.SetJulianDate(2459580.5);
    table.CalculateAll();
    TAtlasOptions atlas;
    TCatalogOptions catalog1, catalog2;
    TChartView view(atlas, catalog1, catalog2, [&](const TCatalogOptions&, const TCatalogOptions&) {
        TChartProviders made;
        made.Slots[kSlotMinorPlanets] = std::make_unique<TMinorPlanetsProvider>(table, atlas);
        return made;
    });
    view.CreateProviders();
    view.SetSize(646, 400);
    view.Chart.Epoch = 2459580.5;
    const auto symbol = [&] {
        double n = 0, sx = 0, sy = 0;
        for (int y = 180; y < 220; ++y)
            for (int x = 300; x < 346; ++x) {
                const uint32_t p = view.Bitmap().GetPixel(x, 400 - y - 1);
                const double light = p & 0xFF;
                n += light;
                sx += light * x;
                sy += light * y;
            }
        return std::array<double, 3>{n, n > 0 ? sx / n : 0, n > 0 ? sy / n : 0};
    };
    view.SetView(56.567804934, 17.726073763, 0.5);
    EXPECT_EQ(symbol()[0], 0); // minor planets are drawn only when all of them are shown
    atlas.ShowAllMinorPlanets = true;
    view.RenderChart();
    const auto drawn = symbol();
    ASSERT_GT(drawn[0], 0);
    // 2 arcseconds of the table are half a pixel on this chart.
    EXPECT_NEAR(drawn[1], 323, 1);
    EXPECT_NEAR(drawn[2], 200, 1);
}

TEST(ChartGeometry, PaintBoxOfAClientArea) {
    // The available band is the client height less status bar (20), top panel (30) and 4.
    struct TCase {
        int ClientHeight;
        TChartBoxPlace Expected;
    };
    const TCase cases[] = {
        {454, {2, 32, 646, 400, 47}},
        {254, {2, 30 + (200 - 323) / 2 + 2, 646, 323, 47}},
        {100, {2, 30 + (80 - 323) / 2 + 2, 646, 323, 47}}, // the band is at least 80
    };
    for (const TCase& c : cases) {
        const TChartBoxPlace place = PlaceChartBox(650, c.ClientHeight, 20, 30);
        EXPECT_EQ(place.Left, c.Expected.Left);
        EXPECT_EQ(place.Top, c.Expected.Top) << c.ClientHeight;
        EXPECT_EQ(place.Width, c.Expected.Width);
        EXPECT_EQ(place.Height, c.Expected.Height);
        EXPECT_EQ(place.ErrorTop, c.Expected.ErrorTop);
    }
    EXPECT_EQ(PlaceChartBox(3000, 3000, 20, 30).Width, 2000);
    EXPECT_EQ(PlaceChartBox(10, 300, 20, 30).Width, 80);
}

TEST(ChartGeometry, SymbolSizesStayInTheirTable) {
    // Height 300 and field 0 leave 14 times the table entry.
    EXPECT_EQ(ChartSymbolSize(0, 0, 300), 14 * 128);
    EXPECT_EQ(ChartSymbolSize(9, 0, 300), 14 * 23);
    EXPECT_EQ(ChartSymbolSize(-3, 0, 300), 14 * 128);
    EXPECT_EQ(ChartSymbolSize(40, 0, 300), 14 * 2);
    EXPECT_DOUBLE_EQ(ChartStarRadius(30, 0, 0), 0.06);
    EXPECT_DOUBLE_EQ(ChartStarRadius(-20, 0, 0), 8);
    EXPECT_NEAR(ChartStarRadius(5, 1, 2), 9 - 6 * 0.7 * 18 * 0.05, 1e-12);
}

TEST(ChartStatus, ViewTexts) {
    TChartViewState view;
    view.RA = 83.8;
    view.Dec = -5.4;
    view.Field = 2;
    view.Width = 646;
    view.Height = 400;
    EXPECT_EQ(ChartViewStatusText(view, false), " RA DEC  =  83.800000  -5.400000   Field  =  3.2° x 2.0°");
    view.Field = 0.5;
    view.Flipped = true;
    view.Rotated = true;
    view.Rotation = -30 * kDegree;
    EXPECT_EQ(ChartViewStatusText(view, true),
              " RA DEC  =  05 35 12.000 -05 24 00.00  Field  =  48' x 30'  Flipped  Angle  =  30°");
}

TEST(ChartStatus, ObjectTextsPerSource) {
    TSkyItem star = FakeStar(10, 20, 5.25f);
    star.Name = "GSC";
    star.Source = 1;
    star.Value2 = 0.3f;
    star.Value3 = 0.04f;
    star.Size1 = 0;
    star.Size2 = 3;
    star.Angle = 1;
    const std::string position = " RA DEC  =  10.000000  20.000000 ";
    EXPECT_EQ(ChartObjectStatusText(star, false), position + " ± 0.3   Mag = 5.25 ± 0.04  [0,3,D]   Star GSC");
    star.Source = 6;
    star.Size1 = 1;
    star.Name = "APASS";
    EXPECT_EQ(ChartObjectStatusText(star, false), position + " ± 0.3   MagB = 5.25 ± 0.040   Star APASS");
    star.Source = 5;
    star.Size1 = 2;
    star.Name = "UCAC4";
    EXPECT_EQ(ChartObjectStatusText(star, false), position + "   MagV = 5.25 ± 0.040   Star UCAC4");
    star.Source = 4;
    star.Size1 = 1;
    star.Name = "USNOB";
    EXPECT_EQ(ChartObjectStatusText(star, false), position + "   Mag = 5.25 B   Star USNOB");
    star.Source = 2;
    star.Size1 = 0;
    EXPECT_EQ(ChartObjectStatusText(star, false), position + "   Mag = 5.25 R   Star USNOB");
    TSkyItem comet = FakeStar(10, 20, 11.5f);
    comet.Kind = kSkyComet;
    comet.Name = "C/2023 A3";
    EXPECT_EQ(ChartObjectStatusText(comet, false), position + "   Mag = 11.5   Comet C/2023 A3");
}
