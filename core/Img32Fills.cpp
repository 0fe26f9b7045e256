// Rounded fills, the grey placeholder frame and the mask brush.
#include "core/Img32.h"

#include <cstdlib>

void TImg32::FillRoundedRect(int x1, int x2, int y1, int y2, uint32_t colour, int alpha, int border) {
    SortIntPair(x1, x2);
    SortIntPair(y1, y2);
    const int left = IntMax(x1 - border, 0), right = IntMin(x2 + border, width_ - 1);
    const int bottom = IntMax(y1 - border, 0), top = IntMin(y2 + border, height_ - 1);
    for (int y = bottom; y <= top; ++y) {
        // Rows 0, 1 and 2 from the nearer edge shape the corners.
        const int edge = IntMin(y - bottom, top - y);
        const int inset = edge == 0 ? 2 : (edge == 1 ? 1 : 0);
        const int endAlpha = edge == 1 ? alpha * 14 / 16 : (edge <= 2 ? alpha * 10 / 16 : alpha);
        const int first = left + inset, last = right - inset;
        uint32_t* row = Row(y);
        for (int x = first; x <= last; ++x)
            row[x] = BlendAlpha8(row[x], colour, x == first || x == last ? endAlpha : alpha);
    }
}

void TImg32::DrawGrayFrame(int x1, int x2, int y1, int y2, double opacity) {
    constexpr uint32_t kGray = 0xA8A8A8;
    SortIntPair(x1, x2);
    SortIntPair(y1, y2);
    auto line = [&](int ax, int ay, int bx, int by) {
        DrawAALine(kGray, opacity, {double(ax), double(ay)}, {double(bx), double(by)});
    };
    line(x1, y1, x2, y2);
    line(x2, y1, x1, y2);
    line(x1 + 1, y1, x2 - 1, y1);
    line(x1 + 1, y2, x2 - 1, y2);
    line(x1, y1 + 1, x1, y2 - 1);
    line(x2, y1 + 1, x2, y2 - 1);
}

void TImg32::BrushStamp(int x, int y, int size, bool round) {
    const int left = x - size / 2, bottom = y - size / 2;
    const int right = left + size - 1, top = bottom + size - 1;
    if (right < 0 || top < 0 || left >= width_ || bottom >= height_) return;
    const double centreX = left + (size - 1) / 2.0, centreY = bottom + (size - 1) / 2.0;
    const double limit = DoubleSqr(size / 2.0);
    for (int j = IntMax(bottom, 0); j <= IntMin(top, height_ - 1); ++j)
        for (int i = IntMax(left, 0); i <= IntMin(right, width_ - 1); ++i) {
            if (round && DoubleSqr(i - centreX) + DoubleSqr(j - centreY) >= limit) continue;
            uint32_t& p = *PixelAddress(i, j);
            if (p >> 24 == 0xCC) continue; // painted already: a stroke tints once
            const uint32_t green = 0x40 + ((p >> 8 & 0xFF) >> 1);
            p = 0xCC000000u | 0xE00000u | green << 8 | 0xE0u;
        }
}

void TImg32::BrushStroke(int x1, int y1, int x2, int y2, int size, bool round) {
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    const bool steep = dy > dx;
    const int major = steep ? dy : dx, minor = steep ? dx : dy;
    int x = x1, y = y1, error = major / 2;
    for (int k = 0; k <= major; ++k) {
        BrushStamp(x, y, size, round);
        error -= minor;
        if (error < 0) {
            error += major;
            if (steep) x += sx; else y += sy;
        }
        if (steep) y += sy; else x += sx;
    }
}
