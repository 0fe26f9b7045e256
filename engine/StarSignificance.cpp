#include "engine/StarSignificance.h"

#include "core/ImaColor.h"
#include "engine/StarBoxReads.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// The middle value; the values are reordered.
float MiddleOf(std::vector<float>& values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}
} // namespace

TStarSignificance StarSignificance(const TQImage& image, int x, int y, double fwhm) {
    TStarSignificance s;
    const double width = std::clamp(std::isfinite(fwhm) ? fwhm : 1.0, 1.0, 60.0);
    const double core = std::max(1.5, 0.7 * width);
    const double inner = 2 * width + 2, outer = 3 * width + 6;
    const int w = image.GetWidth(), h = image.GetHeight();
    const auto reach = static_cast<int>(std::ceil(outer));
    const int left = std::max(0, x - reach), right = std::min(w - 1, x + reach);
    const int bottom = std::max(0, y - reach), top = std::min(h - 1, y + reach);
    if (left > right || bottom > top) return s;
    const double ringArea = 3.14159 * (outer * outer - inner * inner);
    const int stride = std::max(1, static_cast<int>(std::lround(std::sqrt(ringArea / 400))));
    std::vector<float> ring, blocks;
    ring.reserve(static_cast<std::size_t>(ringArea / (stride * stride)) + 64);
    blocks.reserve(ring.capacity());
    std::vector<float> coreValues;
    const double core2 = core * core, inner2 = inner * inner, outer2 = outer * outer;
    auto outside = [&image](int px, int py) { return image.GetLuminance(px, py); };
    WithStarBoxReads(image, left, bottom, right, top, outside, [&](const auto& read) {
        for (int row = bottom; row <= top; ++row) {
            const double dy2 = double(row - y) * (row - y);
            for (int col = left; col <= right; ++col) {
                const double d2 = double(col - x) * (col - x) + dy2;
                if (d2 <= core2) coreValues.push_back(read(col, row));
                else if (d2 >= inner2 && d2 <= outer2 && (row - y) % stride == 0 && (col - x) % stride == 0) {
                    ring.push_back(read(col, row));
                    if (col < right && row < top)
                        blocks.push_back(0.25f * (read(col, row) + read(col + 1, row) + read(col, row + 1) +
                                                  read(col + 1, row + 1)));
                }
            }
        }
    });
    if (ring.size() < 8 || coreValues.empty()) return s;
    s.Background = MiddleOf(ring);
    for (float& v : ring) v = std::fabs(v - static_cast<float>(s.Background));
    s.Noise = 1.4826 * MiddleOf(ring);
    // Noise shared by neighbouring pixels (plate grain, a resampled mosaic, a demosaiced frame)
    // adds up over the core faster than independent noise: the spread of 2 x 2 means tells by how
    // much. Twice it is the pixel noise that independent pixels would need to give it.
    if (blocks.size() >= 8) {
        const float blockBackground = MiddleOf(blocks);
        for (float& v : blocks) v = std::fabs(v - blockBackground);
        s.Noise = std::max(s.Noise, 2 * 1.4826 * MiddleOf(blocks));
    }
    for (const float v : coreValues) s.Flux += v - s.Background;
    // A sky without noise (a made frame) leaves any flux above it significant.
    if (s.Noise > 0) s.SN = s.Flux / (s.Noise * std::sqrt(static_cast<double>(coreValues.size())));
    else if (s.Flux > 0) s.SN = 1e30;
    return s;
}
