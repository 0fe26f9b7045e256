#pragma once
// TIFF files with the program's own tag parser (also the EXIF block of JPEG and camera files):
// uncompressed contiguous strips of 8/16/32-bit grey and 24/48/96-bit RGB are read here, other
// layouts through FreeImage; date, exposure and text tags become header cards. The writers store
// the one uncompressed strip that this reader reads back.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

class TBitmap;
class TQImage;

struct TTiffInfo {
    // FITS card lines separated by CR LF: DATE-OBS, EXPOSURE and COMMENT cards from the tags.
    std::string TagText;
    int Width = 0;
    int Height = 0;
    // Bits per sample, times 3 for three samples, 64 for two or four samples per pixel.
    int BitsPerPixel = 0;
    int BitsPerSample = 0;
    int Compression = 1;
    // 1 unsigned, 2 signed integer, 3 float.
    int SampleFormat = 1;
    bool BigEndian = false;
    // Tiles or separate sample planes: read through FreeImage.
    bool Tiled = false;
    bool Planar = false;
    uint32_t RowsPerStrip = UINT32_MAX;
    // Offsets from the start of the file.
    std::vector<int64_t> StripOffsets;
};

// Offset of a TIFF header inside the file: 12 for an EXIF block, else the first byte-order mark
// followed by the directory offset 8 among the first 4 KiB; -1 when there is none.
int64_t FindTiffHeader(std::istream& file);
// The first directory and the EXIF directory of a TIFF file, or of the TIFF header inside it.
// A file without one gives width and height 0; damaged directories only shorten what is read.
void ReadTiffInfo(const std::string& fileName, TTiffInfo& info);
// Reader of the image table: ".tif", ".tiff", ".237", ".255".
void ReadTiffImage(const std::string& fileName, TBitmap* preview, TQImage& image);

// The image's values as 8-bit grey or RGB samples when every plane fits bytes, else as 16-bit
// samples rounded and kept inside 0..65535; through a temporary file, false when not written.
[[nodiscard]] bool SaveTiffData(const TQImage& image, const std::string& fileName);
// The bitmap as RGB, 8 bits per sample, or 16 with each byte repeated (255 becomes 65535).
[[nodiscard]] bool SaveTiffView(const TBitmap& bitmap, const std::string& fileName, bool sixteenBit);
