#pragma once
// Bilinear sampling of 32-bit bitmaps and a rotated, scaled copy (the guide window's star view).
#include "core/LibBitmap.h"

#include <cstdint>

class TBmp32 {
public:
    // The bitmap must be 32-bit, else std::runtime_error "BMP not 32 bit".
    void Attach(const TBitmap& bitmap);
    // Pixels, reals; rows counted from the bitmap's bottom row; positions beyond the bitmap take
    // its edge pixels. Each byte blended with 8-bit weights, first along x, then along y.
    uint32_t Sample(double x, double y) const;

private:
    const TBitmap* bitmap_ = nullptr;
    int maxX_ = 0, maxY_ = 0; // the largest positions in 1/256 pixel
};

// Angle in radians; nothing unless both bitmaps are 32-bit.
void RotateBitmap32(TBitmap& destination, const TBitmap& source, double angle, double scale);
