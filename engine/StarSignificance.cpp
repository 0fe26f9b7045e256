#include "engine/StarSignificance.h"

#include "core/ImaColor.h"
#include "engine/StarBoxReads.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
// Ring samples wanted; about 60 give the noise to some 12 %, enough to judge a peak by.
constexpr double kRingSamples = 60;
constexpr std::size_t kMaxSamples = 256;

struct TSamples {
    std::array<float, kMaxSamples> Values;
    std::size_t Count = 0;
    void Add(float v) {
        if (Count < kMaxSamples) Values[Count++] = v;
    }
    // The middle value; the values are reordered.
    float Middle() {
        float* middle = Values.data() + Count / 2;
        std::nth_element(Values.data(), middle, Values.data() + Count);
        return *middle;
    }
    // The robust standard deviation about the median.
    double Spread() {
        const float median = Middle();
        for (std::size_t i = 0; i < Count; ++i) Values[i] = std::fabs(Values[i] - median);
        return 1.4826 * Middle();
    }
};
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
    const int stride = std::max(1, static_cast<int>(std::ceil(std::sqrt(ringArea / kRingSamples))));
    const double core2 = core * core, inner2 = inner * inner, outer2 = outer * outer;
    TSamples ring, blocks;
    double flux = 0;
    int corePixels = 0;
    auto outside = [&image](int px, int py) { return image.GetLuminance(px, py); };
    WithStarBoxReads(image, left, bottom, right, top, outside, [&](const auto& read) {
        const auto coreReach = static_cast<int>(core);
        for (int row = std::max(bottom, y - coreReach); row <= std::min(top, y + coreReach); ++row)
            for (int col = std::max(left, x - coreReach); col <= std::min(right, x + coreReach); ++col)
                if (double(col - x) * (col - x) + double(row - y) * (row - y) <= core2) {
                    flux += read(col, row);
                    ++corePixels;
                }
        // The ring on a grid about the star; each sample also gives the mean of its 2 x 2 block.
        const int first = -(reach / stride) * stride;
        for (int dy = first; dy <= reach; dy += stride) {
            const int row = y + dy;
            if (row < bottom || row > top) continue;
            for (int dx = first; dx <= reach; dx += stride) {
                const int col = x + dx;
                const double d2 = double(dx) * dx + double(dy) * dy;
                if (col < left || col > right || d2 < inner2 || d2 > outer2) continue;
                const float v = read(col, row);
                ring.Add(v);
                if (col < right && row < top)
                    blocks.Add(0.25f * (v + read(col + 1, row) + read(col, row + 1) + read(col + 1, row + 1)));
            }
        }
    });
    if (ring.Count < 8 || corePixels == 0) return s;
    s.Background = ring.Middle();
    s.Flux = flux - corePixels * s.Background;
    s.Noise = ring.Spread();
    // Noise shared by neighbouring pixels (plate grain, a resampled mosaic, a demosaiced frame)
    // adds up over the core faster than independent noise: the spread of 2 x 2 means tells by how
    // much. Twice it is the pixel noise that independent pixels would need to give it.
    if (blocks.Count >= 8) s.Noise = std::max(s.Noise, 2 * blocks.Spread());
    // A sky without noise (a made frame) leaves any flux above it significant.
    if (s.Noise > 0) s.SN = s.Flux / (s.Noise * std::sqrt(static_cast<double>(corePixels)));
    else if (s.Flux > 0) s.SN = 1e30;
    return s;
}
