#pragma once
// The plane loops of the cosmetic routines.
#include "core/ImaColor.h"
#include "engine/IPRepairFrame.h"

// op(target plane, source plane) on plane 1 and, when both images are colour, on red and blue;
// pairs whose sizes differ or that hold no data are skipped.
template <class Op> void ForPlanePairs(TQImage& target, const TQImage& source, const Op& op) {
    if (PlanesFit(target.Plane1(), source.Plane1())) op(target.Plane1(), source.Plane1());
    if (!target.IsColor() || !source.IsColor()) return;
    if (PlanesFit(target.RedPlane(), source.RedPlane())) op(target.RedPlane(), source.RedPlane());
    if (PlanesFit(target.BluePlane(), source.BluePlane())) op(target.BluePlane(), source.BluePlane());
}

// op(plane) on every plane of the image.
template <class Op> void ForEveryPlane(TQImage& image, const Op& op) {
    for (int i = 1; i <= image.PlaneCount(); ++i) op(*image.Plane(i));
}
