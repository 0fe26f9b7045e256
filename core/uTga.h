#pragma once
// TGA pictures of the image table: uncompressed grey, colour-mapped (their index values) and
// 24- or 32-bit true colour, rows in the order their origin bit gives.
#include <string>

class TBitmap;
class TQImage;

void ReadTgaImage(const std::string& fileName, TBitmap* preview, TQImage& image);
