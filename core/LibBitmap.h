#pragma once
// The program's platform bitmap: 24- or 32-bit pixels, rows padded to 4 bytes, bottom-up
// (memory row 0 is the bottom row of the picture). 24-bit pixels are B,G,R in memory;
// 32-bit pixels are 0x00RRGGBB words. The views show it through a QImage over the same memory.
#include "core/LibPlaneAlloc.h"

#include <cstddef>
#include <cstdint>

enum class TPixelFormat { pf24bit, pf32bit };

class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int width, int height, TPixelFormat format = TPixelFormat::pf32bit);
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);
    TBitmap(TBitmap&&) noexcept = default;
    TBitmap& operator=(TBitmap&&) noexcept = default;

    // False (and an empty bitmap) when the memory cannot be obtained; sizes below 0 become 0.
    // The pixels are cleared to 0.
    bool SetSize(int width, int height, TPixelFormat format);
    bool SetSize(int width, int height) { return SetSize(width, height, format_); }
    void Clear();

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    TPixelFormat Format() const { return format_; }
    int BytesPerPixel() const { return format_ == TPixelFormat::pf32bit ? 4 : 3; }
    std::size_t Stride() const { return stride_; }
    std::size_t SizeBytes() const { return stride_ * static_cast<std::size_t>(height_); }

    // Memory row y; y = 0 is the bottom row of the picture.
    uint8_t* Row(int y) { return bits_.get() + stride_ * static_cast<std::size_t>(y); }
    const uint8_t* Row(int y) const { return bits_.get() + stride_ * static_cast<std::size_t>(y); }
    // Display row r counted from the top, as a platform scan line is.
    uint8_t* ScanLine(int r) { return Row(height_ - 1 - r); }
    const uint8_t* ScanLine(int r) const { return Row(height_ - 1 - r); }
    uint8_t* Bits() { return bits_.get(); }
    const uint8_t* Bits() const { return bits_.get(); }

    // 0x00RRGGBB at column x of memory row y (no range test).
    uint32_t GetPixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t rgb);

private:
    int width_ = 0;
    int height_ = 0;
    TPixelFormat format_ = TPixelFormat::pf32bit;
    std::size_t stride_ = 0;
    TPlaneArray<uint8_t> bits_;
};
