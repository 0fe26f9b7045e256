#pragma once
// Making a "PlateSolve.db" from a list of stars. Records step at most 7 right-ascension codes, so
// gaps of a sparse list are bridged by filler records at declination code 0x1FFFFF (119.7
// degrees), north of every declination band a query can ask for, and fillers run on to the end of
// the circle so that every zone has records.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct TPlateSolveSource {
    double Ra = 0;  // degrees
    double Dec = 0; // degrees
    double Mag = 0;
};

inline constexpr uint32_t kPlateFillerDecCode = 0x1FFFFF;

struct TPlateSolveEncoding {
    std::vector<uint32_t> Records;
    int32_t Stars = 0;     // stars written
    int32_t Fillers = 0;   // filler records
    int32_t TooFaint = 0;  // left out: fainter than 16.7
    int32_t Invalid = 0;   // left out: not finite, or declination beyond +-90
    int32_t Brightened = 0; // brighter than 4.0, written as 4.0
};

// The records of the stars in right-ascension order, with the fillers.
TPlateSolveEncoding EncodePlateSolveDb(std::span<const TPlateSolveSource> stars);
// The records as little-endian bytes, through a temporary file renamed over path; false, with any
// old file kept, when the file cannot be written.
bool WritePlateSolveDb(const std::string& path, std::span<const uint32_t> records);
