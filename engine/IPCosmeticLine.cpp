// Trails of satellites and aircraft: the line through two points and the parallel lines beside it
// are lowered by the trail's measured excess over its sides, never below the sky plus noise.
#include "engine/IPCosmetic.h"

#include "core/ImaBW.h"
#include "core/LibFloatArrays.h"
#include "core/LibNumeric.h"
#include "core/LibRandom.h"
#include "engine/IPCompose.h"
#include "engine/IPCosmeticPlanes.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kMaxSamples = 8000;

// The samples of the segment: one pixel along the longer axis per step, from one step before the
// first point; shifted sideways for the parallel passes.
class TTrail {
public:
    TTrail(const TBWImage& plane, int x1, int y1, int x2, int y2) : x1_(x1), y1_(y1) {
        const double dx = x2 - x1, dy = y2 - y1;
        horizontal_ = std::fabs(dx) >= std::fabs(dy);
        const double longer = horizontal_ ? std::fabs(dx) : std::fabs(dy);
        stepX_ = dx / longer;
        stepY_ = dy / longer;
        count_ = std::min(kMaxSamples, static_cast<int>(RoundHalfEven(longer)) + 2);
        const double side = plane.Width() / 1000.0 + 5;
        sideX_ = -stepY_ * side;
        sideY_ = stepX_ * side;
    }
    int Count() const { return count_; }
    // Mostly horizontal trails shift along y, the others along x.
    bool Horizontal() const { return horizontal_; }
    void Sample(int k, int shift, int& x, int& y) const { Point(k, shift, 0, x, y); }
    void Side(int k, int shift, int sign, int& x, int& y) const { Point(k, shift, sign, x, y); }

private:
    // The shift is added after rounding, so that neighbouring passes never meet on one pixel.
    void Point(int k, int shift, int sign, int& x, int& y) const {
        x = static_cast<int>(RoundHalfEven(x1_ + (k - 1) * stepX_ + sign * sideX_)) + (horizontal_ ? 0 : shift);
        y = static_cast<int>(RoundHalfEven(y1_ + (k - 1) * stepY_ + sign * sideY_)) + (horizontal_ ? shift : 0);
    }

    int x1_, y1_;
    bool horizontal_;
    double stepX_, stepY_, sideX_, sideY_;
    int count_;
};

// One pass along the trail shifted by shift: the level is 1.4 times the median excess over the
// sides when most samples stand out (the level reported), else the level handed in (0 reported).
float TrailPass(TBWImage& plane, const TTrail& trail, int shift, float levelIn, TRandomStream& random) {
    std::vector<float> excess;
    excess.reserve(trail.Count());
    for (int k = 0; k < trail.Count(); ++k) {
        int x, y, fx, fy, dx, dy;
        trail.Sample(k, shift, x, y);
        trail.Side(k, shift, 1, fx, fy);
        trail.Side(k, shift, -1, dx, dy);
        const float e = plane.GetPixelMirrored(x, y), f = plane.GetPixelMirrored(fx, fy);
        const float d = plane.GetPixelMirrored(dx, dy);
        if (e > f && e > d) excess.push_back(e - (f + d) / 2);
    }
    const bool found = static_cast<int>(excess.size()) > RoundHalfEven(0.6 * trail.Count());
    const float level = found ? 1.4f * QuickSelectMedian(excess, static_cast<int>(excess.size())) : levelIn;
    const int ring = plane.Width() / 500 + 10;
    for (int k = 0; k < trail.Count(); ++k) {
        int x, y;
        trail.Sample(k, shift, x, y);
        if (x < 0 || y < 0 || x >= plane.Width() || y >= plane.Height()) continue;
        const float noise = NoiseFromPixelPairs(plane, x, y, ring, 4);
        const float background = RingBackground(plane, x, y, 2 * ring, 8);
        float& pixel = *plane.PixelAddr(x, y);
        pixel = SingleMax(pixel - level - 2 * noise, background + random.Normal(0.9f * noise));
    }
    return found ? level : 0;
}

void RemoveLineBW(TBWImage& plane, int x1, int y1, int x2, int y2) {
    const TTrail trail(plane, x1, y1, x2, y2);
    TRandomStream random(StreamSeed());
    const float level = TrailPass(plane, trail, 0, 0, random);
    // A pass lowers what it measured, so the shifts end; the plane's size bounds them anyway.
    const int maxShift = trail.Horizontal() ? plane.Height() : plane.Width();
    for (int sign : {1, -1}) {
        float next = level;
        for (int shift = 1; next > 0 && shift <= maxShift; ++shift) next = TrailPass(plane, trail, sign * shift, next, random);
    }
}

} // namespace

void RemoveLine(TQImage& image, int x1, int y1, int x2, int y2) {
    if (DoubleDistance(x1, y1, x2, y2) < 2) return;
    ForEveryPlane(image, [&](TBWImage& plane) {
        if (plane.IsAllocated()) RemoveLineBW(plane, x1, y1, x2, y2);
    });
}
