#pragma once
// FITS samples as 16-bit values (a camera's frame): BSCALE and BZERO applied, rounded half to
// even, clipped to 0..65535, a blank (NaN) float read as 0.
#include "core/ImaFitsHeader.h"

#include <cstddef>
#include <cstdint>

// The unsigned number of bytes (1 to 8) stored most significant first.
inline uint64_t FitsBigEndian(const uint8_t* p, int bytes) {
    uint64_t value = 0;
    for (int k = 0; k < bytes; ++k) value = value << 8 | p[k];
    return value;
}

class TSampleTo16 {
public:
    // BSCALE (1 when absent) and BZERO (0); false when either is not a finite number.
    bool FromHeader(const TFitsStrings& header);
    uint16_t operator()(double raw) const;
    // An integer sample: exact whenever BSCALE is 1 and BZERO whole.
    uint16_t operator()(int64_t raw) const;

private:
    double scale_ = 1, zero_ = 0;
    bool integral_ = true; // scale 1 and a whole zero within 32 bits
    int64_t wholeZero_ = 0;
};

// count big-endian samples of the BITPIX (8, 16, 32, 64, -32, -64) converted into out.
void ConvertSamples16(const uint8_t* samples, int bitpix, size_t count, const TSampleTo16& convert, uint16_t* out);
