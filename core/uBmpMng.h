#pragma once
// Direct pixel access to a platform bitmap and the BMP files the program writes itself (24-bit
// colour, or 8-bit grey with a grey palette); the bitmap helpers other parts share (colour test,
// disabled icon look, anti-aliased lines); and the zlib wrappers of the PNG codec.
#include <cstddef>
#include <cstdint>
#include <string>

class TBitmap;
class TReplacingFile;

class TBmpManager {
public:
    // The bitmap is not owned; a TBitmap is always 24- or 32-bit, so every one can be attached.
    void Attach(const TBitmap& bitmap);
    int Width() const { return width_; }
    int Height() const { return height_; }
    int64_t PixelCount() const { return int64_t{width_} * height_; }
    // The bytes of a pixel in memory order (row 0 is the bottom row); zeros outside the bitmap.
    void GetRGB(int x, int y, uint8_t& blue, uint8_t& green, uint8_t& red) const;
    // Buffered output: the buffer goes to the file when it is full, or with flush (whose byte is
    // not written). False once a write failed.
    bool PutByte(TReplacingFile& file, uint8_t byte, bool flush);
    // The attached bitmap as a BMP file, rows bottom-up; false on any I/O error (no old file lost).
    [[nodiscard]] bool SaveToFile(const std::string& fileName, bool grey);

private:
    const TBitmap* bitmap_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int bytesPerPixel_ = 3;
    uint8_t buffer_[256] = {};
    int fill_ = -1;
};

// 24-bit colour when colour, else 8-bit grey.
[[nodiscard]] bool SaveBitmapAsBmp(const TBitmap& bitmap, const std::string& fileName, bool colour);
// True as soon as one pixel has blue, green and red not all equal.
bool BitmapIsColor(const TBitmap& bitmap);
// The disabled look of an icon: every pixel that is not transparentColour (0x00BBGGRR) is faded
// toward the system button-face colour, in grey or in colour. The target takes the source's size
// when it has another one; its pixels of the transparent colour stay as they are.
void FadeBitmap(const TBitmap& source, TBitmap& target, uint32_t transparentColour, bool grey);
// Canvas coordinates: (x, y) with y counted from the top row. Dark pixels (below 180 in every
// channel, also at the lower-right neighbour) are lightened, others darkened, in proportion to
// coverage (0..1); nothing outside the bitmap or for a negative coverage.
void PlotAAPixel(TBitmap& bitmap, int x, int y, double coverage);
// An anti-aliased line between points given in pixels, computed in 1/4096 pixel steps.
void DrawAALine(TBitmap& bitmap, double x1, double y1, double x2, double y2);

// Bytes written, or -1. ZUncompress stops when the target is full or the stream ends, and fails
// for corrupt or cut data; callers compare its answer with the size they need.
int64_t ZCompress(uint8_t* target, std::size_t targetSize, const uint8_t* source, std::size_t sourceSize);
int64_t ZUncompress(uint8_t* target, std::size_t targetSize, const uint8_t* source, std::size_t sourceSize);
