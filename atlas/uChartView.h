#pragma once
// The star atlas window's chart without its widgets: the five provider slots, the hit table that
// a query of the visible field fills, the screen mapping, the rendering into the chart bitmap,
// the status texts and the online download flow. The window shows the bitmap and the texts.
#include "atlas/uCatalogGuide.h"
#include "atlas/uChart.h"
#include "atlas/uChartSymbols.h"
#include "atlas/uSkyProviders.h"
#include "core/LibBitmap.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct TAtlasOptions;
struct TCatalogOptions;
class TCatalogDownload;
class TImg32;

enum TChartSlot : int {
    kSlotDeepSky,
    kSlotBrightStars,
    kSlotCatalog1,
    kSlotCatalog2,
    kSlotMinorPlanets,
    kSlotSolarSystem
};
inline constexpr int kChartSlots = 6;
inline constexpr int kChartHits = 50000;

// What CreateProviders puts in the slots: unopened providers, the captions of the two catalogue
// buttons (a slot without provider hides its button) and whether catalogue 1 is UCAC2/UCAC3. The
// shipped stars stand in for the catalogues in small fields that no chosen catalogue serves.
struct TChartProviders {
    std::array<std::unique_ptr<TSkyProvider>, kChartSlots> Slots;
    std::string Caption1, Caption2;
    bool UcacMode = false;
    std::unique_ptr<TSkyProvider> ShippedStars;
};
using TChartProviderMaker = std::function<TChartProviders(const TCatalogOptions&, const TCatalogOptions&)>;
// The program's providers: the built-in files, the chosen catalogues, the minor-planet table and
// the Sun, Moon and planets.
TChartProviders MakeChartProviders(const TCatalogOptions& catalog1, const TCatalogOptions& catalog2);

struct TChartStar {
    double RA = 0, Dec = 0; // degrees
};

// The paint box in the client area: the widest box of aspect at most 2:1 that the band between the
// top panel and the status bar allows, centred on that band.
struct TChartBoxPlace {
    int Left = 2, Top = 0, Width = 0, Height = 0;
    int ErrorTop = 0; // the error label's top
};
TChartBoxPlace PlaceChartBox(int clientWidth, int clientHeight, int statusHeight, int panelHeight);

// The default symbol size of a magnitude (a magnitude outside 0..31 takes the nearest entry).
int ChartSymbolSize(double magnitude, double field, int height);
double ChartStarRadius(double magnitude, double symbolScale, int brightnessStep);
// The disk radius in pixels of the Sun, the Moon or a planet of that magnitude, at every field.
double SolarSystemDiskRadius(double magnitude);

class TChartView {
public:
    TChartView(TAtlasOptions& atlas, const TCatalogOptions& catalog1, const TCatalogOptions& catalog2,
               TChartProviderMaker maker = MakeChartProviders);
    ~TChartView();
    TChartView(const TChartView&) = delete;
    TChartView& operator=(const TChartView&) = delete;

    // Providers
    void CreateProviders();
    void AssignProviderOptions();
    // Closes and frees every provider and ends the hit table at its first entry.
    void FreeProviders();
    TSkyProvider* Provider(int slot) const { return slots_[slot].get(); }
    TSkyProvider* ShippedStars() const { return shippedStars_.get(); }
    // The last query drew the shipped stars in place of the catalogues.
    bool ShippedStarsShown() const { return shippedStarsShown_; }
    const std::string& Caption(int catalogue) const { return catalogue == 1 ? caption1_ : caption2_; }
    // The catalogue buttons: pressed by default; a catalogue whose button is up is not searched.
    bool CatalogShown[2] = {true, true};

    // View
    void SetView(double ra, double dec, double field);
    void RefreshView() { SetView(Chart.CenterRA, Chart.CenterDec, Chart.Field); }
    void QueryProviders(double ra, double dec, double field);
    void RenderChart();
    void CentreProjection();
    // The bitmap takes the size (at least 1 x 1).
    void SetSize(int width, int height);
    int Width() const { return bitmap_.Width(); }
    int Height() const { return bitmap_.Height(); }
    const TBitmap& Bitmap() const { return bitmap_; }

    // Screen mapping; angles in degrees.
    bool SkyToScreen(double ra, double dec, int margin, int& x, int& y) const;
    void ScreenToSky(int x, int y, double& ra, double& dec) const;

    // Whether objects of that kind are drawn (stars always), and the symbol of one at (x, y) of a
    // chart that high (the paint box, or the printed area).
    bool ShowsKind(int kind) const;
    TSymbolRequest SymbolRequest(const TSkyItem& item, int x, int y, int height) const;
    const TAtlasOptions& Atlas() const { return atlas_; }

    // Status texts.
    std::string ViewStatus(double ra, double dec) const;
    std::string ViewStatus() const { return ViewStatus(Chart.CenterRA, Chart.CenterDec); }
    // The error label's text, none while it is hidden.
    const std::optional<std::string>& ErrorText() const { return errorText_; }
    void SetErrorText(std::optional<std::string> text) { errorText_ = std::move(text); }

    // Online download: the getter (none: every download fails at once), its completion, and the
    // abandon of the window's close or of catalogue 2 switched off.
    void SetDownload(TCatalogDownload* download) { download_ = download; }
    bool DownloadPending() const { return downloadPending_; }
    void HGetDoneEvent();
    void AbandonDownload();

    const TSkyHit* Hits() const { return hits_.data(); }
    int HitCount() const { return hitCount_; }

    TQChart Chart;
    TAtlasProjection Projection;
    int BrightnessStep = 0;
    // The time bar is shown: the time text is drawn.
    bool TimeShown = false;
    const std::string& TimeText() const { return timeText_; }
    // A canvas over the bitmap for labels and the time text, made for each rendering (none:
    // neither is drawn).
    std::function<std::unique_ptr<TShapeCanvas>(TBitmap&)> TextCanvas;
    // The time text's top (the window's layout puts it above the status bar).
    int TimeTextTop = 0;
    // The identified stars of the matched document, drawn as four strokes each.
    std::function<std::vector<TChartStar>()> MatchedStars;
    // Runs after every SetView (the window repaints and shows the error label and status).
    std::function<void()> ViewChanged;
    // Told once for each catalogue and folder that a query found missing.
    std::function<void(const TCatalogueNotice& notice)> CatalogueMissing;

private:
    void DrawObject(TImg32& raster, TShapeCanvas* canvas, const TSkyItem& item, const TSkyHit& hit);
    void DrawTimeText(TShapeCanvas* canvas);
    void DrawMatchedStars(TImg32& raster);
    void EndHits(int at);
    bool CatalogueServes(int catalogue) const;
    void NoteMissingCatalogues();

    TAtlasOptions& atlas_;
    const TCatalogOptions& catalog1_;
    const TCatalogOptions& catalog2_;
    TChartProviderMaker maker_;
    std::array<std::unique_ptr<TSkyProvider>, kChartSlots> slots_;
    std::string caption1_, caption2_;
    bool ucacMode_ = false;
    std::unique_ptr<TSkyProvider> shippedStars_;
    bool shippedStarsShown_ = false;
    std::set<std::string> noted_;
    std::vector<TSkyHit> hits_;
    int hitCount_ = 0;
    TBitmap bitmap_;
    std::optional<std::string> errorText_;
    std::string timeText_;
    TCatalogDownload* download_ = nullptr;
    bool downloadPending_ = false;
    bool answeringReply_ = false;
    double queryRA_ = 0, queryDec_ = 0;
};
