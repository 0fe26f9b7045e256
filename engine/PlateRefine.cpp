#include "engine/PlateRefine.h"

#include "core/ImaColor.h"
#include "core/LibNumeric.h"
#include "engine/PlateFit.h"
#include "engine/StarBatch.h"
#include "engine/StarList.h"
#include "engine/StarShape.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {
constexpr int kMeasuredStars = 100;
constexpr double kPairRadius = 3;  // pixels
constexpr std::size_t kEnoughWellMeasured = 6, kFewestPairs = 4;
constexpr double kLeastClip = 0.5; // pixels

struct TPlatePair {
    double X = 0, Y = 0;     // the measured image star
    double Ra = 0, Dec = 0;  // its catalogue star
    bool FlatTop = false;
};

struct TPixelSpot {
    double X = 0, Y = 0;
};

// The nearest of the points to (x, y) within radius; -1 for none.
int NearestSpot(const std::vector<TPixelSpot>& points, double x, double y, double radius) {
    int best = -1;
    double bestDistance = radius;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double d = std::hypot(points[i].X - x, points[i].Y - y);
        if (d <= bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

std::vector<TPlatePair> PairStars(const TQImage& image, std::span<const TPlateSolveStar> catalog) {
    std::vector<TPlatePair> pairs;
    const std::unique_ptr<TStarList> measured = FindAndMeasureStars(image, kMeasuredStars);
    if (!measured) return pairs;
    std::vector<TPixelSpot> stars, projected;
    for (int i = 0; i < measured->Count(); ++i) stars.push_back({(*measured)[i].Xc, (*measured)[i].Yc});
    for (const TPlateSolveStar& c : catalog) {
        TPixelSpot p;
        image.SkyToPixel(c.Ra, c.Dec, p.X, p.Y);
        projected.push_back(p);
    }
    for (std::size_t k = 0; k < projected.size(); ++k) {
        const int s = NearestSpot(stars, projected[k].X, projected[k].Y, kPairRadius);
        if (s < 0 || NearestSpot(projected, stars[s].X, stars[s].Y, kPairRadius) != static_cast<int>(k)) continue;
        double cx = 0, cy = 0;
        int count = 0;
        const auto px = static_cast<int32_t>(SafeRound(stars[s].X)), py = static_cast<int32_t>(SafeRound(stars[s].Y));
        const bool flat = FindFlatTop(image, px, py, cx, cy, count);
        pairs.push_back({stars[s].X, stars[s].Y, catalog[k].Ra, catalog[k].Dec, flat});
    }
    return pairs;
}

bool FitPairs(const std::vector<TPlatePair>& pairs, const TQImage& image, TPlateSolution& solution) {
    TStarList references;
    for (const TPlatePair& p : pairs) references.AddCatalogStar(p.X, p.Y, p.Ra, p.Dec);
    return FitPlateSolution(references, solution, image.GetWidth() / 2.0, image.GetHeight() / 2.0);
}

// How far each pair's catalogue star falls from its image star under the solution, pixels.
std::vector<double> PairResiduals(const std::vector<TPlatePair>& pairs, const TPlateSolution& solution) {
    TQImage probe;
    std::copy(std::begin(solution), std::end(solution), probe.Solution);
    probe.AstroValid = true;
    std::vector<double> residuals;
    for (const TPlatePair& p : pairs) {
        double x = 0, y = 0;
        probe.SkyToPixel(p.Ra, p.Dec, x, y);
        residuals.push_back(std::hypot(x - p.X, y - p.Y));
    }
    return residuals;
}

double MedianOf(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}
} // namespace

bool RefinePlateSolution(TQImage& image, std::span<const TPlateSolveStar> catalog) {
    std::vector<TPlatePair> pairs = PairStars(image, catalog);
    const auto wellMeasured = static_cast<std::size_t>(
        std::count_if(pairs.begin(), pairs.end(), [](const TPlatePair& p) { return !p.FlatTop; }));
    if (wellMeasured >= kEnoughWellMeasured)
        std::erase_if(pairs, [](const TPlatePair& p) { return p.FlatTop; });
    // The median residual stands for the spread: a blend or a wrong pair cannot widen it.
    TPlateSolution solution{};
    for (;;) {
        if (pairs.size() < kFewestPairs || !FitPairs(pairs, image, solution)) return false;
        const std::vector<double> residuals = PairResiduals(pairs, solution);
        const double limit = std::max(3 * MedianOf(residuals), kLeastClip);
        std::vector<TPlatePair> kept;
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (residuals[i] <= limit) kept.push_back(pairs[i]);
        if (kept.size() == pairs.size() || kept.size() < kFewestPairs) break;
        pairs = std::move(kept);
    }
    std::copy(std::begin(solution), std::end(solution), image.Solution);
    image.AstroValid = true;
    return true;
}
