#pragma once
// The two-point rectangle record of selections: built from P1 and P2 without ordering, so that a
// line selection keeps its direction; RectExNormalize orders it when a box is wanted.
#include <cstdint>
#include <string>

struct TRectEx {
    int32_t Left = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    int32_t Top = 0;
};

struct TPointI {
    int32_t x = 0;
    int32_t y = 0;
};

// Platform rectangle: (Left, Top) and (Right, Bottom) corners.
struct TRectI {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

TRectEx RectExInit(int32_t left, int32_t right, int32_t bottom, int32_t top);
// Left and Top from p1, Right and Bottom from p2.
TRectEx RectExFromPoints(TPointI p1, TPointI p2);
TRectI RectExToRect(const TRectEx& r);
void RectExGet(const TRectEx& r, int32_t& left, int32_t& right, int32_t& bottom, int32_t& top);
void RectExNormalize(TRectEx& r);
// "[Left,Bottom] [Right,Top]".
std::string RectExToText(const TRectEx& r);
int32_t RectExWidth(const TRectEx& r);
int32_t RectExHeight(const TRectEx& r);
int64_t RectExArea(const TRectEx& r);
double RectExLength(const TRectEx& r);
TRectEx RectExInflate(const TRectEx& r, int32_t dx, int32_t dy);
// Degrees, -90 to 90: the rise over the horizontal extent whichever way the record points.
float RectExAngle(const TRectEx& r);
