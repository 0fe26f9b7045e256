#include "engine/Form3dRender.h"

#include "core/ImaColor.h"
#include "core/ImaPalette.h"
#include "core/LibBitmap.h"
#include "core/LibNumeric.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxPictureSize = 1024;

int Round(double x) { return static_cast<int>(std::nearbyint(x)); }

struct TGridPoint {
    int Height; // -1 outside the image
    int X;      // screen column
    int Sy;     // projected ground height
};

struct TScreenPoint {
    int X;
    int Y;
};

// The picture's rows from the top, as 32-bit words.
class TCanvas {
public:
    TCanvas(TBitmap& picture, const uint32_t* colours)
        : picture_(picture), colours_(colours), width_(picture.Width()), height_(picture.Height()) {}

    uint32_t* Line(int r) { return reinterpret_cast<uint32_t*>(picture_.ScanLine(r)); }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The colour of a cell's pixel in row r: by the cell's tag less the row, its edges darker.
    uint32_t Colour(int tag, int r, bool edge) const {
        return colours_[std::clamp(tag - r + 20, 0, 255) + (edge ? 256 : 0)];
    }

    // Even-odd fill of the polygon, a pixel being inside when its top-left corner is.
    void FillPolygon(const std::array<TScreenPoint, 4>& p, int tag) {
        int top = p[0].Y, bottom = p[0].Y;
        for (const TScreenPoint& q : p) {
            top = std::min(top, q.Y);
            bottom = std::max(bottom, q.Y);
        }
        top = std::max(top, 0);
        bottom = std::min(bottom, height_);
        if (top >= bottom) return;
        const int rows = bottom - top;
        std::fill_n(counts_.begin(), rows, 0);
        // Each edge crosses the rows from its upper end (inclusive) to its lower one (exclusive).
        for (int i = 0; i < 4; ++i) {
            TScreenPoint a = p[i], b = p[(i + 1) % 4];
            if (a.Y == b.Y) continue;
            if (a.Y > b.Y) std::swap(a, b);
            const double step = static_cast<double>(b.X - a.X) / (b.Y - a.Y);
            const int from = std::max(a.Y, top), to = std::min(b.Y, bottom);
            double x = a.X + (from - a.Y) * step;
            for (int y = from; y < to; ++y, x += step) {
                const size_t row = static_cast<size_t>(y - top);
                crossings_[row * 4 + counts_[row]++] = x;
            }
        }
        for (int row = 0; row < rows; ++row) {
            const int count = counts_[static_cast<size_t>(row)];
            double* xs = &crossings_[static_cast<size_t>(row) * 4];
            for (int i = 1; i < count; ++i)
                for (int j = i; j > 0 && xs[j] < xs[j - 1]; --j) std::swap(xs[j], xs[j - 1]);
            uint32_t* line = Line(top + row);
            const uint32_t colour = Colour(tag, top + row, false);
            for (int i = 0; i + 1 < count; i += 2) {
                const int from = std::max(static_cast<int>(std::ceil(xs[i])), 0);
                const int to = std::min(static_cast<int>(std::ceil(xs[i + 1])), width_);
                if (from < to) std::fill(line + from, line + to, colour);
            }
        }
    }

    // A one-pixel line from a to b, both ends drawn.
    void Line(TScreenPoint a, TScreenPoint b, int tag) {
        const int dx = std::abs(b.X - a.X), dy = std::abs(b.Y - a.Y);
        const int sx = a.X < b.X ? 1 : -1, sy = a.Y < b.Y ? 1 : -1;
        const bool xMajor = dx >= dy;
        const int steps = xMajor ? dx : dy, minor = xMajor ? dy : dx;
        const bool inside = a.X >= 0 && a.X < width_ && a.Y >= 0 && a.Y < height_ && b.X >= 0 && b.X < width_ &&
                            b.Y >= 0 && b.Y < height_;
        if (inside) {
            // Rows from the top lie at falling addresses.
            const ptrdiff_t down = -static_cast<ptrdiff_t>(picture_.Stride() / 4);
            const ptrdiff_t major = xMajor ? sx : sy * down, across = xMajor ? sy * down : sx;
            const int majorRows = xMajor ? 0 : sy, acrossRows = xMajor ? sy : 0;
            uint32_t* pixel = Line(a.Y) + a.X;
            int row = a.Y;
            int error = steps / 2;
            for (int i = 0; i <= steps; ++i) {
                *pixel = Colour(tag, row, true);
                pixel += major;
                row += majorRows;
                error -= minor;
                if (error < 0) {
                    error += steps;
                    pixel += across;
                    row += acrossRows;
                }
            }
            return;
        }
        int error = steps / 2;
        for (int i = 0; i <= steps; ++i) {
            if (a.X >= 0 && a.X < width_ && a.Y >= 0 && a.Y < height_) Line(a.Y)[a.X] = Colour(tag, a.Y, true);
            error -= minor;
            const bool carry = error < 0;
            if (carry) error += steps;
            if (xMajor) {
                a.X += sx;
                a.Y += carry ? sy : 0;
            } else {
                a.Y += sy;
                a.X += carry ? sx : 0;
            }
        }
    }

private:
    TBitmap& picture_;
    const uint32_t* colours_;
    int width_;
    int height_;
    // Per picture row the crossings of the polygon's four edges.
    std::array<double, 4 * kMaxPictureSize> crossings_;
    std::array<int, kMaxPictureSize> counts_;
};

} // namespace

int DrawingOctant(double theta) {
    int octant = Round(theta / kDegree) / 45;
    if (octant > 7) octant -= 8;
    if (octant < 0) octant += 8;
    return octant >= 0 && octant <= 6 ? octant : 7;
}

void CellOfStep(int octant, int k, int n, int& u, int& t) {
    const int across = k % n, along = k / n;
    switch (octant) {
    case 0: u = across, t = n - 1 - along; break;
    case 1: u = along, t = n - 1 - across; break;
    case 2: u = along, t = across; break;
    case 3: u = across, t = along; break;
    case 4: u = n - 1 - across, t = along; break;
    case 5: u = n - 1 - along, t = across; break;
    case 6: u = n - 1 - along, t = n - 1 - across; break;
    default: u = n - 1 - across, t = n - 1 - along; break;
    }
}

void Render3d(const TQImage& image, double theta, int cx, int cy, const TQPalette& palette, TBitmap& picture) {
    if (picture.Format() != TPixelFormat::pf32bit || picture.Empty() || picture.Width() > kMaxPictureSize ||
        picture.Height() > kMaxPictureSize)
        return;
    const int width = picture.Width(), height = picture.Height();
    const double range = static_cast<double>(image.DisplayHigh) - image.DisplayLow;
    const double scale = range > 1e-9 ? 4095 / range : 0;
    const int x0 = width / 2, y0 = height / 2 + 96;
    const int n = std::max(width, height) / 5 + 64;
    const int half = n / 2;
    std::memset(picture.Bits(), 0, picture.SizeBytes());

    // Palette colours by index, then the edge colours (three quarters of the index).
    uint32_t colours[512];
    for (int i = 0; i < 256; ++i) {
        colours[i] = palette.PackedColour(i);
        colours[256 + i] = palette.PackedColour(3 * i / 4);
    }
    TCanvas canvas(picture, colours);
    const double cosT = std::cos(theta), sinT = std::sin(theta);
    const TBWImage& plane = *image.Plane(1);
    const int octant = DrawingOctant(theta);
    // Every grid point's height and projection, shared by the four cells around it.
    const int points = n + 1;
    thread_local std::vector<TGridPoint> grid;
    grid.resize(static_cast<size_t>(points) * points);
    for (int t = 0; t < points; ++t)
        for (int u = 0; u < points; ++u) {
            TGridPoint& g = grid[static_cast<size_t>(t) * points + u];
            const int a = u - half, b = t - half;
            g.Height = image.GetDisplayLevel(cx - half + u, cy - half + t, scale);
            g.X = x0 + Round(10 * (a * cosT + b * sinT));
            g.Sy = Round(5 * (b * cosT - a * sinT));
        }
    const size_t cornerOffset[4] = {0, 1, static_cast<size_t>(points) + 1, static_cast<size_t>(points)};
    for (int k = 0; k < n * n; ++k) {
        int u, t;
        CellOfStep(octant, k, n, u, t);
        const TGridPoint* first = &grid[static_cast<size_t>(t) * points + u];
        if (first->X < -12 || first->X > width + 12) continue;
        const TGridPoint* corner[4] = {first, first + cornerOffset[1], first + cornerOffset[2], first + cornerOffset[3]};
        if (corner[0]->Height < 0 || corner[1]->Height < 0 || corner[2]->Height < 0 || corner[3]->Height < 0) continue;
        std::array<TScreenPoint, 4> screen;
        bool anyBelowTop = false, anyAboveBottom = false;
        for (int i = 0; i < 4; ++i) {
            screen[i] = {corner[i]->X, y0 - corner[i]->Sy - corner[i]->Height};
            anyBelowTop = anyBelowTop || screen[i].Y >= 0;
            anyAboveBottom = anyAboveBottom || screen[i].Y <= height;
        }
        if (!anyBelowTop || !anyAboveBottom) continue;
        int sy = first->Sy;
        const int h0 = first->Height;
        if (h0 != corner[1]->Height || h0 != corner[2]->Height || h0 != corner[3]->Height) {
            const double x = cx - half + u + 0.5, y = cy - half + t + 0.5;
            const double g =
                std::clamp((plane.GetBilinear(x, y) - plane.GetBilinear(x + cosT, y + sinT)) * scale, -1e6, 1e6);
            sy += std::clamp(Round(std::atan(g * 0.001) * 150), -12, 12);
            screen[0].Y = y0 - sy - h0;
        }
        // The cell's tag: its ground row. A pixel takes its colour from the tag of the last cell
        // drawn over it and its own row, so the colour is written as the cell is drawn.
        const int tag = std::max(0, y0 - sy);
        canvas.FillPolygon(screen, tag);
        for (int i = 0; i < 4; ++i) canvas.Line(screen[i], screen[(i + 1) % 4], tag);
    }
}
