#pragma once
// The contract between the star atlas and every source of sky objects it shows: the hit table
// that a search fills, the object record that a provider gives for a hit, and the provider base.
#include "core/LibNumeric.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TCatalogOptions;
class TSkyProvider;

// One entry of the atlas' hit table; the entry after the last has X = Y = -19999 and no provider.
struct TSkyHit {
    int16_t X = -9999; // chart pixel, cached by the renderer; -9999 until projected
    int16_t Y = -9999;
    TSkyProvider* Provider = nullptr;
    int32_t Index = 0; // the provider's own key of the object
};

// Object kinds of TSkyItem::Kind.
enum : int32_t {
    kSkyGalaxy = 0,
    kSkyGlobularCluster = 1,
    kSkyPlanetaryNebula = 2,
    kSkyOpenCluster = 3,
    kSkyDiffuseNebula = 4,
    kSkyStar = 5,
    kSkyUnknown = 6,
    kSkyAsteroid = 7,
    kSkyComet = 8,
    kSkyPlanet = 9,
    kSkySun = 10,
    kSkyMoon = 11
};

struct TSkyItem {
    double RA = 0;  // degrees, 0..360
    double Dec = 0; // degrees
    float Magnitude = 0;
    float Value2 = 0;
    float Value3 = 0;
    int32_t Kind = 0;
    int32_t Source = 0;
    // Extended objects: two sizes and the position angle in degrees; stars: catalogue codes.
    int32_t Size1 = 0;
    int32_t Size2 = 0;
    int32_t Angle = 0;
    std::string Name; // at most kSkyItemNameLength bytes
};
inline constexpr std::size_t kSkyItemNameLength = 31;

class TSkyProvider {
public:
    virtual ~TSkyProvider() = default;

    // Copies folder (with a final delimiter), magnitude range, epoch, band code and the
    // non-star switch from the catalogue options; the same for every provider.
    void Assign(const TCatalogOptions& options);
    virtual bool Open() = 0;
    virtual bool Close() = 0;
    // Writes hits from start on, at most maxCount of them, and returns how many it wrote.
    virtual int Search(TSkyHit* hits, int capacity, double ra, double dec, double radius, double minMagnitude,
                       double magnitudeLimit, double julianDate, int start, int maxCount) = 0;
    // Fills item for an index that Search gave; an index outside the provider leaves it alone.
    virtual int GetItem(int index, TSkyItem& item) = 0;

    std::string StatusText;
    int32_t BandCode = 0;
    double MinMagnitude = 0;
    double MaxMagnitude = 0;
    double Epoch = 0;
    std::string Folder;
    bool ShowNonStars = false;
};

// The RA test of a circular search: an object at ra (degrees) is within radius of the centre in
// RA at the widest declination of the circle.
class TSkyRaWindow {
public:
    TSkyRaWindow(double centreRa, double centreDec, double radius)
        : centreRa_(centreRa), radius_(radius),
          cosWidest_(std::cos(std::fmin(std::fabs(centreDec) + radius, 90) * kDegree)) {}
    bool Contains(double ra) const {
        double d = std::fabs(centreRa_ - ra);
        if (d > 180) d = 360 - d;
        return d * cosWidest_ <= radius_;
    }

private:
    double centreRa_, radius_, cosWidest_;
};

// One loaded piece of a catalogue (zone, region, downloaded area); each reader derives its own.
class TSkyPlate {
public:
    virtual ~TSkyPlate() = default;
};

// The loaded plates of a catalogue, most recently used first; keys are compared without case.
class TItemList {
public:
    TItemList() = default;
    TItemList(const TItemList&) = delete;
    TItemList& operator=(const TItemList&) = delete;

    // Puts the plate in front; the plate used longest ago goes when the list is then too long.
    void Add(std::string_view key, std::unique_ptr<TSkyPlate> plate);
    // The plate of key, moved to the front; none when it is not loaded.
    TSkyPlate* Find(std::string_view key);
    // The first plate whose "RRRRR_DDDDD" key (centre RA and Dec + 90 in arcminutes) lies within
    // radius arcminutes of ra, dec (degrees), moved to the front.
    TSkyPlate* FindArea(double radius, double ra, double dec);
    TSkyPlate* GetPlate(int position) const;
    const std::string& Key(int position) const { return entries_[position].first; }
    int Count() const { return static_cast<int>(entries_.size()); }
    int Capacity() const { return capacity_; }
    // Frees plates from the back until at most n are left.
    void SetCapacity(int n);
    void Delete(int position);

private:
    TSkyPlate* MoveToFront(std::size_t position);

    std::vector<std::pair<std::string, std::unique_ptr<TSkyPlate>>> entries_;
    int capacity_ = 4;
};

// The path of an existing catalogue file; its name matches without case inside its folder, as
// catalogue files copied from other systems are named in any case. Empty when there is none.
std::string CatalogFilePath(const std::string& path);
inline bool CatalogFileExists(const std::string& path) { return !CatalogFilePath(path).empty(); }
