#include "atlas/uGscProvider.h"

#include "core/LibNumeric.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t kGscRecord = 12;

} // namespace

std::string GscRegionFileName(double ra, double dec) {
    static constexpr int kSliceWidth[12] = {5, 5, 5, 5, 5, 6, 8, 9, 10, 15, 30, 180};
    static constexpr const char* kBands[12] = {"0000", "0730", "1500", "2230", "3000", "3730",
                                               "4500", "5230", "6000", "6730", "7500", "8230"};
    if (!std::isfinite(dec)) dec = 0;
    const int band = static_cast<int>(std::min(std::fabs(dec) / 7.5, 11.0));
    const int slice = static_cast<int>(NormalCatalogRa(ra) / kSliceWidth[band]);
    return std::string(dec >= 0 ? "N" : "S") + kBands[band] + "_" + (slice < 10 ? "0" : "") + std::to_string(slice) +
           ".cat";
}

bool TOldGSCPlate::Load(const std::string& path) {
    records_.clear();
    TRecordFile file(kGscRecord);
    if (path.empty() || !file.Open(path)) return false;
    const int64_t total = std::min<int64_t>(file.Count(), 0xFFFFFF);
    records_.reserve(static_cast<std::size_t>(total));
    file.ReadRecords(0, total, [&](const unsigned char* r, int64_t) {
        records_.push_back(TOldGscSkyItem{{LittleUInt32(r), LittleUInt32(r + 4), LittleUInt32(r + 8)}});
    });
    return true;
}

bool TOldGscProvider::Open() {
    OpenPlates(8);
    return true;
}

int TOldGscProvider::Search(TSkyHit* hits, int, double ra, double dec, double radius, double minMagnitude,
                            double magnitudeLimit, double, int start, int maxCount) {
    MarkPlatesUnused(plates_);
    StatusText.clear();
    if (!std::isfinite(dec) || !std::isfinite(radius)) return 0;
    const double widest = std::cos(std::min(std::fabs(dec) + radius, 90.0) * kDegree);
    const double c = std::min(radius / (widest + 1e-9), 180.0);
    // One probe in every band of 7.5 degrees the circle's declinations reach, its ends included.
    const double south = std::max(dec - radius, -90.0), north = std::min(dec + radius, 90.0);
    const int firstBand = static_cast<int>(std::floor(south / 7.5)), lastBand = static_cast<int>(std::floor(north / 7.5));
    const int probes = 3 * (lastBand - firstBand + 1);
    if (plates_.Capacity() < probes) plates_.SetCapacity(probes);
    for (int band = firstBand; band <= lastBand; ++band) {
        const double decProbe = std::clamp(7.5 * band + 3.75, south, north);
        for (const double raProbe : {ra - c, ra, ra + c}) {
            const std::string path = Folder + GscRegionFileName(raProbe, decProbe);
            if (!UsePlate<TOldGSCPlate>(plates_, path, [&](TOldGSCPlate& plate) { return plate.Load(CatalogFilePath(path)); }))
                StatusText = "GSC " + Folder;
        }
    }
    const double lowest = std::nearbyint((dec - radius + 90) * 100000);
    const double highest = std::nearbyint((dec + radius + 90) * 100000);
    const double low = std::trunc(std::max(MinMagnitude, minMagnitude) * 100);
    const double high = std::trunc(std::min(MaxMagnitude, magnitudeLimit) * 100);
    const TSkyRaWindow window(ra, dec, radius);
    return CollectPlateHits<TOldGSCPlate>(plates_, this, hits, start, maxCount, [&](const TOldGSCPlate& plate, int i) {
        const TOldGscSkyItem& star = plate[i];
        return star.Dec() >= lowest && star.Dec() <= highest && star.Magnitude() >= low && star.Magnitude() <= high &&
               (star.Class() == 0 || ShowNonStars) && window.Contains(star.RA() * 0.00001);
    });
}

int TOldGscProvider::GetItem(int index, TSkyItem& item) {
    int record = 0;
    if (const TOldGSCPlate* plate = PlateOfIndex<TOldGSCPlate>(plates_, index, record)) FillOldGscItem((*plate)[record], item);
    return -1;
}
