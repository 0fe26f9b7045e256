#include "core/LibBitmapDraw.h"

#include "core/LibBitmap.h"

#include <algorithm>
#include <cstring>

void DrawBitmap(TBitmap& target, int x, int y, const TBitmap& source) {
    const int left = std::max(0, -x);
    const int top = std::max(0, -y);
    const int right = std::min(source.Width(), target.Width() - x);
    const int bottom = std::min(source.Height(), target.Height() - y);
    if (left >= right || top >= bottom) return;
    const bool sameFormat = source.Format() == target.Format();
    const int bytes = source.BytesPerPixel();
    for (int r = top; r < bottom; ++r) {
        const int targetRow = target.Height() - 1 - (r + y);
        const int sourceRow = source.Height() - 1 - r;
        if (sameFormat) {
            std::memcpy(target.Row(targetRow) + static_cast<size_t>(left + x) * bytes,
                        source.Row(sourceRow) + static_cast<size_t>(left) * bytes,
                        static_cast<size_t>(right - left) * bytes);
            continue;
        }
        for (int c = left; c < right; ++c) target.SetPixel(c + x, targetRow, source.GetPixel(c, sourceRow));
    }
}
