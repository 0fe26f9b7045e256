#include "core/uRectEx.h"

#include "core/LibNumeric.h"

#include <cmath>
#include <cstdlib>
#include <utility>

TRectEx RectExInit(int32_t left, int32_t right, int32_t bottom, int32_t top) { return {left, right, bottom, top}; }

TRectEx RectExFromPoints(TPointI p1, TPointI p2) { return {p1.x, p2.x, p2.y, p1.y}; }

TRectI RectExToRect(const TRectEx& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }

void RectExGet(const TRectEx& r, int32_t& left, int32_t& right, int32_t& bottom, int32_t& top) {
    left = r.Left;
    right = r.Right;
    bottom = r.Bottom;
    top = r.Top;
}

void RectExNormalize(TRectEx& r) {
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    if (r.Bottom > r.Top) std::swap(r.Bottom, r.Top);
}

std::string RectExToText(const TRectEx& r) {
    return "[" + std::to_string(r.Left) + "," + std::to_string(r.Bottom) + "] [" + std::to_string(r.Right) + "," +
           std::to_string(r.Top) + "]";
}

int32_t RectExWidth(const TRectEx& r) { return std::abs(r.Right - r.Left) + 1; }
int32_t RectExHeight(const TRectEx& r) { return std::abs(r.Top - r.Bottom) + 1; }
int64_t RectExArea(const TRectEx& r) { return int64_t{RectExWidth(r)} * RectExHeight(r); }

double RectExLength(const TRectEx& r) {
    return std::hypot(static_cast<double>(r.Right) - r.Left, static_cast<double>(r.Top) - r.Bottom);
}

TRectEx RectExInflate(const TRectEx& r, int32_t dx, int32_t dy) {
    return {r.Left - dx, r.Right + dx, r.Bottom - dy, r.Top + dy};
}

float RectExAngle(const TRectEx& r) {
    const float rise = static_cast<float>(r.Top - r.Bottom);
    const float run = static_cast<float>(std::abs(r.Right - r.Left));
    return std::atan2(rise, run) * static_cast<float>(1 / kDegree);
}
