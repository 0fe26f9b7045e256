#include "dialogs/editmodes/MaskSmoothRules.h"

#include "core/ImaMask.h"
#include "core/LibBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

double SmoothFromPosition(int position) {
    const double u = std::clamp(position, 0, 1000) / 1000.0;
    return std::round(1000 * (u + u * u) / 2) / 10;
}

int SmoothPosition(double value) {
    const double v = std::clamp(value, 0.0, 100.0);
    return static_cast<int>(std::lround(1000 * (std::sqrt(8 * v / 100 + 1) / 2 - 0.5)));
}

double TruncateFromPosition(int position) {
    const double v = std::pow(10.0, std::clamp(position, 0, 5000) / 1000.0 - 5);
    if (v < 0.00005) return 0;
    // The edit's range ends just below 1.
    return std::min(std::round(v * 10000) / 10000, 0.9999);
}

int TruncatePosition(double value) {
    const double v = std::clamp(value, 1e-6, 1.0);
    const double decades = v <= 1e-5 ? -5 : std::log10(v);
    return static_cast<int>(std::lround(1000 * (decades + 5)));
}

void PrepareLuminance(TBitmap& bitmap) {
    if (bitmap.BytesPerPixel() != 4) return;
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint8_t* row = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            uint8_t* p = row + 4 * x;
            const uint32_t luminance = (2u * p[1] + p[2] + p[0]) << 22;
            std::memcpy(p, &luminance, 4);
        }
    }
}

void ComputeSmoothedMask(const TQMask& backup, TQMask& mask, double smooth, double truncate, TBitmap& view) {
    backup.GaussTo(mask, 0.6 * smooth);
    mask.ClearBelow(truncate);
    mask.PaintGrey(view);
}
