// The drawing operations of the selection tools.
#include "core/ImaMask.h"
#include "core/ImaBW.h"
#include "core/LibBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

// The corners may come in any order and both belong to the shape. The ellipse keeps the pixels
// whose centres lie inside it, so a 1 by 1 ellipse still sets its single pixel.
void TQMask::FillShape(int x1, int y1, int x2, int y2, uint16_t value, bool ellipse) {
    if (!IsAllocated()) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Corners 2 and 5 give centre 3.5 and width 4. The conversion to double comes before the
    // arithmetic so that distant corners cannot overflow int.
    const double cx = (static_cast<double>(x1) + x2) / 2, cy = (static_cast<double>(y1) + y2) / 2;
    const double wx = static_cast<double>(x2) - x1 + 1, wy = static_cast<double>(y2) - y1 + 1;
    // The shorter axis is stretched until the ellipse becomes a circle of radius r. For 8 by 4
    // pixels r is 4, sx is 1 and sy is 2, so a row offset of 1.5 counts as 3.
    const double r = std::max(wx, wy) / 2;
    const double sx = wx > wy ? 1 : wy / wx;
    const double sy = wx > wy ? wx / wy : 1;
    boundsValid_ = false;
    // A shape entirely outside the mask selects nothing (clamping it would select an edge line).
    if (x2 < 0 || y2 < 0 || x1 >= width_ || y1 >= height_) return;
    // Clamping has to follow the centre and scale calculation: an ellipse reaching past the mask
    // is then cut off at the edge instead of being squeezed into the visible part.
    ClampPoint(x1, y1);
    ClampPoint(x2, y2);
    for (int y = y1; y <= y2; ++y) {
        uint16_t* row = values_ + int64_t{y} * width_;
        const double ey = (y - cy) * sy;
        for (int x = x1; x <= x2; ++x) {
            const double ex = (x - cx) * sx;
            if (!ellipse || r * r > ex * ex + ey * ey) row[x] = value;
        }
    }
}

// Both end points are written, and a line of zero length writes one value. Positions are handed to
// SetValue without a range check here.
void TQMask::DrawLine(int x1, int y1, int x2, int y2, uint16_t value) {
    if (!IsAllocated()) return;
    boundsValid_ = false;
    // Widened first, since the difference of two ints may not fit in an int.
    const int64_t dx = std::llabs(int64_t{x2} - x1), dy = std::llabs(int64_t{y2} - y1);
    int64_t x = x1, y = y1;
    // Bresenham along the longer axis, one value per step.
    const bool steep = dy > dx;
    // These are references to x and y, so one loop serves flat and steep lines alike.
    int64_t& along = steep ? y : x;
    int64_t& across = steep ? x : y;
    const int stepAlong = (steep ? y2 >= y1 : x2 >= x1) ? 1 : -1;
    const int stepAcross = (steep ? x2 >= x1 : y2 >= y1) ? 1 : -1;
    const int64_t major = std::max(dx, dy), minor = std::min(dx, dy);
    // From (0,0) to (4,2) major is 4, minor 2 and error starts at 2. It drops below zero after
    // columns 1 and 3, giving (0,0), (1,0), (2,1), (3,1), (4,2).
    int64_t error = major / 2;
    for (int64_t i = 0; i <= major; ++i, along += stepAlong) {
        SetValue(static_cast<int>(x), static_cast<int>(y), value);
        error -= minor;
        if (error < 0) {
            across += stepAcross;
            error += major;
        }
    }
}

// Two points give a single line; the closing edge is drawn from three points on. One point alone
// draws nothing.
void TQMask::DrawPolygonOutline(const TMaskPoint* points, int count, uint16_t value) {
    if (!points) return;
    for (int i = 1; i < count; ++i) DrawLine(points[i - 1].X, points[i - 1].Y, points[i].X, points[i].Y, value);
    if (count > 2) DrawLine(points[count - 1].X, points[count - 1].Y, points[0].X, points[0].Y, value);
}

// Even-odd rule: counts the edges that cross column x at a greater y than the point, and an odd
// count means inside. Areas the outline covers twice are therefore outside.
bool PointInPolygon(int x, int y, const TMaskPoint* points, int count) {
    if (!points || count < 3) return false;
    bool inside = false;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        TMaskPoint a = points[j], b = points[i];
        // An edge counts when exactly one end lies left of x, so a vertex shared by two edges is
        // not counted twice and vertical edges drop out. An edge from 2 to 5 counts for x = 3, 4
        // and 5.
        if ((a.X < x) == (b.X < x)) continue;
        if (a.X > b.X) std::swap(a, b);
        // With the ends ordered, b.X - a.X is positive, so cross-multiplying keeps the direction
        // of the comparison and avoids a division. The factors are widened before multiplying.
        if ((int64_t{y} - a.Y) * (int64_t{b.X} - a.X) < (int64_t{b.Y} - a.Y) * (int64_t{x} - a.X)) inside = !inside;
    }
    return inside;
}

// The outline is drawn as well because the even-odd test leaves out some pixels on the border.
// With two points only the line appears.
void TQMask::FillPolygon(const TMaskPoint* points, int count, uint16_t value) {
    if (!IsAllocated() || !points || count <= 0) return;
    DrawPolygonOutline(points, count, value);
    boundsValid_ = false;
    int left = points[0].X, right = left, bottom = points[0].Y, top = bottom;
    for (int i = 1; i < count; ++i) {
        left = std::min(left, points[i].X);
        right = std::max(right, points[i].X);
        bottom = std::min(bottom, points[i].Y);
        top = std::max(top, points[i].Y);
    }
    // Cutting the box to the mask lets the loop below write without range checks; a polygon wholly
    // outside leaves an empty loop.
    left = std::max(left, 0);
    bottom = std::max(bottom, 0);
    right = std::min(right, width_ - 1);
    top = std::min(top, height_ - 1);
    for (int y = bottom; y <= top; ++y)
        for (int x = left; x <= right; ++x)
            if (PointInPolygon(x, y, points, count)) values_[int64_t{y} * width_ + x] = value;
}

// Replaces the connected area of equal values around the start, joined through sides and not
// corners. It works run by run: a popped pixel is widened to its whole horizontal run, which then
// queues the runs touching it in the rows on both sides.
void TQMask::FloodFill(int x, int y, uint16_t value) {
    if (!IsAllocated() || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const uint16_t c = GetClamped(x, y);
    // Filled pixels are recognised by no longer holding c, so filling with the same value would
    // never finish.
    if (c == value) return;
    boundsValid_ = false;
    struct TPending {
        int x, y;
    };
    std::vector<TPending> stack;
    stack.reserve(MaskFloodStackSize);
    const auto push = [&](int px, int py) {
        if (stack.size() < MaskFloodStackSize) stack.push_back({px, py});
    };
    const auto at = [&](int px, int py) -> uint16_t& { return values_[int64_t{py} * width_ + px]; };
    push(x, y);
    while (!stack.empty()) {
        // The pixel may have been filled since it was pushed; its whole run is then filled too,
        // and the loop below ends at once.
        int px = stack.back().x;
        const int py = stack.back().y;
        stack.pop_back();
        while (px > 0 && at(px - 1, py) == c) --px;
        // These flags queue one pixel per neighbouring run instead of one per pixel: neighbours c,
        // c, other, c cause two pushes, at the first and the fourth.
        bool inRunBelow = false, inRunAbove = false;
        for (; px < width_ && at(px, py) == c; ++px) {
            at(px, py) = value;
            if (py > 0) {
                const bool hit = at(px, py - 1) == c;
                if (hit && !inRunBelow) push(px, py - 1);
                inRunBelow = hit;
            }
            if (py + 1 < height_) {
                const bool hit = at(px, py + 1) == c;
                if (hit && !inRunAbove) push(px, py + 1);
                inRunAbove = hit;
            }
        }
    }
}

// Adds to the selection: pixels without the mark keep their value. Rows and columns are paired one
// to one, hence the demand for equal sizes.
void TQMask::SetFromMarks(const TBitmap& bitmap, uint16_t value) {
    if (!IsAllocated() || bitmap.Format() != TPixelFormat::pf32bit || bitmap.Width() != width_ ||
        bitmap.Height() != height_)
        return;
    boundsValid_ = false;
    for (int y = 0; y < height_; ++y) {
        const uint8_t* pixel = bitmap.Row(y);
        uint16_t* row = values_ + int64_t{y} * width_;
        for (int x = 0; x < width_; ++x)
            if (pixel[4 * x + 3] == 204) row[x] = value;
    }
}

bool TQMask::SameSizeWithData(const TBWImage& plane) const {
    return IsAllocated() && plane.IsAllocated() && plane.Width() == width_ && plane.Height() == height_;
}

// Replaces the whole mask, writing 0 outside the range. Both limits are included: centre 100 with
// tolerance 5 selects 95 to 105. A NaN sample fails the comparison and gets 0.
void TQMask::SelectRange(const TBWImage& plane, uint16_t value, float centre, float tolerance) {
    if (!SameSizeWithData(plane)) return;
    const float* p = plane.Data();
    for (int64_t i = 0; i < count_; ++i) values_[i] = std::fabs(p[i] - centre) <= tolerance ? value : 0;
    boundsValid_ = false;
}

// Each plane is tested on its own, so the accepted colours form a box around the centre, not a
// sphere: differences of 5, 5 and 5 pass at tolerance 5.
void TQMask::SelectRangeRGB(const TBWImage& plane1, const TBWImage& plane2, const TBWImage& plane3, float centre1,
                            float centre2, float centre3, float tolerance, uint16_t value) {
    if (!SameSizeWithData(plane1) || !SameSizeWithData(plane2) || !SameSizeWithData(plane3)) return;
    const float *p1 = plane1.Data(), *p2 = plane2.Data(), *p3 = plane3.Data();
    for (int64_t i = 0; i < count_; ++i) {
        const bool near = std::fabs(p1[i] - centre1) <= tolerance && std::fabs(p2[i] - centre2) <= tolerance &&
                          std::fabs(p3[i] - centre3) <= tolerance;
        values_[i] = near ? value : 0;
    }
    boundsValid_ = false;
}
