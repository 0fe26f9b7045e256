#include "atlas/uUsnoProviders.h"

#include "atlas/uTextReader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::size_t kUsnoRecord = 12;
constexpr double kUnitsPerDegree = 360000;
constexpr int kDiscs[kUsnoZones] = {1, 1, 9, 7, 5, 4, 3, 2, 1, 6, 7, 10, 9, 8, 8, 11, 10, 11, 6, 4, 2, 3, 3, 2};

// The 96 first records (1-based) of the RA bins and, last, the end value (last start + count).
struct TUsnoAccelerator {
    bool Loaded = false;
    std::string ZoneFile;
    std::array<int64_t, kUsnoBins + 1> Start{};
};

std::array<TUsnoAccelerator, kUsnoZones>& Accelerators() {
    static std::array<TUsnoAccelerator, kUsnoZones> accelerators;
    return accelerators;
}

// The number in 1-based characters from..to of line, blanks around it allowed.
bool FieldNumber(std::string_view line, std::size_t from, std::size_t to, int64_t& value) {
    if (line.size() < from) return false;
    std::string_view field = line.substr(from - 1, to - from + 1);
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return !field.empty() && error == std::errc() && end == field.data() + field.size();
}

int ZoneIndex(int zone) { return std::clamp(zone, 1, kUsnoZones) - 1; }

// The zone (1..24) of 7.5 degrees of south-polar distance that holds the declination.
int UsnoZoneOf(double dec) {
    return static_cast<int>(std::clamp(std::trunc((dec + 90) / 7.5) + 1, 1.0, double{kUsnoZones}));
}

} // namespace

std::string UsnoZoneFileName(int zone) {
    char name[24];
    std::snprintf(name, sizeof name, "zone%.4d.cat", 75 * ZoneIndex(zone));
    return name;
}

bool LoadUsnoAccelerator(int zone, const std::string& zoneFile) {
    TUsnoAccelerator& accelerator = Accelerators()[ZoneIndex(zone)];
    if (accelerator.Loaded && accelerator.ZoneFile == zoneFile) return true;
    accelerator = TUsnoAccelerator{};
    const std::size_t dot = zoneFile.rfind('.');
    const std::string path = CatalogFilePath(zoneFile.substr(0, dot) + ".acc");
    TTextReader reader;
    if (path.empty() || !reader.Open(path)) return false;
    std::string_view line;
    int lines = 0;
    int64_t count = 0;
    while (lines < kUsnoBins && reader.ReadLine(line)) {
        if (!FieldNumber(line, 9, 18, accelerator.Start[lines])) return false;
        if (++lines == kUsnoBins && !FieldNumber(line, 22, 30, count)) return false;
    }
    if (lines < kUsnoBins) return false;
    accelerator.Start[kUsnoBins] = accelerator.Start[kUsnoBins - 1] + count;
    accelerator.ZoneFile = zoneFile;
    accelerator.Loaded = true;
    return true;
}

int64_t UsnoWindowStart(int windowSize, int zone, bool secondProbe, double ra) {
    const std::array<int64_t, kUsnoBins + 1>& start = Accelerators()[ZoneIndex(zone)].Start;
    const double d = NormalCatalogRa(ra) / 3.75;
    const int e = static_cast<int>(d);
    const double f = d - e;
    const int64_t n = windowSize;
    int64_t g = static_cast<int64_t>(std::nearbyint((1 - f) * static_cast<double>(start[e]) + f * static_cast<double>(start[e + 1]))) - 1;
    if (secondProbe) {
        const int64_t h = g % n;
        if (h < std::nearbyint(0.2 * n)) g -= n;
        else if (h > std::nearbyint(0.8 * n)) g += n;
    }
    const int64_t end = start[kUsnoBins];
    if (g < 0) g = end - 1;
    return std::min(end - 1, n * (g / n));
}

void UsnoWindow(int windowSize, int zone, bool secondProbe, double ra, int64_t& first, int64_t& count) {
    first = UsnoWindowStart(windowSize, zone, secondProbe, ra);
    const int64_t last = std::min(first + windowSize, Accelerators()[ZoneIndex(zone)].Start[kUsnoBins] - 2);
    count = std::clamp<int64_t>(last - first + 1, 0, windowSize);
}

bool TUsnoAPlate::Load(const std::string& path, bool secondProbe, int zone, double ra) {
    count_ = 0;
    TRecordFile file(kUsnoRecord);
    if (path.empty() || !LoadUsnoAccelerator(zone, path) || !file.Open(path)) return false;
    int64_t first = 0, wanted = 0;
    UsnoWindow(kUsnoWindow, zone, secondProbe, ra, first, wanted);
    // A window past the end of the file holds what is there.
    wanted = std::clamp<int64_t>(std::min(wanted, file.Count() - first), 0, kUsnoWindow);
    items_ = AllocPlaneArray<TUsnoAItem>(static_cast<std::size_t>(std::max<int64_t>(wanted, 1)));
    if (!items_) return false;
    count_ = static_cast<int>(file.ReadRecords(first, wanted, [&](const unsigned char* r, int64_t i) {
        items_[i] = {BigInt32(r), BigInt32(r + 4), BigInt32(r + 8)};
    }));
    return true;
}

bool TUsnoAProvider::Open() {
    OpenPlates(4);
    return true;
}

int TUsnoAProvider::Search(TSkyHit* hits, int, double ra, double dec, double radius, double minMagnitude,
                           double magnitudeLimit, double, int start, int maxCount) {
    MarkPlatesUnused(plates_);
    StatusText.clear();
    if (!std::isfinite(dec) || !std::isfinite(radius)) return 0;
    // Every zone the circle's declinations reach is probed, two windows each, so a star near the
    // far side of a zone edge is found as well as one near the centre.
    const int firstZone = UsnoZoneOf(dec - radius), lastZone = UsnoZoneOf(dec + radius);
    const int probes = 2 * (lastZone - firstZone + 1);
    if (plates_.Capacity() < probes) plates_.SetCapacity(probes);
    for (int q = 0; q < probes; ++q) {
        const int zone = firstZone + q / 2;
        const bool second = q % 2 == 1;
        const std::string path = CatalogFilePath(Folder + UsnoZoneFileName(zone));
        bool loaded = !path.empty() && LoadUsnoAccelerator(zone, path);
        if (loaded) {
            const std::string key = path + "_" + std::to_string(UsnoWindowStart(kUsnoWindow, zone, second, ra));
            loaded = UsePlate<TUsnoAPlate>(plates_, key, [&](TUsnoAPlate& plate) { return plate.Load(path, second, zone, ra); });
        }
        if (!loaded) StatusText = "USNO #" + std::to_string(kDiscs[zone - 1]) + " " + Folder;
    }
    const int low = static_cast<int>(std::trunc(std::max(MinMagnitude, minMagnitude) * 10));
    const int high = static_cast<int>(std::trunc(std::min(MaxMagnitude, magnitudeLimit) * 10));
    const double lowest = std::nearbyint((dec - radius + 90) * kUnitsPerDegree);
    const double highest = std::nearbyint((dec + radius + 90) * kUnitsPerDegree);
    const TSkyRaWindow window(ra, dec, radius);
    return CollectPlateHits<TUsnoAPlate>(plates_, this, hits, start, maxCount, [&](const TUsnoAPlate& plate, int i) {
        const TUsnoAItem& star = plate[i];
        const int m = UsnoMagnitude(star.Magnitude, BandCode);
        return star.Spd >= lowest && star.Spd <= highest && m >= low && m <= high && m > 1 &&
               window.Contains(star.RA / kUnitsPerDegree);
    });
}

int TUsnoAProvider::GetItem(int index, TSkyItem& item) {
    int record = 0;
    const TUsnoAPlate* plate = PlateOfIndex<TUsnoAPlate>(plates_, index, record);
    if (!plate) return -1;
    const TUsnoAItem& star = (*plate)[record];
    item.RA = star.RA / kUnitsPerDegree;
    item.Dec = star.Spd / kUnitsPerDegree - 90;
    item.Magnitude = static_cast<float>(0.1 * UsnoMagnitude(star.Magnitude, BandCode));
    item.Kind = kSkyStar;
    item.Source = 2;
    item.Size1 = BandCode;
    item.Name = "USNO";
    return -1;
}
