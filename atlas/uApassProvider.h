#pragma once
// The APASS star catalogue, read whole from the csv files of its folder.
#include "atlas/uSkyProviders.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kApassColumns = 15;

// An optional "-", an optional "+", digits with at most one decimal point; anything else, or more
// than 17 decimals, gives fallback.
double ParseApassNumber(std::string_view text, double fallback);
// The numbers of a line into values (15 of them): fields end at a comma, blank or control
// character, hold at most 30 characters, and empty ones do not count; the line ends at another
// control character or after 15 numbers. How many were read.
int SplitApassLine(std::string_view line, double (&values)[kApassColumns]);

struct TApassItem {
    int32_t RA = 0;  // millionths of a degree
    int32_t Dec = 0;
    uint16_t Magnitude = 30000;    // thousandths
    uint16_t PositionError = 0;    // thousandths of an arcsecond
    uint16_t MagnitudeError = 0;   // thousandths
};

class TApassCatalog {
public:
    TApassCatalog() { items_.reserve(100); }
    // Reads every csv file of folder with the band's magnitudes (0 V, 1 B, 2 g, 3 r, 4 i, others V)
    // unless the folder and its number of csv files are those of the last load. The file count.
    int Load(const std::string& folder, int bandCode);
    // The item; outside the catalogue one at 0, 0 of magnitude 30.
    TApassItem GetItem(int i) const;
    int Count() const { return static_cast<int>(items_.size()); }
    void Clear();

private:
    void ReadFile(const std::string& path, int bandCode);

    std::vector<TApassItem> items_;
    int fileCount_ = 0;
    std::string folder_;
};

class TApassProvider : public TSkyProvider {
public:
    bool Open() override;
    bool Close() override;
    int Search(TSkyHit* hits, int capacity, double ra, double dec, double radius, double minMagnitude,
               double magnitudeLimit, double julianDate, int start, int maxCount) override;
    int GetItem(int index, TSkyItem& item) override;

private:
    std::unique_ptr<TApassCatalog> catalogue_;
};
