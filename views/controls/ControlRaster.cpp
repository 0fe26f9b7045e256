/*
 * Keeps a rectangle of colours row by row and clips all drawing to it, so callers may pass
 * coordinates that reach outside.
 */
#include "views/controls/ControlRaster.h"

#include <algorithm>

// A negative size counts as 0 and gives an empty raster.
TControlRaster::TControlRaster(int width, int height, uint32_t fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), fill) {}

uint32_t TControlRaster::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<size_t>(y) * width_ + x];
}

void TControlRaster::SetPixel(int x, int y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<size_t>(y) * width_ + x] = colour;
}

void TControlRaster::FillRect(int left, int top, int right, int bottom, uint32_t colour) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    // After clipping, left may lie beyond right; the count is then held at 0.
    for (int y = top; y < bottom; ++y)
        std::fill_n(pixels_.begin() + static_cast<size_t>(y) * width_ + left, std::max(right - left, 0), colour);
}

void TControlRaster::Line(int x0, int y0, int x1, int y1, uint32_t colour) {
    const int dx = x1 > x0 ? 1 : (x1 < x0 ? -1 : 0);
    const int dy = y1 > y0 ? 1 : (y1 < y0 ? -1 : 0);
    // A slanted line such as (0, 0) to (2, 1) would step past its end and never stop.
    if (dx != 0 && dy != 0) return; // only straight lines are used
    // The end point is not drawn: x from 0 to 3 sets 0, 1 and 2, and equal points set nothing.
    for (int x = x0, y = y0; x != x1 || y != y1; x += dx, y += dy) SetPixel(x, y, colour);
}
