#pragma once
// Runs of raw samples to float pixels and back: byte order, the scaling of stored values and the
// rounding and clamping of stored integers, one pass each. The SSE2 loops (taken when UseSSE())
// give exactly the values of the plain loops, which also do the tails.
#include <cstdint>

// value = Amount + K * sample in float arithmetic; with K 1 only Amount is added, and with K 1 and
// Amount 0 the sample is kept as it is (a negative zero or a NaN's bits too).
struct TSampleScale {
    float K = 1;
    float Amount = 0;
};

// n samples from raw to floats at out, each byte-swapped first when swap (a byte has no order).
// raw and out do not overlap, except that out may equal raw for the 32-bit types.
using TSampleDecoder = void (*)(const uint8_t* raw, int64_t n, bool swap, float* out, TSampleScale scale);
void DecodeUInt8(const uint8_t* raw, int64_t n, bool swap, float* out, TSampleScale scale);
void DecodeInt16(const uint8_t* raw, int64_t n, bool swap, float* out, TSampleScale scale);
void DecodeUInt16(const uint8_t* raw, int64_t n, bool swap, float* out, TSampleScale scale);
void DecodeInt32(const uint8_t* raw, int64_t n, bool swap, float* out, TSampleScale scale);
void DecodeUInt32(const uint8_t* raw, int64_t n, bool swap, float* out, TSampleScale scale);
void DecodeFloat32(const uint8_t* raw, int64_t n, bool swap, float* out, TSampleScale scale);
// 64-bit samples narrowed to float; a double beyond the float range becomes an infinity.
void DecodeInt64(const uint8_t* raw, int64_t n, bool swap, float* out, TSampleScale scale);
void DecodeFloat64(const uint8_t* raw, int64_t n, bool swap, float* out, TSampleScale scale);

// The smallest and largest of n values, NaN ignored; +inf and -inf when no value is a number.
void ValueRange(const float* p, int64_t n, float& low, float& high);

// n values as big-endian stored integers: rounded half to even, less offset (32768 or 0 for the
// 16-bit form), kept inside the type's range; NaN counts as 0. Floats keep their bits.
void EncodeUInt8(const float* p, int64_t n, uint8_t* out);
void EncodeInt16(const float* p, int64_t n, int offset, uint8_t* out);
void EncodeInt32(const float* p, int64_t n, uint8_t* out);
void EncodeFloat32(const float* p, int64_t n, uint8_t* out);
