#pragma once
// Small pictures held by the program as character maps of 16 x 16 pixels, rows top to bottom:
// each character stands for one colour of a palette, and "." for a transparent pixel.
#include "views/controls/ControlRaster.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

using TPictureRows = std::array<std::string_view, 16>;

struct TPictureColour {
    char key;
    uint32_t colour; // 0x00BBGGRR
};

// Draws the opaque pixels of the picture with its top-left corner at (x, y).
template <size_t N>
void DrawPicture(TControlRaster& raster, const TPictureRows& rows, const std::array<TPictureColour, N>& palette,
                 int x, int y) {
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c)
            for (const auto& p : palette)
                if (p.key == rows[r][c]) raster.SetPixel(x + c, y + r, p.colour);
}
