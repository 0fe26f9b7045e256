#include "plugin/picamdesk/image/uBmp32.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

uint32_t Blend(uint32_t a, uint32_t b, int f) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        // Weights that sum to 256, so a pixel sampled on its own position comes back unchanged.
        out |= ((ca * static_cast<uint32_t>(256 - f) + cb * static_cast<uint32_t>(f) + 128) / 256) << shift;
    }
    return out;
}

int Position(double value, int largest) {
    const double scaled = std::nearbyint(value * 256);
    return static_cast<int>(std::clamp(std::isfinite(scaled) ? scaled : 0.0, 0.0, static_cast<double>(largest)));
}

} // namespace

void TBmp32::Attach(const TBitmap& bitmap) {
    if (bitmap.Format() != TPixelFormat::pf32bit) throw std::runtime_error("BMP not 32 bit");
    bitmap_ = &bitmap;
    maxX_ = std::max(bitmap.Width() * 256 - 257, 0);
    maxY_ = std::max(bitmap.Height() * 256 - 257, 0);
}

uint32_t TBmp32::Sample(double x, double y) const {
    if (bitmap_ == nullptr || bitmap_->Empty()) return 0;
    const int px = Position(x, maxX_), py = Position(y, maxY_);
    const int x0 = px >> 8, y0 = py >> 8;
    const int x1 = std::min(x0 + 1, bitmap_->Width() - 1), y1 = std::min(y0 + 1, bitmap_->Height() - 1);
    const int fx = px & 255, fy = py & 255;
    const uint32_t bottom = Blend(bitmap_->GetPixel(x0, y0), bitmap_->GetPixel(x1, y0), fx);
    const uint32_t top = Blend(bitmap_->GetPixel(x0, y1), bitmap_->GetPixel(x1, y1), fx);
    return Blend(bottom, top, fy);
}

void RotateBitmap32(TBitmap& destination, const TBitmap& source, double angle, double scale) {
    if (destination.Format() != TPixelFormat::pf32bit || source.Format() != TPixelFormat::pf32bit) return;
    TBmp32 sampler;
    sampler.Attach(source);
    const double c = std::cos(angle), s = std::sin(angle);
    for (int r = 0; r < destination.Height(); ++r)
        for (int col = 0; col < destination.Width(); ++col) {
            const double u = scale * (col - destination.Width() / 2), v = scale * (r - destination.Height() / 2);
            destination.SetPixel(col, r, sampler.Sample(c * u + s * v + source.Width() / 2, -s * u + c * v + source.Height() / 2));
        }
    // The view's corner marker row.
    if (destination.Width() > 0 && destination.Height() > 3) destination.SetPixel(0, 2, destination.GetPixel(0, 3));
}
