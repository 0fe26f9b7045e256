#pragma once
// Rice-coded integer samples of a tile-compressed FITS image: the first sample raw, then blocks of
// differences each with its own split code. Every bit read is checked against the input.
#include <cstddef>
#include <cstdint>

// count samples of bytesPerSample (1: unsigned bytes, 2: 16-bit, 4: 32-bit signed) in blocks of
// blockSize into out; false when the input ends before the last sample or a parameter is out of
// range.
bool DecodeRice(const uint8_t* input, size_t size, int bytesPerSample, int blockSize, int32_t* out, size_t count);
