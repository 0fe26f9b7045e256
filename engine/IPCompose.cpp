#include "engine/IPCompose.h"

#include "core/ImaBW.h"
#include "core/ImaColor.h"
#include "core/ImaMask.h"

#include <algorithm>

void PasteImageBW(TBWImage& target, const TBWImage& backup, const TBWImage& source, int dx, int dy, int left,
                  int bottom, int right, int top) {
    if (!target.IsAllocated() || !source.IsAllocated()) return;
    // The rectangle never reaches past the target's edges.
    left = std::max(left, 0);
    bottom = std::max(bottom, 0);
    right = std::min(right, target.Width() - 1);
    top = std::min(top, target.Height() - 1);
    const TQMask* mask = source.GetActiveMask();
    const int firstColumn = std::max(0, left - dx);
    const int lastColumn = std::min(source.Width() - 1, right - dx);
    for (int j = std::max(0, bottom - dy), lastRow = std::min(source.Height() - 1, top - dy); j <= lastRow;
         ++j) {
        const float* from = source.PixelAddr(0, j);
        float* to = target.PixelAddr(0, dy + j);
        for (int i = firstColumn; i <= lastColumn; ++i) {
            float& pixel = to[dx + i];
            if (mask == nullptr) {
                pixel = from[i];
                continue;
            }
            const float m = mask->GetValue(i, j) / 65535.0f;
            pixel = m * from[i] + (1 - m) * pixel;
        }
    }
    target.MaskBlend(backup);
}

void PasteImage(TQImage& target, const TQImage& backup, const TQImage& source, int dx, int dy, int left,
                int bottom, int right, int top) {
    PasteImageBW(target.Plane1(), backup.Plane1(), source.Plane1(), dx, dy, left, bottom, right, top);
    if (!target.IsColor()) return;
    PasteImageBW(target.RedPlane(), backup.RedPlane(), source.RedPlane(), dx, dy, left, bottom, right, top);
    PasteImageBW(target.BluePlane(), backup.BluePlane(), source.BluePlane(), dx, dy, left, bottom, right,
                 top);
}
