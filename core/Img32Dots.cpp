// Sub-pixel dots and the lines and outlines made of them.
#include "core/Img32.h"

#include <cmath>
#include <numbers>

void TImg32::StampDot(uint32_t colour, double x, double y, double weight) {
    if (!(weight > 0)) return;
    // Positions in 1/512 pixel; the dot always has its right and upper neighbours inside.
    const int64_t X = SafeRound(x * 512), Y = SafeRound(y * 512);
    if (X < 0 || Y < 0 || X / 512 >= width_ - 1 || Y / 512 >= height_ - 1) return;
    const int col = static_cast<int>(X / 512), row = static_cast<int>(Y / 512);
    const int64_t fx = X % 512, fy = Y % 512;
    const int64_t l = SafeRound(weight * 4096);
    auto amount = [](int64_t v) { return static_cast<int>(v > 4096 ? 4096 : v); };
    AddLightAmount(col, row, colour, amount((511 - fx) * (511 - fy) * l >> 18));
    AddLightAmount(col + 1, row, colour, amount((511 - fy) * fx * l >> 18));
    AddLightAmount(col, row + 1, colour, amount((511 - fx) * fy * l >> 18));
    AddLightAmount(col + 1, row + 1, colour, amount(fx * fy * l >> 18));
}

void TImg32::BlendDot(uint32_t colour, double x, double y, double weight) {
    const double col = RoundHalfEven(x - 0.5), row = RoundHalfEven(y - 0.5);
    if (!(std::fabs(col) < 1e9 && std::fabs(row) < 1e9)) return;
    const double fx = x - col, fy = y - row;
    const int c = static_cast<int>(col), r = static_cast<int>(row);
    BlendColor(c, r, colour, (1 - fx) * (1 - fy) * weight);
    BlendColor(c + 1, r, colour, fx * (1 - fy) * weight);
    BlendColor(c, r + 1, colour, (1 - fx) * fy * weight);
    BlendColor(c + 1, r + 1, colour, fx * fy * weight);
}

void TImg32::DrawDot(int x, int y, uint32_t colour, double size) {
    const double c = size / 2.2;
    if (c > 1) {
        const double d = DoubleMin(size * 0.9 - 0.1, 4.75);
        const double e = d - 1;
        for (int j = -4; j <= 4; ++j)
            for (int i = -4; i <= 4; ++i) {
                const double f = std::sqrt(static_cast<double>(i * i + j * j));
                if (f < e)
                    SetPixel(x + i, y + j, colour);
                else if (f < d)
                    AddLight(x + i, y + j, colour, 1 - (f - e));
            }
        return;
    }
    const double s = 2.2 * (c * c / 2 + c / 2);
    const double e = s > 1 ? (s - 1) * 0.25 : 0.0;
    AddLight(x, y, colour, s);
    const double side = s * 0.33 + e, diagonal = s * 0.1 + e * 0.7;
    AddLight(x - 1, y, colour, side);
    AddLight(x + 1, y, colour, side);
    AddLight(x, y - 1, colour, side);
    AddLight(x, y + 1, colour, side);
    AddLight(x - 1, y - 1, colour, diagonal);
    AddLight(x + 1, y - 1, colour, diagonal);
    AddLight(x - 1, y + 1, colour, diagonal);
    AddLight(x + 1, y + 1, colour, diagonal);
}

void TImg32::DrawThickLine(uint32_t colour, double x1, double y1, double x2, double y2, double weight) {
    const double length = DoubleDistance(x1, y1, x2, y2);
    if (!(length > 0) || !std::isfinite(length)) return;
    const double ux = (x2 - x1) / length, uy = (y2 - y1) / length;
    StampDot(colour, x1, y1, weight);
    for (int t = 1; length - t > 0.5; ++t) StampDot(colour, x1 + ux * t, y1 + uy * t, weight);
}

void TImg32::DrawEllipse(double cx, double cy, double radius, double ratio, double angle, uint32_t colour,
                         double weight, bool dashed) {
    const int64_t n = SafeRound(radius * 2 * std::numbers::pi);
    if (n < 1) return;
    const double step = 2 * std::numbers::pi / static_cast<double>(n);
    const double cs = std::cos(step), sn = std::sin(step);
    const double v = DoubleMin(ratio, 1);
    const double ca = std::cos(angle), sa = std::sin(angle);
    const int skipBit = radius > 6.5 ? 4 : 2;
    double E = 0, F = radius;
    for (int64_t k = 0; k < n; ++k) {
        const double turnedE = E * cs - F * sn;
        F = F * cs + E * sn;
        E = turnedE;
        if (dashed && (k & skipBit)) continue;
        if (v == 1)
            StampDot(colour, cx + F, cy + E, weight);
        else
            // Dots crowd together near the ends of the major axis: make them fainter there.
            StampDot(colour, cx + F * ca + v * E * sa, cy - F * sa + v * E * ca,
                     weight * (v + std::fabs(E) / radius * (1 - v)));
    }
}

void TImg32::DrawAALine(uint32_t colour, double opacity, TPointD from, TPointD to) {
    const int64_t count = SafeRound(PointDistance(from, to) * 1.4) + 2;
    const double last = static_cast<double>(count - 1);
    for (int64_t k = 0; k < count; ++k) {
        const double t = static_cast<double>(k) / last;
        const double weight = k == 0 || k == count - 1 ? opacity / 2 : opacity;
        BlendDot(colour, from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, weight);
    }
}
