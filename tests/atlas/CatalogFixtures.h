#pragma once
// Records of the local star catalogues in their published layouts, for the fixtures of the
// tests and the benchmarks.
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// value's low `bytes` bytes at offset, little-endian (or big-endian).
inline void PutBytes(std::string& record, std::size_t offset, int64_t value, int bytes, bool bigEndian = false) {
    for (int b = 0; b < bytes; ++b)
        record[offset + (bigEndian ? bytes - 1 - b : b)] = static_cast<char>(static_cast<uint64_t>(value) >> (8 * b));
}

// A star as the UCAC zone files give it: RA and Dec in milliarcseconds, motions in tenths of a
// milliarcsecond per year.
struct TUcacFixtureStar {
    int64_t RA = 0;
    int64_t Dec = 0;
    int32_t PmRA = 0;
    int32_t PmDec = 0;
    int Magnitude = 0; // the file's units
};

inline std::string Ucac2Record(const TUcacFixtureStar& s) {
    std::string r(44, '\0');
    PutBytes(r, 0, s.RA, 4);
    PutBytes(r, 4, s.Dec, 4);
    PutBytes(r, 8, s.Magnitude, 2);
    PutBytes(r, 20, s.PmRA, 4);
    PutBytes(r, 24, s.PmDec, 4);
    return r;
}

inline std::string Ucac3Record(const TUcacFixtureStar& s, int32_t number) {
    std::string r(84, '\0');
    PutBytes(r, 0, s.RA, 4);
    PutBytes(r, 4, s.Dec + 324000000, 4);
    PutBytes(r, 8, s.Magnitude, 2);
    PutBytes(r, 28, s.PmRA, 4);
    PutBytes(r, 32, s.PmDec, 4);
    PutBytes(r, 80, number, 4);
    return r;
}

// Model magnitude and V (thousandths) with their error bytes (hundredths).
inline std::string Ucac4Record(const TUcacFixtureStar& s, int vMagnitude = 20000, int modelError = 5,
                               int vError = 255) {
    std::string r(78, '\0');
    PutBytes(r, 0, s.RA, 4);
    PutBytes(r, 4, s.Dec + 324000000, 4);
    PutBytes(r, 8, s.Magnitude, 2);
    PutBytes(r, 12, modelError, 1);
    PutBytes(r, 24, s.PmRA, 2);
    PutBytes(r, 26, s.PmDec, 2);
    PutBytes(r, 48, vMagnitude, 2);
    PutBytes(r, 57, vError, 1);
    return r;
}

// A USNO-A record: big-endian RA and south-polar distance in hundredths of an arcsecond and the
// magnitude word.
inline std::string UsnoRecord(double ra, double dec, int32_t magnitudeWord) {
    std::string r(12, '\0');
    PutBytes(r, 0, std::llround(ra * 360000), 4, true);
    PutBytes(r, 4, std::llround((dec + 90) * 360000), 4, true);
    PutBytes(r, 8, magnitudeWord, 4, true);
    return r;
}

// The accelerator of a zone whose stars have these RAs (degrees, ascending): per 3.75-degree bin
// the 1-based first record in characters 9-18 and the record count in 22-30.
inline std::string UsnoAccelerator(const std::vector<double>& ras, int lines = 96) {
    std::string text;
    std::size_t next = 0;
    for (int bin = 0; bin < lines; ++bin) {
        const std::size_t first = next;
        while (next < ras.size() && ras[next] < (bin + 1) * 3.75) ++next;
        char line[64];
        std::snprintf(line, sizeof line, "%5.2f   %10zu   %9zu\n", bin * 0.25, first + 1, next - first);
        text += line;
    }
    return text;
}

// A packed GSC 1.1 record: RA and Dec + 90 in 0.00001 degrees, class, magnitude in hundredths.
inline std::string GscRecord(double ra, double dec, int magnitude, int objectClass = 0) {
    std::string r(12, '\0');
    PutBytes(r, 0, std::llround(ra * 100000), 4);
    PutBytes(r, 4, std::llround((dec + 90) * 100000) | int64_t{objectClass} << 25, 4);
    PutBytes(r, 8, magnitude | 12 << 11 | 9 << 20, 4);
    return r;
}
