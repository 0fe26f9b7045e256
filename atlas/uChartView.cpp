#include "atlas/uChartView.h"

#include "atlas/uApassProvider.h"
#include "atlas/uBrightStars.h"
#include "atlas/uCatalogDownload.h"
#include "atlas/uChartStatus.h"
#include "atlas/uChartSymbols.h"
#include "atlas/uDeepSky.h"
#include "atlas/uGscProvider.h"
#include "atlas/uMinorPlanets.h"
#include "atlas/uMinorPlanetsProvider.h"
#include "atlas/uPlanetsProvider.h"
#include "atlas/uUcacProviders.h"
#include "atlas/uUsnoProviders.h"
#include "atlas/uTycho2Provider.h"
#include "atlas/uWebUProvider.h"
#include "core/Img32.h"
#include "core/LibDateFormat.h"
#include "core/LibLang.h"
#include "core/LibNumText.h"
#include "core/LibNumeric.h"
#include "core/uVelmorix.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr int kEndMark = -19999;
constexpr int kUnprojected = -9999;
constexpr char kNeedDownload[] = "NEED_DOWNLOAD";
constexpr int kSymbolSizes[32] = {128, 128, 128, 128, 128, 90, 64, 45, 32, 23, 16, 12, 8, 6, 4, 3,
                                  2,   2,   2,   2,   2,   2,  2,  2,  2,  2,  2,  2,  2, 2, 2, 2};

int RoundToInt(double x) { return static_cast<int>(std::nearbyint(x)); }

bool IsDeepSkyKind(int kind) { return (kind >= kSkyGalaxy && kind <= kSkyDiffuseNebula) || kind == kSkyUnknown; }
bool IsSolarSystemKind(int kind) { return kind == kSkyPlanet || kind == kSkySun || kind == kSkyMoon; }
} // namespace

TChartProviders MakeChartProviders(const TCatalogOptions& catalog1, const TCatalogOptions& catalog2) {
    TChartProviders made;
    made.Slots[kSlotDeepSky] = std::make_unique<TDeepProvider>();
    auto brightStars = std::make_unique<TBrightStarProvider>();
    made.ShippedStars = std::make_unique<TTycho2Provider>(brightStars.get());
    made.Slots[kSlotBrightStars] = std::move(brightStars);
    made.Slots[kSlotMinorPlanets] = std::make_unique<TMinorPlanetsProvider>(MinorPlanets(), Options().Atlas);
    made.Slots[kSlotSolarSystem] = std::make_unique<TSolarSystemProvider>();
    switch (catalog1.FormatID) {
    case 1:
        made.Slots[kSlotCatalog1] = std::make_unique<TOldGscProvider>();
        made.Caption1 = "GSC";
        break;
    case 2:
        made.Slots[kSlotCatalog1] = std::make_unique<TUcac23Provider>();
        made.Caption1 = "UCAC";
        made.UcacMode = true;
        break;
    case 3:
        made.Slots[kSlotCatalog1] = std::make_unique<TUcac4Provider>();
        made.Caption1 = "UCAC4";
        break;
    default: break;
    }
    switch (catalog2.FormatID) {
    case 1:
    case 2:
        made.Slots[kSlotCatalog2] = std::make_unique<TUsnoAProvider>();
        made.Caption2 = "USNO";
        break;
    case 3:
        made.Slots[kSlotCatalog2] = std::make_unique<TWebUProvider>();
        made.Caption2 = "USNOB";
        break;
    case 4:
        made.Slots[kSlotCatalog2] = std::make_unique<TApassProvider>();
        made.Caption2 = "APASS";
        break;
    default: break;
    }
    return made;
}

TChartBoxPlace PlaceChartBox(int clientWidth, int clientHeight, int statusHeight, int panelHeight) {
    const int w = std::clamp(clientWidth - 3, 80, 2000) / 2 * 2;
    const int h = std::clamp(clientHeight - statusHeight - panelHeight - 4, 80, 2000) / 2 * 2;
    TChartBoxPlace place;
    place.Width = w;
    if (2 * h < w) {
        place.Height = w / 2;
        place.Top = panelHeight + (h - w / 2) / 2 + 2;
    } else {
        place.Height = h;
        place.Top = panelHeight + 2;
    }
    place.ErrorTop = panelHeight + 17;
    return place;
}

int ChartSymbolSize(double magnitude, double field, int height) {
    const int index = std::clamp(RoundToInt(magnitude), 0, 31);
    return RoundToInt(14.0 * kSymbolSizes[index] / ((field * 20 + 1) * 300 / height));
}

double ChartStarRadius(double magnitude, double symbolScale, int brightnessStep) {
    return std::clamp(9 - (magnitude + symbolScale) * 0.7 * (20 - brightnessStep) * 0.05, 0.06, 8.0);
}

double SolarSystemDiskRadius(double magnitude) { return std::clamp(2 + (6 - magnitude) * 0.5, 2.5, 9.0); }

TChartView::TChartView(TAtlasOptions& atlas, const TCatalogOptions& catalog1, const TCatalogOptions& catalog2,
                       TChartProviderMaker maker)
    : atlas_(atlas), catalog1_(catalog1), catalog2_(catalog2), maker_(std::move(maker)), hits_(kChartHits) {
    EndHits(0);
    SetSize(16, 16);
}

TChartView::~TChartView() { FreeProviders(); }

void TChartView::CreateProviders() {
    FreeProviders();
    TChartProviders made = maker_(catalog1_, catalog2_);
    slots_ = std::move(made.Slots);
    caption1_ = std::move(made.Caption1);
    caption2_ = std::move(made.Caption2);
    ucacMode_ = made.UcacMode;
    shippedStars_ = std::move(made.ShippedStars);
    for (const auto& provider : slots_)
        if (provider) provider->Open();
    if (shippedStars_) shippedStars_->Open();
    AssignProviderOptions();
}

void TChartView::AssignProviderOptions() {
    if (slots_[kSlotBrightStars]) slots_[kSlotBrightStars]->MaxMagnitude = catalog1_.MaxMag;
    if (shippedStars_) shippedStars_->MaxMagnitude = catalog1_.MaxMag;
    if (slots_[kSlotCatalog1]) slots_[kSlotCatalog1]->Assign(catalog1_);
    if (slots_[kSlotCatalog2]) slots_[kSlotCatalog2]->Assign(catalog2_);
    downloadPending_ = false;
}

void TChartView::FreeProviders() {
    // The hits would point at the freed providers until the next query.
    EndHits(0);
    shippedStarsShown_ = false;
    // It reads the bright-star slot's provider.
    if (shippedStars_) shippedStars_->Close();
    shippedStars_.reset();
    for (auto& provider : slots_) {
        if (provider) provider->Close();
        provider.reset();
    }
}

void TChartView::EndHits(int at) {
    hitCount_ = at;
    hits_[at] = TSkyHit{static_cast<int16_t>(kEndMark), static_cast<int16_t>(kEndMark), nullptr, 0};
}

void TChartView::SetSize(int width, int height) {
    bitmap_.SetSize(std::max(width, 1), std::max(height, 1), TPixelFormat::pf32bit);
    TimeTextTop = Height() - 22;
}

void TChartView::CentreProjection() { Projection.SetCentre(Chart.CenterRA * kDegree, Chart.CenterDec * kDegree); }

void TChartView::SetView(double ra, double dec, double field) {
    Chart.SetCenter(ra, dec);
    if (field > 0) Chart.SetField(field);
    CentreProjection();
    QueryProviders(Chart.CenterRA, Chart.CenterDec, Chart.Field);
    RenderChart();
    atlas_.LastRA = Chart.CenterRA;
    atlas_.LastDe = Chart.CenterDec;
    atlas_.LastFOV = Chart.Field;
    if (ViewChanged) ViewChanged();
}

void TChartView::QueryProviders(double ra, double dec, double field) {
    int found = 0;
    const auto search = [&](TSkyProvider* provider, double limit) {
        found += provider->Search(hits_.data(), kChartHits - 1, ra, dec, field, -99, limit, Chart.Epoch, found,
                                  (kChartHits - 2 - found) / 2);
    };
    const double starLimit = Chart.StarMagLimit;
    const bool small = field < 3;
    if (TSkyProvider* deepSky = slots_[kSlotDeepSky].get()) search(deepSky, starLimit + Chart.ExtraMag);
    TSkyProvider* brightStars = slots_[kSlotBrightStars].get();
    if (brightStars != nullptr && !small) search(brightStars, starLimit);
    shippedStarsShown_ = false;
    if (small) {
        for (const int slot : {kSlotCatalog1, kSlotCatalog2})
            if (slots_[slot] && CatalogShown[slot - kSlotCatalog1]) search(slots_[slot].get(), starLimit);
        // Catalogues that are chosen but switched off leave the field without catalogue stars.
        const bool chosen = slots_[kSlotCatalog1] || slots_[kSlotCatalog2];
        const bool shown = (slots_[kSlotCatalog1] && CatalogShown[0]) || (slots_[kSlotCatalog2] && CatalogShown[1]);
        shippedStarsShown_ = shippedStars_ && (!chosen || (shown && !CatalogueServes(0) && !CatalogueServes(1)));
        // With UCAC2/3 the bright stars fill in what that catalogue leaves out.
        if (brightStars != nullptr && (shippedStarsShown_ || ucacMode_))
            search(brightStars, shippedStarsShown_ ? starLimit : 8.5);
        if (shippedStarsShown_) search(shippedStars_.get(), starLimit);
    }
    if (TSkyProvider* minorPlanets = slots_[kSlotMinorPlanets].get()) search(minorPlanets, starLimit + Chart.ExtraMag);
    if (TSkyProvider* solarSystem = slots_[kSlotSolarSystem].get()) search(solarSystem, starLimit);

    TSkyProvider* catalog2 = slots_[kSlotCatalog2].get();
    const std::string t2 = catalog2 != nullptr && CatalogShown[1] && !downloadPending_ ? catalog2->StatusText : std::string();
    if (!downloadPending_) {
        std::string text;
        if (t2 == kNeedDownload && answeringReply_) {
            // The reply held no stars for this area: no second request for it now.
            OnlineCatalogReply().clear();
            text = " " + TranslateString("Not found");
        } else if (t2 == kNeedDownload && download_ == nullptr) {
            text = " " + TranslateString("No internet connection");
        } else if (t2 == kNeedDownload) {
            text = " " + TranslateString("Download ...");
            queryRA_ = ra;
            queryDec_ = dec;
            downloadPending_ = true;
            download_->Get(download_->QueryUrl(catalog2_.BandCode == 1, catalog2_.MaxMag, dec, ra),
                           [this] { HGetDoneEvent(); });
        }
        if (text.empty()) errorText_.reset();
        else errorText_ = text + " ";
    }
    EndHits(found);
    if (small) NoteMissingCatalogues();
}

bool TChartView::CatalogueServes(int catalogue) const {
    const TSkyProvider* provider = slots_[kSlotCatalog1 + catalogue].get();
    return provider != nullptr && CatalogShown[catalogue] && provider->StatusText.empty();
}

// A catalogue whose files are missing is told once, not at every repaint.
void TChartView::NoteMissingCatalogues() {
    std::vector<TMissingCatalogue> missing;
    TCatalogueNotice notice;
    for (const int catalogue : {0, 1}) {
        const TSkyProvider* provider = slots_[kSlotCatalog1 + catalogue].get();
        if (provider == nullptr || !CatalogShown[catalogue] || provider->StatusText.empty() ||
            provider->StatusText == kNeedDownload)
            continue;
        const TCatalogOptions& options = catalogue == 0 ? catalog1_ : catalog2_;
        const std::string key = FormatInt(catalogue) + " " + FormatInt(options.FormatID) + " " + provider->Folder;
        if (!noted_.insert(key).second) continue;
        const TCatalogGuide* guide = FindCatalogGuide(catalogue + 1, options.FormatID);
        if (missing.empty() && guide != nullptr) {
            notice.Caption = std::string(guide->Name) + " - " + TranslateString("Star atlas");
            notice.HelpContext = guide->HelpContext;
        }
        missing.push_back({catalogue + 1, options.FormatID, provider->Folder});
    }
    if (missing.empty()) return;
    const bool tycho2 = shippedStars_ && shippedStars_->StatusText.empty();
    notice.Text = MissingCatalogueNotice(missing, tycho2 ? kTycho2Depth : 0);
    if (CatalogueMissing && !notice.Text.empty()) CatalogueMissing(notice);
}

void TChartView::HGetDoneEvent() {
    // A completion after the download was abandoned finds nothing waiting for it.
    if (!downloadPending_) return;
    downloadPending_ = false;
    if (download_->IsError()) {
        errorText_ = " " + TranslateString("No internet connection") + " ";
        OnlineCatalogReply().clear();
        if (ViewChanged) ViewChanged();
        return;
    }
    OnlineCatalogReply() = download_->Result();
    answeringReply_ = true;
    SetView(queryRA_, queryDec_, Chart.Field);
    answeringReply_ = false;
}

void TChartView::AbandonDownload() {
    if (!downloadPending_) return;
    OnlineCatalogReply().clear();
    downloadPending_ = false;
    if (download_ != nullptr) download_->Cancel();
}

bool TChartView::SkyToScreen(double ra, double dec, int margin, int& x, int& y) const {
    double px = 0, py = 0;
    if (!Projection.SkyToPlane(ra * kDegree, dec * kDegree, px, py)) return false;
    if (Chart.Rotated) Chart.RotatePlane(px, py);
    const int width = Width(), height = Height();
    const double s = 60 / Chart.Field * height;
    x = width / 2 - RoundToInt(px * s);
    y = height / 2 - RoundToInt(py * s);
    const bool inside = x >= -margin && x <= width + margin && y >= -margin && y <= height + margin;
    if (Chart.Flipped) x = width - x;
    return inside;
}

void TChartView::ScreenToSky(int x, int y, double& ra, double& dec) const {
    const int width = Width(), height = Height();
    if (Chart.Flipped) x = width - x;
    const double s = static_cast<float>(60 / Chart.Field * height);
    double px = (width / 2 - x) / s, py = (height / 2 - y) / s;
    if (Chart.Rotated) Chart.UnrotatePlane(px, py);
    Projection.PlaneToSky(px, py, ra, dec);
    ra /= kDegree;
    dec /= kDegree;
    ra = std::fmod(ra, 360);
    if (ra < 0) ra += 360;
}

std::string TChartView::ViewStatus(double ra, double dec) const {
    TChartViewState view;
    view.RA = ra;
    view.Dec = dec;
    view.Field = Chart.Field;
    view.Width = Width();
    view.Height = Height();
    view.Flipped = Chart.Flipped;
    view.Rotated = Chart.Rotated;
    view.Rotation = Chart.Rotation;
    return ChartViewStatusText(view, atlas_.FormatHMS);
}

void TChartView::RenderChart() {
    TImg32 raster(true);
    raster.AttachBitmap(bitmap_);
    if (!raster.IsAllocated()) return;
    raster.Fill(0);
    const std::unique_ptr<TShapeCanvas> canvas = TextCanvas ? TextCanvas(bitmap_) : nullptr;
    for (int i = 0; i < hitCount_ && hits_[i].Provider != nullptr; ++i) {
        TSkyHit& hit = hits_[i];
        TSkyItem item;
        hit.Provider->GetItem(hit.Index, item);
        if (hit.X == kUnprojected) {
            const int margin = item.Kind == kSkyStar ? 0 : (Width() + Height()) / 10;
            int x = 0, y = 0;
            if (!SkyToScreen(item.RA, item.Dec, margin, x, y)) continue;
            hit.X = static_cast<int16_t>(x);
            hit.Y = static_cast<int16_t>(y);
        }
        DrawObject(raster, canvas.get(), item, hit);
    }
    DrawTimeText(canvas.get());
    if (MatchedStars) DrawMatchedStars(raster);
}

void TChartView::DrawObject(TImg32& raster, TShapeCanvas* canvas, const TSkyItem& item, const TSkyHit& hit) {
    const int kind = item.Kind;
    if (kind == kSkyStar) {
        raster.DrawDot(hit.X, Height() - hit.Y - 1, 0xFFFFFF,
                       ChartStarRadius(item.Magnitude, Chart.SymbolScale, BrightnessStep));
        return;
    }
    if (!ShowsKind(kind)) return;
    TSymbolRequest request = SymbolRequest(item, hit.X, hit.Y, Height());
    request.Canvas = canvas;
    request.Raster = &raster;
    PaintCatalogSymbol(request, atlas_);
}

bool TChartView::ShowsKind(int kind) const {
    return kind == kSkyStar || IsSolarSystemKind(kind) ? true
           : IsDeepSkyKind(kind)            ? atlas_.ShowAllDeepsky
           : kind == kSkyAsteroid           ? atlas_.ShowAsteroids && atlas_.ShowAllMinorPlanets
           : kind == kSkyComet              ? atlas_.ShowComets && atlas_.ShowAllMinorPlanets
                                            : false;
}

TSymbolRequest TChartView::SymbolRequest(const TSkyItem& item, int x, int y, int height) const {
    const double field = Chart.Field;
    TSymbolRequest request;
    request.X = x;
    request.Y = y;
    request.Kind = item.Kind;
    request.Flipped = Chart.Flipped;
    request.Angle = Chart.Rotation + item.Angle * kDegree;
    request.A = item.Size1 * double(height) / 4000 / (field + 0.000001);
    request.B = item.Size2 * double(height) / 4000 / (field + 0.000001);
    request.Brightness = std::log(field + 0.1) * 1.6 + item.Magnitude - 2.5;
    request.DefaultSize = IsSolarSystemKind(item.Kind) ? SolarSystemDiskRadius(item.Magnitude)
                                                       : ChartSymbolSize(item.Magnitude, field, height);
    request.Name = item.Name;
    return request;
}

void TChartView::DrawTimeText(TShapeCanvas* canvas) {
    if (!TimeShown) {
        timeText_.clear();
        return;
    }
    constexpr char kFormat[] = "yyyy-mm-dd  hh:nn";
    timeText_ = "UT = " + FormatJulianDate(kFormat, Chart.Epoch) + "      LT = " +
                FormatJulianDate(kFormat, Chart.Epoch + UtcOffset());
    if (canvas != nullptr) canvas->TextOut(10, TimeTextTop, timeText_, 0x888888);
}

void TChartView::DrawMatchedStars(TImg32& raster) {
    constexpr uint32_t kMatchedColour = 0x00B8FF;
    const int height = Height();
    for (const TChartStar& star : MatchedStars()) {
        int x = 0, y = 0;
        SkyToScreen(star.RA, star.Dec, 0, x, y);
        const double row = height - y - 1;
        for (const int dx : {-1, 1})
            for (const int dy : {-1, 1})
                raster.DrawAALine(kMatchedColour, 1, {x + dx * 3.0, row - dy * 3.0}, {x + dx * 6.0, row - dy * 6.0});
    }
}
