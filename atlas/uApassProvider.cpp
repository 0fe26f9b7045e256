/*
 * Loads star lines from a folder's csv files into compact integer records and answers sky searches
 * from memory. Open only creates an empty catalogue; the files are read by the first Search
 * through Load, which passes them to ReadFile and SplitApassLine. A hit carries an index into the
 * records, which GetItem converts back to degrees and magnitudes, so hits lose their meaning when
 * a later Load or Close replaces the records.
 */
#include "atlas/uApassProvider.h"

#include "atlas/uTextReader.h"
#include "core/LibNumeric.h"
#include "core/LibStrings.h"

#include <cmath>

namespace {

constexpr std::size_t kMaxField = 30;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsControl(char c) { return static_cast<unsigned char>(c) < 32 && c != '\t'; }

// Fits a value into 16 bits: 12.345 becomes 12345, negative values become 0 and anything above
// 65.535 is held at 65535.
uint16_t Thousandths(double value) { return static_cast<uint16_t>(RoundClamp(value * 1000, 0, 65535)); }

} // namespace

// Collects the digits as one whole number and divides once at the end: "-12.50" gives 1250 with 2
// decimals, so -12.5. Text without digits, such as an empty one, gives 0 and not the fallback.
double ParseApassNumber(std::string_view text, double fallback) {
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    double digits = 0;
    int decimals = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = digits * 10 + (c - '0');
            if (point && ++decimals > 17) return fallback;
        } else {
            return fallback;
        }
    }
    const double value = digits / std::pow(10.0, decimals);
    return negative ? -value : value;
}

int SplitApassLine(std::string_view line, double (&values)[kApassColumns]) {
    int count = 0;
    std::size_t i = 0;
    while (i < line.size() && count < kApassColumns && !IsControl(line[i])) {
        const std::size_t begin = i;
        while (i < line.size() && line[i] != ',' && !IsBlank(line[i]) && !IsControl(line[i])) ++i;
        // Empty fields are passed over, so "1, 2" gives two numbers although the comma and the
        // blank both separate. A field that is no number becomes 30, which as a magnitude is very
        // faint.
        if (i > begin) values[count++] = ParseApassNumber(line.substr(begin, std::min(i - begin, kMaxField)), 30);
        if (i < line.size() && (line[i] == ',' || IsBlank(line[i]))) ++i;
    }
    return count;
}

int TApassCatalog::Load(const std::string& folder, int bandCode) {
    std::vector<std::string> files;
    ListFiles(folder, "*.csv", files, false);
    const int count = static_cast<int>(files.size());
    if (count == fileCount_ && folder == folder_) return count;
    Clear();
    // Set after Clear, which resets both; they are the key that lets the next Load return early.
    fileCount_ = count;
    folder_ = folder;
    for (const std::string& file : files) ReadFile(file, bandCode);
    return count;
}

void TApassCatalog::ReadFile(const std::string& path, int bandCode) {
    TTextReader reader;
    if (!reader.Open(path)) return;
    // Magnitude and error columns alternate from column 5: band 1 reads 7 and 8, band 4 reads 13
    // and 14, the last of the 15.
    const int column = bandCode >= 0 && bandCode <= 4 ? 5 + 2 * bandCode : 5;
    std::string_view line;
    if (!reader.ReadLine(line)) return; // the header
    double v[kApassColumns];
    while (reader.ReadLine(line)) {
        // A missing value shortens the count and would shift the later columns, so such a line is
        // skipped whole.
        if (SplitApassLine(line, v) != kApassColumns) continue;
        TApassItem item;
        item.RA = static_cast<int32_t>(RoundClamp(v[0] * 1e6, INT32_MIN, INT32_MAX));
        item.Dec = static_cast<int32_t>(RoundClamp(v[2] * 1e6, INT32_MIN, INT32_MAX));
        item.Magnitude = Thousandths(v[column]);
        item.MagnitudeError = Thousandths(v[column + 1]);
        // Joins the two coordinate errors into one: 0.3 and 0.4 give 0.5, stored as 500.
        item.PositionError = Thousandths(std::sqrt(v[1] * v[1] + v[3] * v[3]));
        // Grows by half, from the constructor's 100 to 150 and 225, instead of by the library's
        // own factor.
        if (items_.size() == items_.capacity()) items_.reserve(items_.capacity() + items_.capacity() / 2);
        items_.push_back(item);
    }
}

TApassItem TApassCatalog::GetItem(int i) const { return i >= 0 && i < Count() ? items_[i] : TApassItem{}; }

void TApassCatalog::Clear() {
    items_.clear();
    fileCount_ = 0;
    folder_.clear();
}

bool TApassProvider::Open() {
    StatusText.clear();
    catalogue_ = std::make_unique<TApassCatalog>();
    return true;
}

bool TApassProvider::Close() {
    catalogue_.reset();
    return true;
}

int TApassProvider::Search(TSkyHit* hits, int, double ra, double dec, double radius, double minMagnitude,
                           double magnitudeLimit, double, int start, int maxCount) {
    if (!catalogue_) return 0;
    StatusText.clear();
    // Limits are cut to hundredths and then expressed in the stored thousandths: 15.678 becomes
    // 15670, so a star stored as 15675 lies beyond that upper limit.
    const double low = std::trunc(std::max(MinMagnitude, minMagnitude) * 100) * 10;
    const double high = std::trunc(std::min(MaxMagnitude, magnitudeLimit) * 100) * 10;
    if (catalogue_->Load(Folder, BandCode) == 0) StatusText = "csv not found in:  " + Folder;
    const double lowest = std::nearbyint((dec - radius) * 1e6), highest = std::nearbyint((dec + radius) * 1e6);
    const TSkyRaWindow window(ra, dec, radius);
    int count = 0;
    for (int i = 0; i < catalogue_->Count() && count < maxCount; ++i) {
        const TApassItem star = catalogue_->GetItem(i);
        if (star.Dec < lowest || star.Dec > highest || star.Magnitude < low || star.Magnitude > high ||
            !window.Contains(star.RA * 0.000001))
            continue;
        // Hits are written from start onwards, so the array needs room for start + maxCount; the
        // return value counts only the new ones.
        TSkyHit& hit = hits[start + count++];
        hit = TSkyHit{};
        hit.Provider = this;
        hit.Index = i;
    }
    return count;
}

int TApassProvider::GetItem(int index, TSkyItem& item) {
    if (!catalogue_) return -1;
    const TApassItem star = catalogue_->GetItem(index);
    item.RA = star.RA * 0.000001;
    item.Dec = star.Dec * 0.000001;
    item.Magnitude = static_cast<float>(star.Magnitude * 0.001);
    item.Value2 = static_cast<float>(star.PositionError * 0.001);
    item.Value3 = static_cast<float>(star.MagnitudeError * 0.001);
    item.Kind = kSkyStar;
    item.Source = 6;
    item.Size1 = BandCode;
    item.Name = "APASS";
    return -1;
}
