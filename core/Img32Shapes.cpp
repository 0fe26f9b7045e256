// The anti-aliased annotation shapes: each visits only its bounding box and blends
// coverage x opacity with BlendColor.
#include "core/Img32.h"

#include <cmath>
#include <cstdlib>

namespace {
// Coverage of a pixel at distance d from the middle of a band of half width r: full inside,
// a one-pixel soft edge.
inline double EdgeCoverage(double d, double r) { return d <= r - 1 ? 1.0 : r - d; }

void FillLineGeometry(TLineShape& s, int x1, int y1, int x2, int y2, uint32_t colour, int width) {
    s.x1 = x1;
    s.y1 = y1;
    s.x2 = x2;
    s.y2 = y2;
    s.dx = x2 - x1;
    s.dy = y2 - y1;
    s.cross = x1 * y2 - y1 * x2;
    s.colour = colour;
    s.width = width;
    s.length = static_cast<float>(std::sqrt(DoubleSqr(s.dx) + DoubleSqr(s.dy)) + 1e-12);
    s.invLength = 1.0f / s.length;
}

// Distance of (i, j) from the line through P1 and P2, and its position along it from P1.
struct TLinePlace {
    float d, t;
};
inline TLinePlace PlaceOnLine(const TLineShape& s, int i, int j) {
    return {std::fabs(static_cast<float>(i * s.dy - j * s.dx - s.cross)) * s.invLength,
            static_cast<float>((i - s.x1) * s.dx + (j - s.y1) * s.dy) * s.invLength};
}

template <class Body> void ForLineBox(const TLineShape& s, const TImg32& raster, Body body) {
    const int x0 = IntMax(IntMin(s.x1, s.x2) - s.width, 0), x1 = IntMin(IntMax(s.x1, s.x2) + s.width, raster.Width() - 1);
    const int y0 = IntMax(IntMin(s.y1, s.y2) - s.width, 0), y1 = IntMin(IntMax(s.y1, s.y2) + s.width, raster.Height() - 1);
    for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i) body(i, j);
}
} // namespace

void SquareAboutCenter(int& x1, int& y1, int& x2, int& y2) {
    const int width = std::abs(x2 - x1), height = std::abs(y2 - y1);
    if (height < width) {
        x1 = (x1 + x2 - height) / 2;
        x2 = x1 + height;
    } else if (width < height) {
        y1 = (y1 + y2 - width) / 2;
        y2 = y1 + width;
    }
}

TLineShape InitLineShape(int x1, int y1, int x2, int y2, uint32_t colour, int width) {
    TLineShape s;
    FillLineGeometry(s, x1, y1, x2, y2, colour, width);
    return s;
}

void DrawLineShape(const TLineShape& s, TImg32& raster, double opacity) {
    const double r = s.width / 2.0 + 0.5;
    const double hw = 1.5 * r + 1;
    const double hs = s.length - 4 * r - 1;
    ForLineBox(s, raster, [&](int i, int j) {
        const TLinePlace p = PlaceOnLine(s, i, j);
        double d = p.d;
        const double t = p.t;
        if (d > hw) return;
        if (t >= 0 && t > hs) {
            // The head widens to about hw within 2 pixels, then narrows to its tip.
            if (t > s.length + 1) return;
            const double k = t - hs >= 2 ? 1.0 : (t - hs) * 0.5;
            d += (t - hs - r - 4) * 0.5 * k;
        }
        if (t < 0) {
            if (d > r || t < -1) return;
            d = DoubleMax(d, r - 1 - t); // a one-pixel soft end behind P1
        }
        const double coverage = EdgeCoverage(d, r);
        if (coverage > 0) raster.BlendColor(i, j, s.colour, coverage * opacity);
    });
}

TRulerShape InitRulerShape(int x1, int y1, int x2, int y2, uint32_t colour, int width, int sections) {
    TRulerShape s;
    FillLineGeometry(s, x1, y1, x2, y2, colour, width);
    s.sections = sections;
    return s;
}

void DrawRulerShape(const TRulerShape& s, TImg32& raster, double opacity) {
    const double r = s.width / 2.0 + 0.5;
    const double hw = 1.5 * r + 1;
    const double half = s.length / 2.0;
    ForLineBox(s, raster, [&](int i, int j) {
        const TLinePlace p = PlaceOnLine(s, i, j);
        if (p.d > hw) return;
        const double f = std::fabs(p.t - half);
        double coverage = 0;
        if (f <= half - 1)
            coverage = EdgeCoverage(p.d, r);
        else if (p.d <= r - 0.125 && f <= half)
            coverage = half - f; // soft ends
        if (coverage > 0) raster.BlendColor(i, j, s.colour, coverage * opacity);
    });
    if (s.sections < 0) return;
    const double norm = std::sqrt(DoubleSqr(s.dx) + DoubleSqr(s.dy)) + 1e-15;
    const TPointD u{s.dx / norm, s.dy / norm};
    const TPointD q{-u.y, u.x};
    const double stride = s.sections > 0 ? (s.length - 2.0) / s.sections : 0.0;
    for (int k = 0; k <= s.sections; ++k) {
        const double along = 1 + k * stride;
        const TPointD base{s.x1 + u.x * along, s.y1 + u.y * along};
        raster.DrawAALine(s.colour, opacity, {base.x + q.x * (r - 0.5), base.y + q.y * (r - 0.5)},
                          {base.x + q.x * (s.width + 4), base.y + q.y * (s.width + 4)});
    }
}

TEllipseShape InitEllipseShape(int x1, int y1, int x2, int y2, uint32_t colour, int width, bool circle) {
    if (circle) SquareAboutCenter(x1, y1, x2, y2);
    TEllipseShape s;
    s.left = IntMin(x1, x2);
    s.right = IntMax(x1, x2);
    s.bottom = IntMin(y1, y2);
    s.top = IntMax(y1, y2);
    s.w = s.right - s.left;
    s.h = s.top - s.bottom;
    s.cx = (x1 + x2) / 2.0;
    s.cy = (y1 + y2) / 2.0;
    s.colour = colour;
    s.thickness = IntMin(width, IntMin(s.w / 4, s.h / 4));
    return s;
}

void DrawEllipseShape(const TEllipseShape& s, TImg32& raster, double opacity) {
    if (s.w <= 0 || s.h <= 0) return;
    const double R = IntMin(s.w, s.h) / 2.0 - 0.5;
    const double Ri = R - s.thickness - 0.5;
    const double m = (R + Ri) / 2, ht = R - m;
    const double flattening = 2.0 * std::abs(s.w - s.h) / (s.w + s.h);
    // The longer axis is squeezed onto a circle of radius min / 2.
    const double su = s.h < s.w ? static_cast<double>(s.h) / s.w : 1.0;
    const double sv = s.w < s.h ? static_cast<double>(s.w) / s.h : 1.0;
    const int x0 = IntMax(s.left, 0), x1 = IntMin(s.right, raster.Width() - 1);
    const int y0 = IntMax(s.bottom, 0), y1 = IntMin(s.top, raster.Height() - 1);
    for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i) {
            const double u = (i - s.cx) * su, v = (j - s.cy) * sv;
            const double q = u * u + v * v;
            if (q < Ri * Ri || q > R * R) continue;
            double B = std::fabs(std::sqrt(q) - m);
            if (s.w != s.h) {
                // Thicken the ring back where the squeeze compressed it.
                const double C = s.h < s.w ? 2 * (i - s.cx) / s.w : 2 * (j - s.cy) / s.h;
                B *= 1 + flattening * C * C;
            }
            const double coverage = B <= ht - 1 ? 1.0 : ht - B;
            if (coverage > 0) raster.BlendColor(i, j, s.colour, coverage * opacity);
        }
}

TDiscShape InitDiscShape(float cx, float cy, uint32_t colour, int size) { return {colour, size, cx, cy}; }

void DrawDiscShape(const TDiscShape& s, TImg32& raster, double opacity) {
    const int a = s.size + 1;
    const double R = a >= 8 ? 2 * a - 8 : a;
    const int x0 = IntMax(static_cast<int>(SafeRound(s.cx - R)), 0);
    const int x1 = IntMin(static_cast<int>(SafeRound(s.cx + R)), raster.Width() - 1);
    const int y0 = IntMax(static_cast<int>(SafeRound(s.cy - R)), 0);
    const int y1 = IntMin(static_cast<int>(SafeRound(s.cy + R)), raster.Height() - 1);
    for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i) {
            const double q = DoubleSqr(i - s.cx) + DoubleSqr(j - s.cy);
            if (q > R * R) continue;
            const double coverage = EdgeCoverage(std::sqrt(q), R);
            if (coverage > 0) raster.BlendColor(i, j, s.colour, coverage * opacity);
        }
}

TRectShape InitRectShape(int x1, int y1, int x2, int y2, uint32_t colour, int width, bool square, bool cornersOnly) {
    if (square) SquareAboutCenter(x1, y1, x2, y2);
    return {IntMin(x1, x2), IntMin(y1, y2), IntMax(x1, x2), IntMax(y1, y2), colour, width, cornersOnly};
}

void DrawRectShape(const TRectShape& s, TImg32& raster, double opacity) {
    const int w = s.width;
    const int arm = (std::abs(s.right - s.left) + std::abs(s.top - s.bottom)) / 12 + 2;
    // Whether (i, j) lies in one of the bands; tested per pixel so that bands that overlap on a
    // small or thick rectangle blend only once.
    auto covered = [&](int i, int j) {
        const bool rowBand = j <= s.bottom + w - 1 || j >= s.top - w + 1;
        const bool columnBand = (i <= s.left + w - 1 || i >= s.right - w + 1) && j >= s.bottom + w && j <= s.top - w;
        if (!s.cornersOnly) return rowBand || columnBand;
        const bool nearColumnEnd = i <= s.left + arm || i >= s.right - arm;
        const bool nearRowEnd = j <= s.bottom + arm || j >= s.top - arm;
        return (rowBand && nearColumnEnd) || (columnBand && nearRowEnd);
    };
    const int x0 = IntMax(s.left, 0), x1 = IntMin(s.right, raster.Width() - 1);
    const int y0 = IntMax(s.bottom, 0), y1 = IntMin(s.top, raster.Height() - 1);
    for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i)
            if (covered(i, j)) raster.BlendColor(i, j, s.colour, opacity);
}

TPointerShape InitPointerShape(int x1, int y1, int x2, int y2, uint32_t colour, int width, bool up, bool down,
                               bool right, bool left) {
    TPointerShape s;
    s.cx = (x1 + x2) / 2;
    s.cy = (y1 + y2) / 2;
    const int ax = std::abs(x1 - x2), ay = std::abs(y1 - y2);
    s.size = IntMin(ax, ay) / 2 + 1;
    if (up && down && !right && !left) s.size = (ay / 2 + s.size) / 2;
    if (right && left && !up && !down) s.size = (ax / 2 + s.size) / 2;
    s.colour = colour;
    s.width = width;
    s.up = up;
    s.down = down;
    s.right = right;
    s.left = left;
    return s;
}

namespace {
// A wedge along one axis from r0 to r1 (either direction): empty at r0, one pixel wider on each
// side per step, up to the full width. plot gets (position along, offset across).
template <class Plot> void Wedge(int r0, int r1, int across, int width, Plot plot) {
    const int step = r1 >= r0 ? 1 : -1;
    for (int r = r0;; r += step) {
        const int away = std::abs(r - r0);
        for (int n = 0; n < width; ++n)
            if (std::fabs(n - (width / 2.0 - 0.5)) < away) plot(r, across + n - width / 2);
        if (r == r1) break;
    }
}
} // namespace

void DrawPointerShape(const TPointerShape& s, TImg32& raster, double opacity) {
    const int a = static_cast<int>(SafeRound(0.35 * s.size));
    const int b = s.width % 2;
    auto vertical = [&](int row, int column) { raster.BlendColor(column, row, s.colour, opacity); };
    auto horizontal = [&](int column, int row) { raster.BlendColor(column, row, s.colour, opacity); };
    if (s.up) Wedge(s.cy + a + b - 1, s.cy + s.size + b - 1, s.cx, s.width, vertical);
    if (s.down) Wedge(s.cy - a, s.cy - s.size, s.cx, s.width, vertical);
    if (s.right) Wedge(s.cx + a + b - 1, s.cx + s.size + b - 1, s.cy, s.width, horizontal);
    if (s.left) Wedge(s.cx - a, s.cx - s.size, s.cy, s.width, horizontal);
}

TCornerMarks InitCornerMarks(int x1, int y1, int x2, int y2, uint32_t colour1, uint32_t colour2) {
    return {IntMin(x1, x2 - 1) - 4, IntMin(y1, y2 - 1) - 4, IntMax(x1, x2 - 1) + 4, IntMax(y1, y2 - 1) + 4, colour1,
            colour2};
}

void DrawCornerMarks(const TCornerMarks& m, TImg32& raster) {
    const int n = IntClamp(std::abs(m.right - m.left) / 3, 8, 12);
    // A dash of 2 x 2 blocks from a toward b, alternately in the two colours.
    auto dash = [&](int a, int b, auto block) {
        const int step = b >= a ? 2 : -2;
        const int blocks = std::abs(a - b) / 2 + 1;
        for (int k = 0; k < blocks; ++k) block(a + k * step, k % 2 == 0 ? m.colour1 : m.colour2);
    };
    auto square = [&](int x, int y, uint32_t colour) {
        raster.SetPixel(x, y, colour);
        raster.SetPixel(x + 1, y, colour);
        raster.SetPixel(x, y + 1, colour);
        raster.SetPixel(x + 1, y + 1, colour);
    };
    for (const int row : {m.bottom, m.top}) {
        auto along = [&](int x, uint32_t colour) { square(x, row, colour); };
        dash(m.left, m.left + n, along);
        dash(m.right, m.right - n, along);
    }
    for (const int column : {m.left, m.right}) {
        auto along = [&](int y, uint32_t colour) { square(column, y, colour); };
        dash(m.bottom, m.bottom + n, along);
        dash(m.top, m.top - n, along);
    }
}
