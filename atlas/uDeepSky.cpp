#include "atlas/uDeepSky.h"

#include "core/LibFolders.h"
#include "core/LibNumeric.h"
#include "core/LibStrings.h"

#include <cctype>
#include <cmath>
#include <fstream>

namespace {

constexpr double kM40Ra = 185.6, kM40Dec = 58.083333;
constexpr double kM45Ra = 56.75, kM45Dec = 24.116667;
constexpr std::size_t kDeepSkyRecordBytes = 16;

uint32_t LittleEndian(const unsigned char* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

int Magnitude(const TDeepSkyRecord& record) {
    const int nibble = record.MagnitudeAndType & 15;
    return nibble == 0 ? 16 : nibble;
}

// The number from the first digit on, in a run of at most five characters; the digits end it
// (NGC 224A is NGC 224). 0 without a digit.
int CatalogueNumber(std::string_view name) {
    const std::size_t first = name.find_first_of("0123456789");
    if (first == std::string_view::npos) return 0;
    int number = 0;
    for (std::size_t i = first; i < name.size() && i < first + 5 && std::isdigit(static_cast<unsigned char>(name[i])); ++i)
        number = number * 10 + (name[i] - '0');
    return number;
}

} // namespace

const uint16_t MessierRecords[110] = {
    1952, 7089, 5272, 6121, 5904, 6405, 6475, 6523, 6333, 6254, 6705, 6218, 6205, 6402, 7078, 6611,
    6618, 6613, 6273, 6514, 6531, 6656, 6494, 6603, 12565, 6694, 6853, 6626, 6913, 7099, 224, 221,
    598, 1039, 2168, 1960, 2099, 1912, 7092, 0, 2287, 1976, 1982, 2632, 1, 2437, 2422, 2548,
    4472, 2323, 5194, 7654, 5024, 6715, 6809, 6779, 6720, 4579, 4621, 4649, 4303, 6266, 5055, 4826,
    3623, 3627, 2682, 4590, 6637, 6681, 6838, 6981, 6994, 628, 6864, 650, 1068, 2068, 1904, 6093,
    3031, 3034, 5236, 4374, 4382, 4406, 4486, 4501, 4552, 4569, 4548, 6341, 2447, 4736, 3351, 3368,
    3587, 4192, 4254, 4321, 5457, 5457, 581, 4594, 3379, 4258, 6171, 3556, 3992, 205};

bool TDeepSkyTable::Load(const std::string& path) {
    if (attempted_) return loaded_;
    attempted_ = true;
    const std::string found = CatalogFilePath(path);
    if (found.empty()) return false;
    std::ifstream in(found, std::ios::binary);
    std::vector<unsigned char> bytes(kDeepSkyCapacity * kDeepSkyRecordBytes);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got < kDeepSkyFileRecords * kDeepSkyRecordBytes) return false;
    for (std::size_t i = 0; i < got / kDeepSkyRecordBytes; ++i) {
        const unsigned char* p = bytes.data() + i * kDeepSkyRecordBytes;
        TDeepSkyRecord& record = records_[i];
        record.RA = static_cast<int32_t>(LittleEndian(p, 4));
        record.Dec = static_cast<int32_t>(LittleEndian(p + 4, 4));
        record.Size1 = static_cast<uint16_t>(LittleEndian(p + 8, 2));
        record.Size2 = static_cast<uint16_t>(LittleEndian(p + 10, 2));
        record.HalfAngle = p[14];
        record.MagnitudeAndType = p[15];
    }
    loaded_ = true;
    return true;
}

bool TDeepSkyTable::FindObjectByName(std::string_view name, double& ra, double& dec) const {
    ra = dec = 0;
    if (name.empty() || !IsDeepSkyName(name)) return false;
    const std::string upper = UpperCaseAscii(TrimText(name));
    const int number = CatalogueNumber(upper);
    if (number == 0) return false;
    int record = 0;
    switch (upper[0]) {
    case 'N':
        if (number > kDeepSkyNgcLast) return false;
        record = number;
        break;
    case 'I':
        if (number > kDeepSkyIcLast) return false;
        record = number + kDeepSkyIcStart;
        break;
    case 'M':
        if (number > 110) return false;
        record = MessierRecords[number - 1];
        if (record == 0 || record == 1) {
            ra = record == 0 ? kM40Ra : kM45Ra;
            dec = record == 0 ? kM40Dec : kM45Dec;
            return true;
        }
        break;
    default: return false;
    }
    const TDeepSkyRecord& found = records_[record - 1];
    // An empty record (missing or short file, or a number without an object) is no position.
    if (found.Empty()) return false;
    ra = found.RA * 1e-6;
    dec = found.Dec * 1e-6;
    return true;
}

TDeepSkyTable& DeepSkyTable() {
    static TDeepSkyTable table;
    return table;
}

bool LoadDeepSkyFile() { return DeepSkyTable().Load(DeepSkyFilePath()); }

std::string DeepSkyFilePath() { return DataFolder() + "velmori6.dat"; }

bool IsDeepSkyName(std::string_view text) {
    const std::string head = UpperCaseAscii(TrimText(TrimText(text).substr(0, 4)));
    std::size_t letters = 0;
    while (letters < head.size() && head[letters] >= 'A' && head[letters] <= 'Z') ++letters;
    const std::string_view prefix = std::string_view(head).substr(0, letters);
    for (const std::string_view valid : {"N", "NGC", "I", "IC", "M", "MESS", "U", "UGC"})
        if (prefix == valid) return true;
    return false;
}

bool FindObjectByName(std::string_view name, double& ra, double& dec) {
    if (!DeepSkyTable().Attempted()) LoadDeepSkyFile();
    return DeepSkyTable().FindObjectByName(name, ra, dec);
}

bool TDeepProvider::Open() {
    StatusText.clear();
    return table_.Attempted() || table_.Load(DeepSkyFilePath());
}

int TDeepProvider::Search(TSkyHit* hits, int, double ra, double dec, double radius, double, double magnitudeLimit,
                          double, int start, int maxCount) {
    const double lowest = RoundHalfEven((dec - radius) * 1e6), highest = RoundHalfEven((dec + radius) * 1e6);
    const double faintest = std::trunc(magnitudeLimit) + 3;
    const TSkyRaWindow window(ra, dec, radius);
    int count = 0;
    for (int i = 0; i < kDeepSkyCapacity && count < maxCount; ++i) {
        const TDeepSkyRecord& record = table_.Record(i);
        if (record.Dec < lowest || record.Dec > highest || record.Empty()) continue;
        if (Magnitude(record) > faintest || !window.Contains(record.RA * 1e-6)) continue;
        TSkyHit& hit = hits[start + count++];
        hit = TSkyHit{};
        hit.Provider = this;
        hit.Index = i;
    }
    return count;
}

int TDeepProvider::GetItem(int index, TSkyItem& item) {
    if (index < 0 || index >= kDeepSkyCapacity) return -1;
    const TDeepSkyRecord& record = table_.Record(index);
    item.RA = record.RA * 1e-6;
    item.Dec = record.Dec * 1e-6;
    item.Magnitude = static_cast<float>(Magnitude(record));
    const int type = record.MagnitudeAndType >> 4;
    item.Kind = type == 5 ? kSkyUnknown : type;
    item.Source = 0;
    item.Size1 = record.Size1;
    item.Size2 = record.Size2;
    item.Angle = record.HalfAngle * 2;
    item.Name = index < kDeepSkyIcStart ? "NGC " + std::to_string(index + 1)
                                        : "IC " + std::to_string(index - kDeepSkyIcStart + 1);
    for (int k = 0; k < 110; ++k)
        if (MessierRecords[k] >= 2 && MessierRecords[k] == index + 1) item.Name += " = M " + std::to_string(k + 1);
    if (item.Name.size() > kSkyItemNameLength) item.Name.resize(kSkyItemNameLength);
    return -1;
}
