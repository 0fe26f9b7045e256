#pragma once
// JPEG pictures from memory through libjpeg, into an existing 24-bit bitmap.
#include <cstddef>
#include <cstdint>

class TBitmap;

// Decodes the picture into the top-left corner of the bitmap (a 24-bit bitmap of at least the
// picture's size: larger pictures are refused). False for data that do not decode; rows that
// were decoded before an error stay in the bitmap.
bool DecodeJpegIntoBitmap(const uint8_t* data, size_t size, TBitmap& bitmap);
