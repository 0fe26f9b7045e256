#pragma once
// The built-in NGC/IC catalogue "velmori6.dat" with its Messier cross-reference: the atlas'
// deep-sky provider and the look-up of catalogue names (M 31, NGC 7000, IC 434).
#include "atlas/uSkyProviders.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One 16-byte record of the file: RA and Dec in millionths of a degree, two sizes, the position
// angle halved, and the magnitude (low nibble, 0 unknown) with the object type (high nibble).
struct TDeepSkyRecord {
    int32_t RA = 0;
    int32_t Dec = 0;
    uint16_t Size1 = 0;
    uint16_t Size2 = 0;
    uint8_t HalfAngle = 0;
    uint8_t MagnitudeAndType = 0;
    bool Empty() const { return RA == 0 && Dec == 0; }
};

// Record i is NGC i + 1 below kDeepSkyIcStart and IC i - kDeepSkyIcStart + 1 from there on.
inline constexpr int kDeepSkyIcStart = 7840;
inline constexpr int kDeepSkyNgcLast = 7840, kDeepSkyIcLast = 5386;
inline constexpr int kDeepSkyFileRecords = 13226, kDeepSkyCapacity = 14000;

// M k is entry k - 1: a 1-based record number, or 0 for M40 and 1 for M45 (no record).
extern const uint16_t MessierRecords[110];

// The deep-sky table, all zero until its file is read; it is read at most once.
class TDeepSkyTable {
public:
    TDeepSkyTable() : records_(kDeepSkyCapacity) {}
    // False for a missing, unreadable or short file; later calls give the first answer.
    bool Load(const std::string& path);
    bool Attempted() const { return attempted_; }
    const TDeepSkyRecord& Record(int i) const { return records_[i]; }
    // RA and Dec in degrees of an NGC, IC or Messier name; false (and 0, 0) when it names none.
    bool FindObjectByName(std::string_view name, double& ra, double& dec) const;

private:
    std::vector<TDeepSkyRecord> records_;
    bool attempted_ = false;
    bool loaded_ = false;
};

// The program-wide table and its file in the program folder.
TDeepSkyTable& DeepSkyTable();
std::string DeepSkyFilePath();
bool LoadDeepSkyFile();

// The first letters of the text are N, NGC, I, IC, M, MESS, U or UGC.
bool IsDeepSkyName(std::string_view text);
// The program-wide table's look-up, reading the file first when it was not tried yet.
bool FindObjectByName(std::string_view name, double& ra, double& dec);

class TDeepProvider : public TSkyProvider {
public:
    explicit TDeepProvider(TDeepSkyTable& table = DeepSkyTable()) : table_(table) {}
    // Reads the table's file when that was not tried yet (with that answer), else true.
    bool Open() override;
    bool Close() override { return true; }
    // Records inside the circle, no fainter than the limit's whole part plus 3, in file order.
    int Search(TSkyHit* hits, int capacity, double ra, double dec, double radius, double minMagnitude,
               double magnitudeLimit, double julianDate, int start, int maxCount) override;
    int GetItem(int index, TSkyItem& item) override;

private:
    TDeepSkyTable& table_;
};
