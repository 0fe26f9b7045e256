#include "engine/PlateSolveDb.h"

#include "core/LibFolders.h"
#include "core/LibNumeric.h"
#include "core/LibPlaneAlloc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace {
constexpr int32_t kLastCode = kZoneCount * kZoneCodes - 1;

struct TZoneStart {
    int32_t First = 0;      // index of the zone's first record
    int32_t CodeBefore = 0; // running right-ascension code just before it
};

struct TPlateCatalog {
    TPlaneArray<uint32_t> Records;
    int32_t Count = 0;
    std::array<TZoneStart, kZoneCount> Zones{};
};

TPlateCatalog& Catalog() {
    static TPlateCatalog catalog;
    return catalog;
}

struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Whole records of the file, or an empty array (count 0).
TPlaneArray<uint32_t> ReadRecords(const std::string& path, int32_t& count) {
    count = 0;
    std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return {};
    const long size = std::ftell(file.get());
    if (size < 4 || size / 4 > INT32_MAX || std::fseek(file.get(), 0, SEEK_SET) != 0) return {};
    const auto n = static_cast<std::size_t>(size / 4);
    TPlaneArray<uint32_t> records = AllocPlaneArray<uint32_t>(n);
    if (!records || std::fread(records.get(), 4, n, file.get()) != n) return {};
    // The file is little-endian whatever the machine.
    auto* bytes = reinterpret_cast<const unsigned char*>(records.get());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char* b = bytes + 4 * i;
        records[i] = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    }
    count = static_cast<int32_t>(n);
    return records;
}

int32_t RaCode(double degrees) { return static_cast<int32_t>(RoundHalfEven(kRaCodesPerDegree * degrees)); }

double Wrap360(double degrees) {
    const double r = std::fmod(degrees, 360.0);
    return r < 0 ? r + 360 : r;
}
} // namespace

bool LoadPlateSolveDb(const std::string& folder) {
    TPlateCatalog& catalog = Catalog();
    if (catalog.Count > 0) return true;
    const std::string path = AppendBackslash(folder.empty() ? DataFolder() : folder) + kPlateSolveDbName;
    int32_t count = 0;
    TPlaneArray<uint32_t> records = ReadRecords(path, count);
    if (count == 0) return false;

    std::array<TZoneStart, kZoneCount> zones{};
    int32_t code = 0;
    int32_t previousZone = -1;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t before = code;
        code += static_cast<int32_t>(PlateRecordStep(records[i]));
        if (code > kLastCode) throw std::runtime_error("AllocatedLoad zone");
        const int32_t zone = code / kZoneCodes;
        if (zone != previousZone) zones[static_cast<std::size_t>(zone)] = {i, before};
        previousZone = zone;
    }
    catalog.Records = std::move(records);
    catalog.Count = count;
    catalog.Zones = zones;
    return true;
}

void FreePlateSolveDb() {
    TPlateCatalog& catalog = Catalog();
    catalog.Records.reset();
    catalog.Count = 0;
    catalog.Zones = {};
}

int32_t PlateSolveDbCount() { return Catalog().Count; }

void NormalizeRaDec(double& ra, double& dec) {
    ra = Wrap360(ra);
    dec = DoubleClamp(dec, -90, 90);
}

void ProjectCatalogStar(double ra0, double dec0, double dec, double ra, double& x, double& y) {
    const double d0 = dec0 * kDegree, d = dec * kDegree, da = (ra - ra0) * kDegree;
    x = -std::cos(d) * std::sin(da) / kDegree;
    y = (std::sin(d) * std::cos(d0) - std::cos(d) * std::sin(d0) * std::cos(da)) / kDegree;
}

int32_t PlateSolveMagLimit(double fieldWidth, double fieldHeight) {
    return static_cast<int32_t>(SafeRound((13 - std::log2(fieldWidth * fieldHeight)) * 10));
}

int QueryPlateSolveDb(std::span<TPlateSolveStar> items, double fieldHeight, double fieldWidth, double dec, double ra) {
    const TPlateCatalog& catalog = Catalog();
    if (catalog.Count == 0 || items.empty()) return 0;
    if (!std::isfinite(ra) || !std::isfinite(dec) || !std::isfinite(fieldHeight) || !std::isfinite(fieldWidth) ||
        fieldHeight <= 0 || fieldWidth <= 0)
        return 0;
    NormalizeRaDec(ra, dec);
    const int32_t magLimit = PlateSolveMagLimit(fieldWidth, fieldHeight);

    double top = dec + fieldHeight / 2, bottom = dec - fieldHeight / 2;
    // The orthographic field reaches further toward the equator than its height.
    if (dec > 0) bottom -= 0.2 * fieldHeight;
    if (dec < 0) top += 0.2 * fieldHeight;
    const int64_t topCode = SafeRound((top + 90) * kDecCodesPerDegree);
    const int64_t bottomCode = SafeRound((bottom + 90) * kDecCodesPerDegree);

    int32_t start = 0, end = kRaCodesFullCircle;
    const double k = fieldWidth / DoubleMax(std::fabs(std::cos(dec * kDegree)), 1e-9);
    if (top < 90 && bottom > -90 && k <= 105) {
        const double halfWidth = 0.525 * k;
        start = RaCode(Wrap360(ra - halfWidth));
        end = RaCode(Wrap360(ra + halfWidth));
    }
    const bool wraps = start > end;
    const int32_t startZone = start / kZoneCodes;
    if (startZone < 0 || startZone >= kZoneCount) throw std::runtime_error("Find stars zone");

    int found = 0;
    int32_t index = catalog.Zones[static_cast<std::size_t>(startZone)].First;
    int32_t code = catalog.Zones[static_cast<std::size_t>(startZone)].CodeBefore;
    int32_t windowStart = start;
    bool wrapped = false;
    const double halfW = fieldWidth / 2, halfH = fieldHeight / 2;
    while (found < static_cast<int>(items.size())) {
        if (index == catalog.Count) {
            if (!wraps || wrapped) break;
            wrapped = true;
            index = 0;
            code = 0;
            windowStart = 0;
            continue;
        }
        const uint32_t record = catalog.Records[static_cast<std::size_t>(index++)];
        code += static_cast<int32_t>(PlateRecordStep(record));
        if (code >= end && code <= end + 199) break;
        if (code < windowStart) continue;
        const int32_t mag10 = static_cast<int32_t>(PlateRecordMagCode(record)) + kMag10OfCodeZero;
        const int64_t decCode = PlateRecordDecCode(record);
        if (mag10 > magLimit || decCode < bottomCode || decCode > topCode) continue;
        const double starRa = code / static_cast<double>(kRaCodesPerDegree);
        const double starDec = static_cast<double>(decCode) / kDecCodesPerDegree - 90;
        double x = 0, y = 0;
        ProjectCatalogStar(ra, dec, starDec, starRa, x, y);
        if (std::fabs(x) > halfW || std::fabs(y) > halfH) continue;
        items[static_cast<std::size_t>(found++)] = {static_cast<float>(x), static_cast<float>(y),
                                                    static_cast<float>(starRa), static_cast<float>(starDec), mag10};
    }
    return found;
}

int FindPlateSolveStars(double ra, double halfWidth, double decLow, double decHigh, int32_t mag10Limit,
                        std::vector<TPlateSolveEntry>& stars) {
    const TPlateCatalog& catalog = Catalog();
    if (catalog.Count == 0 || !std::isfinite(ra) || !std::isfinite(halfWidth) || !std::isfinite(decLow) ||
        !std::isfinite(decHigh) || halfWidth < 0)
        return 0;
    // Fillers lie north of the pole, beyond every declination asked for.
    const int64_t lowCode = std::max<int64_t>(SafeRound((decLow + 90) * kDecCodesPerDegree), 0);
    const int64_t highCode = std::min<int64_t>(SafeRound((decHigh + 90) * kDecCodesPerDegree), 180 * kDecCodesPerDegree);
    const std::size_t before = stars.size();
    // The records of the codes from..to, started at the zone that holds from.
    const auto scan = [&](int32_t from, int32_t to) {
        const TZoneStart& zone = catalog.Zones[static_cast<std::size_t>(std::clamp(from / kZoneCodes, 0, kZoneCount - 1))];
        int32_t code = zone.CodeBefore;
        for (int32_t index = zone.First; index < catalog.Count; ++index) {
            const uint32_t record = catalog.Records[static_cast<std::size_t>(index)];
            code += static_cast<int32_t>(PlateRecordStep(record));
            if (code > to) break;
            const int64_t decCode = PlateRecordDecCode(record);
            const int32_t mag10 = static_cast<int32_t>(PlateRecordMagCode(record)) + kMag10OfCodeZero;
            if (code < from || decCode < lowCode || decCode > highCode || mag10 > mag10Limit) continue;
            stars.push_back({code / static_cast<double>(kRaCodesPerDegree),
                             static_cast<double>(decCode) / kDecCodesPerDegree - 90, mag10});
        }
    };
    if (halfWidth >= 180) {
        scan(0, kRaCodesFullCircle);
    } else {
        const int32_t start = RaCode(Wrap360(ra - halfWidth)), end = RaCode(Wrap360(ra + halfWidth));
        if (start <= end) {
            scan(start, end);
        } else {
            scan(start, kRaCodesFullCircle);
            scan(0, end);
        }
    }
    return static_cast<int>(stars.size() - before);
}
