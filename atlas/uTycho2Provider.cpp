#include "atlas/uTycho2Provider.h"

#include "atlas/uBrightStars.h"
#include "core/LibFolders.h"
#include "core/LibNumeric.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {
// Both files hold the same Tycho-2 positions, rounded to at most 0.36" here.
constexpr double kSameStar = 1.5 / 3600;
constexpr int kBrightCapacity = 20000;
// The plate-solving file stores every star brighter than 4.0 as 4.0.
constexpr int32_t kBrightestCode = 40;
} // namespace

bool TTycho2Provider::Open() {
    StatusText.clear();
    loadFailed_ = false;
    return true;
}

bool TTycho2Provider::Close() {
    stars_.clear();
    bright_.clear();
    return true;
}

bool TTycho2Provider::EnsureCatalogue() {
    if (PlateSolveDbCount() > 0) return true;
    if (loadFailed_) return false;
    bool loaded = false;
    try {
        loaded = LoadPlateSolveDb("");
    } catch (const std::exception&) {
        loaded = false;
    }
    if (!loaded) {
        // Asked once: a missing file is not looked for at every repaint.
        loadFailed_ = true;
        StatusText = std::string(kPlateSolveDbName) + " " + DataFolder();
    }
    return loaded;
}

void TTycho2Provider::CollectBrightStars(double ra, double dec, double radius, double magnitudeLimit,
                                         double julianDate) {
    bright_.clear();
    if (brightStars_ == nullptr) return;
    brightHits_.resize(kBrightCapacity);
    const int n = brightStars_->Search(brightHits_.data(), kBrightCapacity, ra, dec, radius, -99, magnitudeLimit,
                                       julianDate, 0, kBrightCapacity);
    for (int i = 0; i < n; ++i) {
        TSkyItem item;
        brightStars_->GetItem(brightHits_[i].Index, item);
        bright_.push_back({item.RA, item.Dec, item.Magnitude});
    }
    std::sort(bright_.begin(), bright_.end(), [](const TBrightMark& a, const TBrightMark& b) { return a.Dec < b.Dec; });
}

bool TTycho2Provider::IsBrightStar(const TPlateSolveEntry& star) const {
    const auto first = std::lower_bound(bright_.begin(), bright_.end(), star.Dec - kSameStar,
                                        [](const TBrightMark& mark, double dec) { return mark.Dec < dec; });
    const double cosDec = std::cos(star.Dec * kDegree);
    for (auto it = first; it != bright_.end() && it->Dec <= star.Dec + kSameStar; ++it) {
        double d = std::fabs(it->Ra - star.Ra);
        if (d > 180) d = 360 - d;
        if (d * cosDec > kSameStar) continue;
        // A close companion of another brightness is a star of its own.
        const bool clamped = star.Mag10 <= kBrightestCode && it->Magnitude < kBrightestCode * 0.1 + 0.05;
        if (clamped || std::fabs(it->Magnitude - star.Mag10 * 0.1) <= 0.15) return true;
    }
    return false;
}

int TTycho2Provider::Search(TSkyHit* hits, int, double ra, double dec, double radius, double, double magnitudeLimit,
                            double julianDate, int start, int maxCount) {
    stars_.clear();
    if (!std::isfinite(ra) || !std::isfinite(dec) || !std::isfinite(radius) || !(radius > 0) || maxCount <= 0 ||
        !EnsureCatalogue())
        return 0;
    const double limit = std::min(MaxMagnitude, magnitudeLimit);
    if (!(limit >= 0)) return 0;
    const auto mag10Limit = static_cast<int32_t>(std::floor(std::min(limit, 99.0) * 10 + 1e-6));
    // The RA test of the atlas' circles: the radius at the circle's widest declination.
    const double widest = std::cos(std::min(std::fabs(dec) + radius, 90.0) * kDegree);
    const double halfWidth = widest > 1e-9 ? std::min(radius / widest, 180.0) : 180.0;
    std::vector<TPlateSolveEntry> found;
    FindPlateSolveStars(ra, halfWidth, dec - radius, dec + radius, mag10Limit, found);
    CollectBrightStars(ra, dec, radius, magnitudeLimit, julianDate);
    for (const TPlateSolveEntry& star : found) {
        if (static_cast<int>(stars_.size()) == maxCount) break;
        if (!IsBrightStar(star)) stars_.push_back(star);
    }
    const int count = static_cast<int>(stars_.size());
    for (int i = 0; i < count; ++i) hits[start + i] = TSkyHit{-9999, -9999, this, i};
    return count;
}

int TTycho2Provider::GetItem(int index, TSkyItem& item) {
    if (index < 0 || index >= static_cast<int>(stars_.size())) return -1;
    const TPlateSolveEntry& star = stars_[static_cast<std::size_t>(index)];
    item = TSkyItem{};
    item.RA = star.Ra;
    item.Dec = star.Dec;
    item.Magnitude = static_cast<float>(star.Mag10 * 0.1);
    item.Kind = kSkyStar;
    item.Source = kTycho2Source;
    item.Name = "Tycho-2";
    return -1;
}
