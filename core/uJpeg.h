#pragma once
// JPEG pictures through libjpeg: the frame size from the markers, the decoded picture (or, for a
// thumbnail, a fast decoding at 1/2, 1/4 or 1/8 of the size) and the EXIF tags as header cards.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TBitmap;
class TQImage;

// From the first frame header; 0 and 0 when the file is not a JPEG or has none.
void ReadJpegSize(const std::string& fileName, int& width, int& height);
// The decoder's scale denominator of a thumbnail: 2 above 400 pixels on a side, 4 above 800,
// 8 above 1600, else 1.
int JpegPreviewScale(int width, int height);
// Decodes into a 24-bit bitmap, grey and CMYK pictures as RGB; previewScale above 1 decodes fast
// at that reduction. False for anything libjpeg cannot decode.
bool DecodeJpeg(const uint8_t* data, std::size_t size, int previewScale, TBitmap& bitmap);
// Reader of the image table: ".jpg", ".jpeg".
void ReadJpegImage(const std::string& fileName, TBitmap* preview, TQImage& image);

// The quality of libjpeg for the program's compression scale 1..100 (1 gives 100, 100 gives 1).
int JpegQualityOf(int compression);
// The bitmap as a baseline JPEG of the quality (1..100) into bytes; false when libjpeg fails.
bool EncodeJpeg(const TBitmap& bitmap, int quality, std::vector<uint8_t>& bytes);
// EncodeJpeg into a file through a temporary file; false when not written.
[[nodiscard]] bool SaveJpegView(const TBitmap& bitmap, const std::string& fileName, int quality);
