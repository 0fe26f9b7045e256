// Colour-fringe reducers: order-statistic filters run on the colour differences red - green and
// blue - green, green added back afterwards.
#include "engine/IPRepair.h"

#include "core/ImaColor.h"
#include "core/LibThreads.h"
#include "core/LibUiHooks.h"

#include <algorithm>

namespace {

// difference := plane - green, pixel by pixel.
void SetDifference(TBWImage& difference, const TBWImage& plane, const TBWImage& green) {
    const float* a = plane.Data();
    const float* g = green.Data();
    float* d = difference.Data();
    for (int64_t i = 0, n = difference.Count(); i < n; ++i)
        d[i] = a[i] - g[i];
}

// red += green and blue += green, negative sums set to 0.
void AddGreenBack(TQImage& image) {
    const float* g = image.Plane1().Data();
    for (TBWImage* plane : {&image.RedPlane(), &image.BluePlane()}) {
        float* p = plane->Data();
        for (int64_t i = 0, n = plane->Count(); i < n; ++i) {
            const float sum = p[i] + g[i];
            p[i] = sum < 0 ? 0 : sum;
        }
    }
}

} // namespace

bool ColorDifferenceMedian(TQImage& target, const TQImage& source, int size) {
    if (!target.IsColor() || !source.IsColor() || !target.SameSizeAs(source, true)) return false;
    TBWImage scratch;
    scratch.SetSize(target.GetWidth(), target.GetHeight());
    if (!scratch.IsAllocated()) return false;
    SetDifference(scratch, source.RedPlane(), source.Plane1());
    bool ok = MedianFilterBW(target.RedPlane(), scratch, size, true, true);
    const bool bothRan = ok;
    if (bothRan) {
        SetDifference(scratch, source.BluePlane(), source.Plane1());
        ok = MedianFilterBW(target.BluePlane(), scratch, size, true, true);
    }
    scratch.FreeData();
    UpdateProgress(1, 1);
    if (bothRan) {
        if (&target != &source) source.Plane1().CopyDataTo(target.Plane1());
        AddGreenBack(target);
    }
    return ok;
}

void ReduceColorFringes(TQImage& image, TBWImage* scratch) {
    if (!image.IsColor()) return;
    TBWImage own;
    if (scratch == nullptr) {
        own.SetSize(image.GetWidth(), image.GetHeight());
        if (!own.IsAllocated()) return;
        scratch = &own;
    }
    if (!scratch->IsAllocated() || !scratch->SameSize(image.Plane1())) return;
    for (TBWImage* plane : {&image.RedPlane(), &image.BluePlane()}) {
        SetDifference(*scratch, *plane, image.Plane1());
        MedianAdaptiveFilterBW(*plane, *scratch, UseSSE(), 100);
    }
    AddGreenBack(image);
}
