#pragma once
// Readers of the image table for SBIG camera files: the image with a keyword text header (any
// extension) and the ST-4 frame.
#include <string>
#include <string_view>

class TBitmap;
class TQImage;

// From the 0-based position, the characters other than signs and digits are skipped, then the
// signs, points, digits and exponent letters that follow are read as a number; the fallback when
// they do not form one.
double ReadNumberAt(std::string_view text, std::size_t position, double fallback);

// A 2048-byte keyword header ("file_version", "width", "height", perhaps "compressed"), then
// 16-bit samples: one plane from the bottom row, or delta-coded rows from the top row.
void ReadSbigImage(const std::string& fileName, TBitmap* preview, TQImage& image);
// ".sbi", ".08b", ".st4" of 31680 or 31872 bytes: 192 x 165 bytes from the top row, the longer
// file with two 80-character texts.
void ReadSt4Image(const std::string& fileName, TBitmap* preview, TQImage& image);
