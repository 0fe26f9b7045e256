#include "views/AnnotationRect.h"

#include "core/LibNumeric.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
int32_t ScaleCoordinate(int32_t v, double s) { return static_cast<int32_t>(SafeRound(v * s)); }
} // namespace

void AnnotRectOffset(TAnnotRect& r, int dx, int dy) {
    r.X1 += dx;
    r.X2 += dx;
    r.Y1 += dy;
    r.Y2 += dy;
}

void AnnotRectScale(TAnnotRect& r, double sx, double sy) {
    r.X1 = ScaleCoordinate(r.X1, sx);
    r.X2 = ScaleCoordinate(r.X2, sx);
    r.Y1 = ScaleCoordinate(r.Y1, sy);
    r.Y2 = ScaleCoordinate(r.Y2, sy);
}

bool AnnotRectNearlyEqual(const TAnnotRect& a, const TAnnotRect& b) {
    const int64_t sum = std::llabs(int64_t{a.X1} - b.X1) + std::llabs(int64_t{a.Y1} - b.Y1) +
                        std::llabs(int64_t{a.X2} - b.X2) + std::llabs(int64_t{a.Y2} - b.Y2);
    return sum < 5;
}

int AnnotRectCenterX(const TAnnotRect& r) { return static_cast<int>((int64_t{r.X1} + r.X2) / 2); }
int AnnotRectCenterY(const TAnnotRect& r) { return static_cast<int>((int64_t{r.Y1} + r.Y2) / 2); }
int AnnotRectWidth(const TAnnotRect& r) { return std::abs(r.X2 - r.X1) + 1; }
int AnnotRectHeight(const TAnnotRect& r) { return std::abs(r.Y2 - r.Y1) + 1; }

void AnnotRectMoveCenter(TAnnotRect& r, int x, int y) {
    AnnotRectOffset(r, x - AnnotRectCenterX(r), y - AnnotRectCenterY(r));
}

bool AnnotRectContains(const TAnnotRect& r, int x, int y) {
    return std::min(r.X1, r.X2) - 4 <= x && x <= std::max(r.X1, r.X2) + 4 && std::min(r.Y1, r.Y2) - 4 <= y &&
           y <= std::max(r.Y1, r.Y2) + 4;
}

bool AnnotRectTouchesImage(const TAnnotRect& r, int w, int h) {
    return std::max(r.X1, r.X2) > 0 && std::min(r.X1, r.X2) < w - 1 && std::max(r.Y1, r.Y2) > 0 &&
           std::min(r.Y1, r.Y2) < h - 1;
}

double AnnotRectCenterDistance(const TAnnotRect& r, int x, int y) {
    return std::hypot(double(x) - AnnotRectCenterX(r), double(y) - AnnotRectCenterY(r));
}

int AnnotRectNearestCorner(const TAnnotRect& r, int x, int y) {
    auto chebyshev = [x, y](int cx, int cy) { return std::max(std::fabs(double(x) - cx), std::fabs(double(y) - cy)); };
    const double distances[5] = {AnnotRectCenterDistance(r, x, y), chebyshev(r.X1, r.Y1), chebyshev(r.X2, r.Y2),
                                 chebyshev(r.X1, r.Y2), chebyshev(r.X2, r.Y1)};
    int best = 0;
    for (int i = 1; i < 5; ++i)
        if (distances[i] < distances[best]) best = i;
    return best > 0 && distances[best] <= 8 ? best : 0;
}
