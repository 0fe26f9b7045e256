#pragma once
// The rectangle of an annotation in image pixels (row 0 at the bottom). The corners stay in the
// order they were given: for arrows and rulers (X1, Y1) is the start and (X2, Y2) the end.
#include <cstdint>

struct TAnnotRect {
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    bool operator==(const TAnnotRect&) const = default;
};

void AnnotRectOffset(TAnnotRect& r, int dx, int dy);
// Each coordinate scaled and rounded half to even.
void AnnotRectScale(TAnnotRect& r, double sx, double sy);
// The four coordinates differ by less than 5 in all.
bool AnnotRectNearlyEqual(const TAnnotRect& a, const TAnnotRect& b);
int AnnotRectCenterX(const TAnnotRect& r);
int AnnotRectCenterY(const TAnnotRect& r);
int AnnotRectWidth(const TAnnotRect& r);
int AnnotRectHeight(const TAnnotRect& r);
void AnnotRectMoveCenter(TAnnotRect& r, int x, int y);
// Inside the rectangle widened by 4 pixels on every side.
bool AnnotRectContains(const TAnnotRect& r, int x, int y);
// Some part lies inside an image of w x h.
bool AnnotRectTouchesImage(const TAnnotRect& r, int w, int h);
double AnnotRectCenterDistance(const TAnnotRect& r, int x, int y);
// The corner within 8 pixels (larger of |dx| and |dy|) nearer than the centre: 1 (X1, Y1),
// 2 (X2, Y2), 3 (X1, Y2), 4 (X2, Y1); 0 for none.
int AnnotRectNearestCorner(const TAnnotRect& r, int x, int y);
