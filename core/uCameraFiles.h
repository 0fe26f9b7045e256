#pragma once
// Readers of the image table for the files of older astronomical cameras and for headerless
// 16-bit frames known by their size; all samples little-endian unsigned 16-bit.
#include <cstdint>
#include <istream>
#include <string>

class TBitmap;
class TQImage;

// Reads and drops count bytes in pieces of at most 256, stopping at the end of the file.
void SkipFileBytes(std::istream& file, int64_t count);
// 0 at the end of the file.
uint16_t ReadWordBigEndian(std::istream& file);

// HISIS ".pic": size at 68 and 70, three texts, samples from byte 290 from the bottom row.
void ReadPicImage(const std::string& fileName, TBitmap* preview, TQImage& image);
// Cookbook ".pix" (192 x 165), ".p1" (378 x 242 in three part files ending in 1, 2, 3) and ".pa"
// (252 x 242 in two part files ending in a, b), each from byte 7, top row first.
void ReadCookbookImage(const std::string& fileName, TBitmap* preview, TQImage& image);
// Lynxx ".ccd", ".lnx" of 47000 to 49000 bytes: 192 x 165 pixels of 12 bits, two in three bytes.
void ReadLynxxImage(const std::string& fileName, TBitmap* preview, TQImage& image);
// ".img": two fixed sizes with their data blocks and a trailer of date and text, or a header
// walked field by field; top row first.
void ReadImgImage(const std::string& fileName, TBitmap* preview, TQImage& image);
// A file of one of the known frame sizes, any extension, top row first.
void ReadSizedRawImage(const std::string& fileName, TBitmap* preview, TQImage& image);
