#pragma once
// JPEG pictures into memory through libjpeg.
#include <cstdint>
#include <vector>

class TBitmap;

// The bitmap (24- or 32-bit, its rows from the top) as a baseline JPEG of quality 1..100 (values
// beyond are clamped); false, with bytes empty, when libjpeg fails or the bitmap is empty.
bool EncodeJpeg(const TBitmap& bitmap, int quality, std::vector<uint8_t>& bytes);
