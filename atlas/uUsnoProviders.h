#pragma once
// The USNO-A and USNO-SA star catalogues: 24 zone files of big-endian records sorted by RA, each
// with an accelerator text of RA bins through which windows of 300000 records are read.
#include "atlas/uCatalogFile.h"
#include "core/LibPlaneAlloc.h"

#include <cstdint>
#include <string>

inline constexpr int kUsnoZones = 24, kUsnoBins = 96, kUsnoWindow = 300000;

// "zone" + south-polar distance of the zone's start in tenths of a degree + ".cat".
std::string UsnoZoneFileName(int zone);
// Reads the zone's accelerator (the zone file with ".acc"); kept for the run while the zone file
// path stays the same. False when the file is missing or has fewer than 96 readable lines.
bool LoadUsnoAccelerator(int zone, const std::string& zoneFile);
// The first record of the window that holds ra (degrees) in the zone, or with secondProbe the
// neighbouring window when ra lies near a window edge. The zone's accelerator must be loaded.
int64_t UsnoWindowStart(int windowSize, int zone, bool secondProbe, double ra);
// The window's first record and its record count.
void UsnoWindow(int windowSize, int zone, bool secondProbe, double ra, int64_t& first, int64_t& count);

// Red magnitude in tenths (digits 1-3 of the word) or, for band code 1, blue (digits 4-6).
inline int UsnoMagnitude(int32_t word, int bandCode) {
    const int64_t digits = word < 0 ? -int64_t{word} : word;
    return static_cast<int>(bandCode == 1 ? digits / 1000 % 1000 : digits % 1000);
}

struct TUsnoAItem {
    int32_t RA;        // hundredths of an arcsecond
    int32_t Spd;       // south-polar distance, hundredths of an arcsecond
    int32_t Magnitude; // the magnitude word
};

class TUsnoAPlate : public TCatalogPlate {
public:
    // One window of the zone file; false when the file or its accelerator is missing.
    bool Load(const std::string& path, bool secondProbe, int zone, double ra);
    int Count() const { return count_; }
    const TUsnoAItem& operator[](int i) const { return items_[i]; }

private:
    TPlaneArray<TUsnoAItem> items_;
    int count_ = 0;
};

class TUsnoAProvider : public TPlateProvider {
public:
    bool Open() override;
    int Search(TSkyHit* hits, int capacity, double ra, double dec, double radius, double minMagnitude,
               double magnitudeLimit, double julianDate, int start, int maxCount) override;
    int GetItem(int index, TSkyItem& item) override;
};
