#include "engine/PlateMatch.h"

#include "core/ImaColor.h"
#include "core/LibNumeric.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "engine/PatternFinder.h"
#include "engine/PlateFit.h"
#include "engine/PlateRefine.h"
#include "engine/StarBatch.h"
#include "engine/StarList.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace {
constexpr int kQueryCapacity = 899;

// The n-th offset of the search order 0, -1, +1, -2, +2, ... and its ring |offset|.
int Ring(int n) { return (n + 1) / 2; }
double Signed(int n, double step) { return (n % 2 == 1 ? -1 : 1) * Ring(n) * step; }

// An angle difference folded into 0..180 degrees.
double Folded(double degrees) {
    const double d = std::fmod(std::fabs(degrees), 360.0);
    return d > 180 ? 360 - d : d;
}

// The catalogue stars of a candidate as stars about the image centre in pixels of the nominal
// scale (x growing west, y north, y reversed for a flipped image).
void CatalogStars(std::span<const TPlateSolveStar> items, int width, int height, double fieldWidth,
                  double fieldHeight, double pixelRatio, bool flipped, TStarList& stars) {
    stars.Clear();
    for (const TPlateSolveStar& item : items) {
        TStarItem s;
        s.Xc = static_cast<float>(width * item.X / fieldWidth);
        const double y = pixelRatio * height * item.Y / fieldHeight;
        s.Yc = static_cast<float>(flipped ? -y : y);
        s.Ra = item.Ra;
        s.Dec = item.Dec;
        s.Mag = item.Mag10;
        s.Adu = 100 - item.Mag10;
        stars.Add(s);
    }
}

// The matched image stars with the positions of their catalogue stars, fitted into the image.
bool FitMatches(const std::vector<TPatternStar>& matches, TQImage& image) {
    const double cx = image.GetWidth() / 2.0, cy = image.GetHeight() / 2.0;
    TStarList references;
    for (const TPatternStar& m : matches)
        references.AddCatalogStar(cx + m.X, cy + m.Y, std::bit_cast<float>(m.Tag1), std::bit_cast<float>(m.Tag2));
    TPlateSolution solution{};
    if (!FitPlateSolution(references, solution, cx, cy)) return false;
    std::copy(std::begin(solution), std::end(solution), image.Solution);
    image.AstroValid = true;
    return true;
}

// The brightest catalogue stars that fall inside the image under the best transform, at most 15,
// as the document's stars.
void ShowCatalogStars(TPlateMatchDocument& document, const TStarList& catalog, const TPatternFinder& finder,
                      const TQImage& image) {
    std::vector<const TStarItem*> byBrightness;
    for (int i = 0; i < catalog.Count(); ++i) byBrightness.push_back(&catalog[i]);
    std::stable_sort(byBrightness.begin(), byBrightness.end(),
                     [](const TStarItem* a, const TStarItem* b) { return a->Mag < b->Mag; });
    const int w = image.GetWidth(), h = image.GetHeight();
    const TStarOptions& options = Options().Star;
    TStarList& stars = document.Stars();
    stars.Clear();
    for (const TStarItem* s : byBrightness) {
        double x = 0, y = 0;
        finder.InverseTransform().Map(s->Xc, s->Yc, x, y);
        const int64_t px = SafeRound(w / 2.0 + x), py = SafeRound(h / 2.0 + y);
        if (px < 0 || py < 0 || px >= w || py >= h) continue;
        stars.AddStar(static_cast<int32_t>(px), static_cast<int32_t>(py), kNotGiven,
                      static_cast<uint8_t>(options.R1), static_cast<uint8_t>(options.R2),
                      static_cast<uint8_t>(options.R3));
        if (stars.Count() == 15) break;
    }
    document.RedrawView();
}
} // namespace

float PlateMatchScore(const TStarList& imageStars, const TStarList& catalogStars, int imageWidth,
                      TPatternFinder& finder, double sizeErrorRel, double rotationError, int imageStarCount,
                      int imageHeight) {
    const double minLength = 0.4 * std::min(imageWidth, imageHeight);
    finder.Clear();
    const int n = std::min(imageStarCount, imageStars.Count());
    for (int i = 0; i < n; ++i)
        finder.AddStar(static_cast<float>(imageStars[i].Xc - imageWidth / 2.0),
                       static_cast<float>(imageStars[i].Yc - imageHeight / 2.0), 0, 0, 0);
    finder.SetReferenceStars(n, false, minLength);
    for (int i = 0; i < catalogStars.Count(); ++i) {
        const TStarItem& s = catalogStars[i];
        finder.AddStar(s.Xc, s.Yc, static_cast<float>(s.Mag / 100), std::bit_cast<uint32_t>(static_cast<float>(s.Ra)),
                       std::bit_cast<uint32_t>(static_cast<float>(s.Dec)));
    }
    const double smallest = std::max(1 - sizeErrorRel, 0.2);
    finder.SetTargetStars(3 * n, smallest, minLength);
    finder.Search((imageWidth + imageHeight) / 2000.0 + 1, rotationError, std::min(1 + sizeErrorRel, 5.0), smallest);
    return finder.Score();
}

void DrawCatalogStars(TQImage& chart, const TQImage& image, const TStarList& catalogStars) {
    chart.Fill(0);
    const double cx = 1.5 * image.GetWidth() / 2, cy = 1.5 * image.GetHeight() / 2;
    for (int i = 0; i < catalogStars.Count(); ++i) {
        const TStarItem& s = catalogStars[i];
        const int64_t x = SafeRound(cx + s.Xc), y = SafeRound(cy + s.Yc);
        if (x < 0 || y < 0 || x >= chart.GetWidth() || y >= chart.GetHeight()) continue;
        chart.SetPixel(static_cast<int>(x), static_cast<int>(y), static_cast<float>((5 - s.Mag) * 1000));
    }
}

bool MatchPlateCenter(TQImage& image, TQImage* chart, TPlateMatchDocument* document, double fieldWidth,
                      double sizeErrorRel, double rotationError, double pixelRatio, bool flipped, double ra,
                      double dec, double raRange, double decRange, double minScore, bool progress, double& score,
                      TPlateMatchReport* report) {
    if (sizeErrorRel > 1) throw std::invalid_argument("sizeErrorRel");
    score = 0;
    TPlateMatchReport seen;
    if (report == nullptr) report = &seen;
    *report = {};
    // The search grid needs a real field and real bounds, else it never ends.
    for (double v : {fieldWidth, sizeErrorRel, rotationError, pixelRatio, ra, dec, raRange, decRange, minScore})
        if (!std::isfinite(v)) return false;
    if (fieldWidth <= 0 || !LoadPlateSolveDb("")) return false;
    report->CatalogLoaded = true;
    const std::unique_ptr<TStarList> imageStars =
        FindAndMeasureStars(image, static_cast<int>(SafeRound(fieldWidth)) + 10);
    report->ImageStars = imageStars ? imageStars->Count() : 0;
    if (!imageStars || imageStars->Count() <= 3) return false;

    const int width = image.GetWidth(), height = image.GetHeight();
    const double fieldHeight = fieldWidth * height / width;
    report->MagLimit10 = PlateSolveMagLimit(1.5 * fieldWidth, 1.5 * fieldHeight);
    report->CatalogFewest = kQueryCapacity;
    const double decStep = fieldHeight / 2;
    const int total = static_cast<int>(SafeRound(decRange / decStep));
    std::vector<TPlateSolveStar> items(kQueryCapacity), matched;
    TPatternFinder finder;
    TStarList catalog;
    double best = minScore - 0.5;
    bool found = false, stopped = false;
    int decCounter = 0;
    for (int di = 0; !stopped && Ring(di) * decStep <= decRange / 2; ++di) {
        const int position = decCounter++;
        const double candidateDec = dec + Signed(di, decStep);
        if (std::fabs(candidateDec) > 89 - fieldHeight / 2) continue;
        const double raStep = fieldWidth / 2 / std::cos(candidateDec * kDegree);
        double reached = -1;
        for (int ai = 0; !stopped; ++ai) {
            if (ai % 2 == 1 || ai == 0) {
                // A new ring: stop beyond the range, or once the whole circle is covered.
                const double difference = Folded(Ring(ai) * raStep);
                if (difference > raRange / 2 || (ai > 0 && difference <= reached + 0.05 * raStep)) break;
                reached = difference;
            }
            if (progress && !UpdateProgress(total, position)) {
                stopped = true;
                break;
            }
            const int count = QueryPlateSolveDb(items, 1.5 * fieldHeight, 1.5 * fieldWidth, candidateDec,
                                                ra + Signed(ai, raStep));
            ++report->Candidates;
            report->CatalogFewest = std::min(report->CatalogFewest, count);
            report->CatalogMost = std::max(report->CatalogMost, count);
            if (count < 4) continue;
            CatalogStars(std::span(items).first(static_cast<std::size_t>(count)), width, height, fieldWidth,
                         fieldHeight, pixelRatio, flipped, catalog);
            const float candidateScore = PlateMatchScore(*imageStars, catalog, width, finder, sizeErrorRel,
                                                         rotationError, imageStars->Count(), height);
            report->BestScore = std::max(report->BestScore, static_cast<double>(candidateScore));
            if (candidateScore <= best) continue;
            best = candidateScore;
            const std::vector<TPatternStar> matches = finder.GetMatches(30);
            if (matches.size() >= 3 && FitMatches(matches, image)) {
                found = true;
                matched.assign(items.begin(), items.begin() + count);
            }
            if (document) ShowCatalogStars(*document, catalog, finder, image);
            if (chart) DrawCatalogStars(*chart, image, catalog);
        }
    }
    // The brightest stars that matched are often saturated and few; every well-measured star
    // that answers a catalogue star of the match gives the solution.
    if (found) RefinePlateSolution(image, matched);
    if (progress) UpdateProgress(1, 1, 0, 0);
    if (report->Candidates == 0) report->CatalogFewest = 0;
    report->Stopped = stopped;
    score = found ? best : 0;
    if (document && found) {
        document->Stars().Clear();
        document->RedrawView();
    }
    return found;
}
