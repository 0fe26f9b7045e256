#pragma once
// The built-in bright-star catalogue "velmori1.dat" + "velmori2.dat" and the star-name look-up.
#include "atlas/uSkyProviders.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

inline constexpr int kBrightStarsFirstFile = 99797, kBrightStarCount = 173215;
// The stored RA of the one star served at -1.46 while its stored magnitude is below 1.
inline constexpr uint32_t kSiriusStoredRA = 10128696;

// One packed 12-byte record, three little-endian words:
//   0: bits 0-25 RA in 0.00001 degrees, 26-30 band code
//   1: bits 0-24 Dec + 90 in 0.00001 degrees, 25-27 object class (0 star), 28 multiple flag
//   2: bits 0-10 magnitude in hundredths, 11-18 position error in tenths, 20-27 magnitude error
//      in hundredths
struct TOldGscSkyItem {
    std::array<uint32_t, 3> Words{};
    uint32_t RA() const { return Words[0] & 0x3FFFFFF; }
    uint32_t BandCode() const { return Words[0] >> 26 & 31; }
    uint32_t Dec() const { return Words[1] & 0x1FFFFFF; }
    uint32_t Class() const { return Words[1] >> 25 & 7; }
    uint32_t Multiple() const { return Words[1] >> 28 & 1; }
    uint32_t Magnitude() const { return Words[2] & 0x7FF; }
    uint32_t PositionError() const { return Words[2] >> 11 & 0xFF; }
    uint32_t MagnitudeError() const { return Words[2] >> 20 & 0xFF; }
};

// The item of a packed star record: source 1, name "GSC", class, band code and multiple flag in
// the three integers.
void FillOldGscItem(const TOldGscSkyItem& star, TSkyItem& item);

class TBrightStarProvider : public TSkyProvider {
public:
    // Reads both files from the program folder; false when either is missing or short.
    bool Open() override;
    bool Close() override { return true; }
    // Stars inside the circle no fainter than the smaller of the maximum magnitude and the limit.
    int Search(TSkyHit* hits, int capacity, double ra, double dec, double radius, double minMagnitude,
               double magnitudeLimit, double julianDate, int start, int maxCount) override;
    int GetItem(int index, TSkyItem& item) override;
    int Count() const { return static_cast<int>(records_.size()); }

private:
    std::vector<TOldGscSkyItem> records_;
};

// RA and Dec in degrees of a proper star name, compared without case.
bool FindBrightStar(std::string_view name, double& ra, double& dec);
