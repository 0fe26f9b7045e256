#pragma once
// A small top-down pixel grid of platform colours (0x00BBGGRR) that the controls paint their
// faces into, so the painting rules run and are checked without a display.
#include <cstdint>
#include <vector>

class TControlRaster {
public:
    TControlRaster(int width, int height, uint32_t fill = 0);

    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t Pixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t colour);
    // Right and bottom are exclusive; everything is clipped to the grid.
    void FillRect(int left, int top, int right, int bottom, uint32_t colour);
    // A horizontal or vertical line from (x0, y0) up to, not including, (x1, y1).
    void Line(int x0, int y0, int x1, int y1, uint32_t colour);
    const std::vector<uint32_t>& Pixels() const { return pixels_; }

private:
    int width_;
    int height_;
    std::vector<uint32_t> pixels_;
};
