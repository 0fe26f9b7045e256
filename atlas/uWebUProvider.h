#pragma once
// The online USNO-B1 catalogue: the query of an area, the areas parsed from the service's replies
// and the provider that serves them, asking the atlas for a download when an area is missing.
#include "atlas/uCatalogFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kWebUMaxStars = 9000;

// The service URL for the box around dec, ra (degrees) down to maxMagnitude, in the blue or red
// magnitudes; the host is the atlas option CatalogHost.
std::string BuildUsnoBQuery(bool blue, double maxMagnitude, double dec, double ra);

struct TWebUStar {
    int32_t RA;        // millionths of a degree, J2000 at epoch 2000
    int32_t Dec;       // millionths of a degree
    int32_t Magnitude; // hundredths
    int32_t Zone;      // USNO-B1 identifier, -1 when unknown
    int32_t Number;
    float PmRA;  // mas per year along RA (divided by cos Dec)
    float PmDec; // mas per year
};

class TWebUPlate : public TCatalogPlate {
public:
    // The star lines of a reply; true when at least one star was taken.
    bool Parse(std::string_view reply);
    int Count() const { return static_cast<int>(stars_.size()); }
    const TWebUStar& operator[](int i) const { return stars_[i]; }

private:
    std::vector<TWebUStar> stars_;
};

class TWebUProvider : public TPlateProvider {
public:
    bool Open() override;
    int Search(TSkyHit* hits, int capacity, double ra, double dec, double radius, double minMagnitude,
               double magnitudeLimit, double julianDate, int start, int maxCount) override;
    int GetItem(int index, TSkyItem& item) override;
};
