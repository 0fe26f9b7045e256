#pragma once
// The program's packed picture file ("UBMP", e.g. the world map): a 24-byte header and the pixels,
// bottom-up, every row cyclically shifted, zlib-compressed, optionally scrambled.
#include "core/Img32.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The scrambling generator: advances state; value mod bound when bound > 1, the plain 31-bit value
// when bound < 0, 0 when bound is 0 or 1.
int32_t NextScramble(int32_t bound, uint32_t& state);
// XORs each whole little-endian 32-bit word with the generator started at seed.
void XorScramble(uint8_t* buffer, std::size_t size, uint32_t seed, int32_t bound);
// Cyclic shift of every row by a generated amount; reverse undoes it.
void ShuffleRows(TImg32& raster, bool reverse, int32_t bound);
// Bytes produced, or -1 when the data does not decompress into destinationSize bytes.
int64_t ZLibUncompressTo(uint8_t* destination, const uint8_t* source, std::size_t sourceSize,
                         std::size_t destinationSize);

// False for a missing, short, truncated or corrupt file or when memory runs out; the raster may
// already have the new size then.
bool LoadImg32Packed(TImg32& raster, const std::string& path);
// The same on the bytes of a whole file.
bool DecodeImg32Packed(TImg32& raster, const uint8_t* data, std::size_t size);
// Writes through a temporary file in the same folder renamed over path; scrambled sets flags bit 0.
[[nodiscard]] bool SaveImg32Packed(const TImg32& raster, const std::string& path, bool scrambled, uint32_t seed);
