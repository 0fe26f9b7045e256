#pragma once
// Records of the local star catalogues in their published layouts, for the fixtures of the
// tests and the benchmarks.
#include <cstdint>
#include <string>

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
