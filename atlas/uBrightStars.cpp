/*
 * Keeps a fixed set of bright stars in memory for searches by position, and looks up stars by name
 * in a separate table. Open reads two files of packed records, all or nothing, and has to succeed
 * before Search can find anything. Search scans the records in file order and returns indices,
 * which GetItem decodes through FillOldGscItem. FindBrightStar uses the name table alone and works
 * without Open.
 */
#include "atlas/uBrightStars.h"

#include "atlas/uStarNames.h"
#include "core/LibFolders.h"
#include "core/LibNumeric.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <string>

namespace {

constexpr std::size_t kStarRecordBytes = 12;

// Appends count records of the file; false when it is missing or shorter.
bool ReadStars(const std::string& path, int count, std::vector<TOldGscSkyItem>& records) {
    const std::string found = CatalogFilePath(path);
    if (found.empty()) return false;
    std::ifstream in(found, std::ios::binary);
    std::vector<unsigned char> bytes(count * kStarRecordBytes);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Also catches a file that could not be opened, since nothing is read from it.
    if (static_cast<std::size_t>(in.gcount()) != bytes.size()) return false;
    for (int i = 0; i < count; ++i) {
        TOldGscSkyItem record;
        for (int w = 0; w < 3; ++w) {
            const unsigned char* p = bytes.data() + i * kStarRecordBytes + 4 * w;
            // Builds each word from its bytes, lowest first, so the host's byte order does not
            // matter: 1, 2, 0, 0 gives 513. The cast keeps the top byte from being shifted into
            // the sign bit of an int.
            record.Words[w] = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
        }
        records.push_back(record);
    }
    return true;
}

} // namespace

bool TBrightStarProvider::Open() {
    StatusText.clear();
    records_.clear();
    const std::string folder = DataFolder();
    if (ReadStars(folder + "velmori1.dat", kBrightStarsFirstFile, records_) &&
        ReadStars(folder + "velmori2.dat", kBrightStarCount - kBrightStarsFirstFile, records_))
        return true;
    // The first file's records may already be in the list when the second one fails.
    records_.clear();
    return false;
}

int TBrightStarProvider::Search(TSkyHit* hits, int, double ra, double dec, double radius, double,
                                double magnitudeLimit, double, int start, int maxCount) {
    // Stored magnitudes are in hundredths, so a limit of 6.789 becomes 678.
    const int64_t limit = SafeRound(std::trunc(std::min(MaxMagnitude, magnitudeLimit) * 100));
    // Stored declinations count from the south pole in steps of 0.00001 degree: Dec -10 with
    // radius 5 gives 7500000 here and a span of 1000000.
    const int64_t lowest = SafeRound((dec - radius + 90) * 100000);
    // One unsigned compare tests both ends of the Dec window.
    const uint64_t span = static_cast<uint64_t>(SafeRound((dec + radius + 90) * 100000) - lowest);
    const TSkyRaWindow window(ra, dec, radius);
    int count = 0;
    const int n = Count();
    for (int i = 0; i < n && count < maxCount; ++i) {
        const TOldGscSkyItem& star = records_[i];
        // A star south of the window gives a negative difference, which turns into a huge unsigned
        // number and fails the compare.
        const bool inWindow = static_cast<uint64_t>(int64_t{star.Dec()} - lowest) <= span;
        if (!(inWindow & (star.Magnitude() <= limit))) continue;
        // The costlier RA test runs only for stars that passed the compares above, and records of
        // a class other than 0 are left out.
        if (!window.Contains(star.RA() * 0.00001) || star.Class() != 0) continue;
        TSkyHit& hit = hits[start + count++];
        hit = TSkyHit{};
        hit.Provider = this;
        hit.Index = i;
    }
    return count;
}

void FillOldGscItem(const TOldGscSkyItem& star, TSkyItem& item) {
    item.RA = star.RA() * 0.00001;
    item.Dec = star.Dec() * 0.00001 - 90;
    item.Magnitude = static_cast<float>(star.Magnitude() * 0.01);
    // The file holds no negative magnitudes; the brightest star gets its own back.
    if (star.RA() == kSiriusStoredRA && item.Magnitude < 1.0f) item.Magnitude = -1.46f;
    item.Value2 = static_cast<float>(star.PositionError() * 0.1);
    item.Value3 = static_cast<float>(star.MagnitudeError() * 0.01);
    item.Kind = kSkyStar;
    item.Source = 1;
    item.Size1 = static_cast<int32_t>(star.Class());
    item.Size2 = static_cast<int32_t>(star.BandCode());
    item.Angle = static_cast<int32_t>(star.Multiple());
    item.Name = "GSC";
}

// An index out of range leaves item unchanged, and the return value is -1 either way, so it does
// not tell the cases apart.
int TBrightStarProvider::GetItem(int index, TSkyItem& item) {
    if (index >= 0 && index < Count()) FillOldGscItem(records_[index], item);
    return -1;
}

// The whole name must match, with capitals ignored in the argument only, so the table's names have
// to be in lower case. Hours are turned into degrees, 6.75 h giving 101.25; after a failure both
// outputs are 0.
bool FindBrightStar(std::string_view name, double& ra, double& dec) {
    ra = dec = 0;
    // Catalogue numbers are no star names.
    if (name.find_first_of("01") != std::string_view::npos) return false;
    std::string lower(name);
    // The cast matters because tolower is undefined for negative char values, as bytes of accented
    // letters can be.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int i = 0; i < StarNameCount; ++i) {
        if (lower != StarNames[i].Name) continue;
        ra = StarNames[i].RaHours * 15.0;
        dec = StarNames[i].Dec;
        return true;
    }
    return false;
}
