#pragma once
// The Tycho-2 stars of the plate-solving catalogue that ships with the program, served to the
// atlas where no chosen star catalogue gives the small fields their stars. The stars that the
// bright-star files hold as well are left to those files, which know their real brightness.
#include "atlas/uSkyProviders.h"
#include "engine/PlateSolveDb.h"

#include <vector>

class TBrightStarProvider;

inline constexpr int32_t kTycho2Source = 7;
// The magnitude the shipped catalogue reaches in every field: Tycho-2 is close to complete there.
inline constexpr double kTycho2Depth = 11.5;

class TTycho2Provider : public TSkyProvider {
public:
    // brightStars: the provider whose stars are not served twice (none: every star is served).
    explicit TTycho2Provider(TBrightStarProvider* brightStars = nullptr) : brightStars_(brightStars) {}
    // Clears the status text; the catalogue loads at the first search, once for the program.
    bool Open() override;
    bool Close() override;
    // Stars inside the circle no fainter than the smaller of the maximum magnitude and the limit.
    // A missing or broken catalogue file finds nothing and names itself in the status text.
    int Search(TSkyHit* hits, int capacity, double ra, double dec, double radius, double minMagnitude,
               double magnitudeLimit, double julianDate, int start, int maxCount) override;
    // Index: the star's place among the last search's stars.
    int GetItem(int index, TSkyItem& item) override;

private:
    struct TBrightMark {
        double Ra = 0, Dec = 0;
        float Magnitude = 0;
    };

    bool EnsureCatalogue();
    // The bright-star file's stars of the circle, sorted by declination.
    void CollectBrightStars(double ra, double dec, double radius, double magnitudeLimit, double julianDate);
    bool IsBrightStar(const TPlateSolveEntry& star) const;

    TBrightStarProvider* brightStars_;
    bool loadFailed_ = false;
    std::vector<TPlateSolveEntry> stars_;
    std::vector<TBrightMark> bright_;
    std::vector<TSkyHit> brightHits_;
};
