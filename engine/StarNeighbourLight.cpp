#include "engine/StarNeighbourLight.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
struct TNeighbour {
    double X, Y;
};

// A pixel at least as bright as the eight about it.
bool IsPeak(const TQImage& image, int x, int y, float value) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if ((dx || dy) && image.GetLuminance(x + dx, y + dy) > value) return false;
    return true;
}
// The offset of the vertex of the parabola through (-1, a), (0, b), (1, c) from 0, within half a pixel.
double ParabolaVertex(double a, double b, double c) {
    const double curvature = a - 2 * b + c;
    return curvature < 0 ? std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5) : 0.0;
}
} // namespace

bool TakeOffBrighterNeighbours(const TQImage& image, double background, int32_t peakX, int32_t peakY, int reach,
                                TQImage& patch, int& originX, int& originY) {
    const int width = image.GetWidth(), height = image.GetHeight();
    if (peakX < 0 || peakY < 0 || peakX >= width || peakY >= height || reach < 2) return false;
    const int x0 = std::max(1, peakX - reach), x1 = std::min(width - 2, peakX + reach);
    const int y0 = std::max(1, peakY - reach), y1 = std::min(height - 2, peakY + reach);
    const float own = image.GetLuminance(peakX, peakY);
    std::vector<TNeighbour> neighbours;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float v = image.GetLuminance(x, y);
            if (!(v > own) || std::hypot(x - peakX, y - peakY) < 2 || !IsPeak(image, x, y, v)) continue;
            // The mirror must pass through the neighbour's centre, not its peak pixel: the vertex of
            // the parabola through the peak and the pixels beside it, in each axis, which the star's
            // own light barely shifts.
            neighbours.push_back({x + ParabolaVertex(image.GetLuminance(x - 1, y), v, image.GetLuminance(x + 1, y)),
                                  y + ParabolaVertex(image.GetLuminance(x, y - 1), v, image.GetLuminance(x, y + 1))});
        }
    if (neighbours.empty()) return false;
    const int px0 = std::max(0, peakX - reach), px1 = std::min(width - 1, peakX + reach);
    const int py0 = std::max(0, peakY - reach), py1 = std::min(height - 1, peakY + reach);
    patch.Allocate(px1 - px0 + 1, py1 - py0 + 1, false);
    for (int y = py0; y <= py1; ++y)
        for (int x = px0; x <= px1; ++x) {
            const double v = image.GetLuminance(x, y);
            double light = 0;
            for (const TNeighbour& n : neighbours) {
                const double mx = 2 * n.X - x, my = 2 * n.Y - y;
                if (mx < 0 || my < 0 || mx > width - 1 || my > height - 1) continue;
                light += std::max(0.0, std::min(v, double{image.GetLuminanceBilinear(mx, my)}) - background);
            }
            patch.SetPixel(x - px0, y - py0, static_cast<float>(v - light));
        }
    originX = px0;
    originY = py0;
    return true;
}
