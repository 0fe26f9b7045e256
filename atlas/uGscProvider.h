#pragma once
// The GSC 1.1 star catalogue: region files of packed 12-byte star records, one per band of
// declination and slice of RA, loaded into plates as a query touches them.
#include "atlas/uBrightStars.h"
#include "atlas/uCatalogFile.h"

#include <string>
#include <vector>

// The region file that holds ra, dec (degrees): "N" or "S", band, "_", slice, ".cat".
std::string GscRegionFileName(double ra, double dec);

class TOldGSCPlate : public TCatalogPlate {
public:
    // Every whole record of the file; false when it is not there.
    bool Load(const std::string& path);
    int Count() const { return static_cast<int>(records_.size()); }
    const TOldGscSkyItem& operator[](int i) const { return records_[i]; }

private:
    std::vector<TOldGscSkyItem> records_;
};

class TOldGscProvider : public TPlateProvider {
public:
    bool Open() override;
    int Search(TSkyHit* hits, int capacity, double ra, double dec, double radius, double minMagnitude,
               double magnitudeLimit, double julianDate, int start, int maxCount) override;
    int GetItem(int index, TSkyItem& item) override;
};
