#pragma once
// The part of an image that a window shows, rendered at the window's zoom straight from the planes:
// each shown pixel takes the display colour of the image pixel it samples, so the view needs no
// raster of the whole image.
#include <cstddef>
#include <cstdint>
#include <vector>

class TQImage;

// The image pixels that the shown pixels sample. Rows holds the plane row (memory order: image row
// 0 at the bottom) of each shown row from the top, Columns the image column of each shown column.
// A smoothed view gives each shown row and column a second sample too (Rows2, Columns2, of the same
// lengths); its pixel is then the mean of the four colours, each row's pair first, every halving
// rounded down as the painter's bilinear filter rounds.
struct TSampleGrid {
    std::vector<int> Columns, Rows;
    std::vector<int> Columns2, Rows2;
    bool Smoothed() const { return !Columns2.empty() && !Rows2.empty(); }
};

// Renders the grid into 0x00RRGGBB pixels, shown row r from pixels + r * stride (in pixels). Every
// index must lie inside the image.
void RenderSampledView(const TQImage& image, const TSampleGrid& grid, uint32_t* pixels, std::ptrdiff_t stride);
