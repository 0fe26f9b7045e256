#include "engine/StarNearPoint.h"

#include "core/ImaColor.h"
#include "engine/StarShape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace {
// Gaussian widths (sigma, pixels) tried: stars of FWHM about 2.4, 5, 8 and 13 pixels.
constexpr std::array<double, 4> kNearPointWidths = {1.0, 2.0, 3.5, 5.5};
// The highest summits of a smoothed square judged against the sky about them.
constexpr std::size_t kSummitsJudged = 12;
// A pixel this many sigmas above the median of its 3 x 3 block is a hot pixel or a cosmic-ray hit.
constexpr double kSpikeSigmas = 6;

// The pixels of a square about the point, wide enough for the smoothing and the window.
class TPatch {
public:
    TPatch(const TQImage& image, int left, int bottom, int side) : left_(left), bottom_(bottom), side_(side) {
        values_.resize(static_cast<std::size_t>(side) * side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) At(x, y) = image.GetLuminanceMirrored(left + x, bottom + y);
    }
    float& At(int x, int y) { return values_[static_cast<std::size_t>(y) * side_ + x]; }
    float At(int x, int y) const { return values_[static_cast<std::size_t>(y) * side_ + x]; }
    int Side() const { return side_; }
    int Left() const { return left_; }
    int Bottom() const { return bottom_; }
    std::vector<float>& Values() { return values_; }
    const std::vector<float>& Values() const { return values_; }

private:
    int left_, bottom_, side_;
    std::vector<float> values_;
};

float Median(std::vector<float> v) {
    if (v.empty()) return 0;
    auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), middle, v.end());
    return *middle;
}

// The pixel noise from neighbours' differences, which a star's smooth light or a gradient hardly moves.
double PixelNoise(const TPatch& patch) {
    std::vector<float> differences;
    for (int y = 0; y < patch.Side(); y += 2)
        for (int x = 0; x + 1 < patch.Side(); x += 2) differences.push_back(std::fabs(patch.At(x + 1, y) - patch.At(x, y)));
    return Median(std::move(differences)) / (0.67449 * std::sqrt(2.0));
}

// Hot pixels and cosmic-ray hits take the median of their 3 x 3 block.
void RemoveSpikes(TPatch& patch, double noise) {
    const TPatch original = patch;
    std::array<float, 9> block{};
    for (int y = 1; y + 1 < patch.Side(); ++y)
        for (int x = 1; x + 1 < patch.Side(); ++x) {
            int k = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) block[static_cast<std::size_t>(k++)] = original.At(x + dx, y + dy);
            std::nth_element(block.begin(), block.begin() + 4, block.end());
            if (original.At(x, y) - block[4] > kSpikeSigmas * noise) patch.At(x, y) = block[4];
        }
}

// The patch smoothed by a Gaussian (separable, cut at 3 sigma); the factor by which it divides
// the noise of independent pixels comes back in noiseShare.
std::vector<float> Smoothed(const TPatch& patch, double sigma, double& noiseShare) {
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> taps(static_cast<std::size_t>(2 * reach + 1));
    double sum = 0, squares = 0;
    for (int k = -reach; k <= reach; ++k) sum += taps[static_cast<std::size_t>(k + reach)] = std::exp(-0.5 * k * k / (sigma * sigma));
    for (double& t : taps) {
        t /= sum;
        squares += t * t;
    }
    noiseShare = squares; // per axis; both axes together give its square
    const int side = patch.Side();
    std::vector<float> across(patch.Values().size(), 0), out(patch.Values().size(), 0);
    for (int y = 0; y < side; ++y)
        for (int x = reach; x < side - reach; ++x) {
            double v = 0;
            for (int k = -reach; k <= reach; ++k) v += taps[static_cast<std::size_t>(k + reach)] * patch.At(x + k, y);
            across[static_cast<std::size_t>(y) * side + x] = static_cast<float>(v);
        }
    for (int y = reach; y < side - reach; ++y)
        for (int x = reach; x < side - reach; ++x) {
            double v = 0;
            for (int k = -reach; k <= reach; ++k)
                v += taps[static_cast<std::size_t>(k + reach)] * across[static_cast<std::size_t>(y + k) * side + x];
            out[static_cast<std::size_t>(y) * side + x] = static_cast<float>(v);
        }
    return out;
}

// The full width at half height above base of the smoothed profile through (x, y) along (sx, sy).
double HalfWidth(const std::vector<float>& smooth, int side, int x, int y, int sx, int sy, double base) {
    const double top = smooth[static_cast<std::size_t>(y) * side + x] - base;
    if (!(top > 0)) return 0;
    double width = 0;
    for (const int direction : {-1, 1}) {
        double inside = top;
        for (int k = 1;; ++k) {
            const int px = x + direction * k * sx, py = y + direction * k * sy;
            if (px < 0 || py < 0 || px >= side || py >= side) {
                width += k - 1;
                break;
            }
            const double v = smooth[static_cast<std::size_t>(py) * side + px] - base;
            if (v < top / 2) {
                width += k - 1 + (inside - top / 2) / (inside - v);
                break;
            }
            inside = v;
        }
    }
    return width;
}
} // namespace

bool LocateStarNear(const TQImage& image, int x0, int y0, int r, TStarFix& fix) {
    fix = {};
    const int w = image.GetWidth(), h = image.GetHeight();
    if (w < 1 || h < 1 || r < 0) return false;
    // The square cut to the image; around it room for the widest smoothing and window.
    const int left = std::max(0, x0 - r), right = std::min(w - 1, x0 + r);
    const int bottom = std::max(0, y0 - r), top = std::min(h - 1, y0 + r);
    if (left > right || bottom > top) return false;
    // Room beyond the square for the smoothing, the window and the sky ring of a star on its border.
    const int margin = static_cast<int>(std::ceil(3 * kNearPointWidths.back())) + 32;
    const int side = std::max(right - left, top - bottom) + 1 + 2 * margin;
    TPatch patch(image, left - margin, bottom - margin, side);
    const double noise = PixelNoise(patch);
    if (noise > 0) RemoveSpikes(patch, noise);

    // The width at which the best peak stands highest above its smoothed noise.
    int bestX = -1, bestY = -1;
    double bestSigma = 0, smoothBase = 0;
    std::vector<float> bestSmooth;
    for (const double sigma : kNearPointWidths) {
        double share = 0;
        std::vector<float> smooth = Smoothed(patch, sigma, share);
        // The summits in the square (a square's border that only climbs toward a star outside it
        // is no star of the square), the highest first.
        const auto at = [&](int x, int y) { return smooth[static_cast<std::size_t>(y) * side + x]; };
        std::vector<std::pair<float, int>> summits;
        for (int y = bottom - patch.Bottom(); y <= top - patch.Bottom(); ++y)
            for (int x = left - patch.Left(); x <= right - patch.Left(); ++x) {
                const float v = at(x, y);
                if (v < at(x - 1, y) || v < at(x + 1, y) || v < at(x, y - 1) || v < at(x, y + 1) || v < at(x - 1, y - 1) ||
                    v < at(x + 1, y + 1) || v < at(x - 1, y + 1) || v < at(x + 1, y - 1))
                    continue;
                summits.push_back({v, y * side + x});
            }
        const std::size_t ranked = std::min<std::size_t>(summits.size(), kSummitsJudged);
        std::partial_sort(summits.begin(), summits.begin() + static_cast<std::ptrdiff_t>(ranked), summits.end(),
                          std::greater<>());
        // Each judged against the smoothed sky of a ring about it, beyond a matched star's wings, so
        // that a gradient of the sky raises no summit.
        const double ringIn = 4 * std::sqrt(2.0) * sigma + 2, ringOut = ringIn + 2 * sigma + 4;
        const double smoothNoise = noise * share;
        for (std::size_t k = 0; k < ranked; ++k) {
            const int px = summits[k].second % side, py = summits[k].second / side;
            std::vector<float> ring;
            const auto reach = static_cast<int>(std::ceil(ringOut));
            for (int y = std::max(0, py - reach); y <= std::min(side - 1, py + reach); ++y)
                for (int x = std::max(0, px - reach); x <= std::min(side - 1, px + reach); ++x) {
                    const double d = std::hypot(x - px, y - py);
                    if (d >= ringIn && d <= ringOut) ring.push_back(at(x, y));
                }
            const double base = Median(std::move(ring));
            const double peak = summits[k].first;
            const double significance = smoothNoise > 0 ? (peak - base) / smoothNoise : (peak > base ? 1e30 : 0);
            if (significance > fix.Significance) {
                fix.Significance = significance;
                bestX = px;
                bestY = py;
                bestSigma = sigma;
                bestSmooth = smooth;
                smoothBase = base;
            }
        }
    }
    if (bestX < 0 || !(fix.Significance >= kStarNearPointSignificance)) return false;
    const double kernel = bestSigma / kSigmaPerFwhm;
    const double smoothFwhm = 0.5 * (HalfWidth(bestSmooth, side, bestX, bestY, 1, 0, smoothBase) +
                                     HalfWidth(bestSmooth, side, bestX, bestY, 0, 1, smoothBase));
    fix.Fwhm = std::sqrt(std::max(smoothFwhm * smoothFwhm - kernel * kernel, kernel * kernel / 9));

    // The sky of a ring beyond the star's wings.
    // The window is the star's own width, but no narrower than a pixel and a half: over fewer
    // pixels the windowed centre is drawn toward the middle of its pixel.
    const double starSigma = std::clamp(fix.Fwhm * kSigmaPerFwhm, 0.3, 20.0);
    const double window = std::max(starSigma, 1.5);
    // For a Gaussian star the moment in the window is the offset times this share of it.
    const double gain = 1 + starSigma * starSigma / (window * window);
    const double ringIn = std::min(2 * fix.Fwhm + 2, side / 2.0 - 2), ringOut = ringIn + fix.Fwhm + 4;
    std::vector<float> ring;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double d = std::hypot(x - bestX, y - bestY);
            if (d >= ringIn && d <= ringOut) ring.push_back(patch.At(x, y));
        }
    const double sky = ring.size() >= 8 ? Median(std::move(ring)) : smoothBase;

    // The centroid windowed by a Gaussian, moved until it stays.
    double cx = bestX, cy = bestY, weightSum = 0, squaresX = 0, squaresY = 0;
    const int reach = static_cast<int>(std::ceil(4 * window));
    for (int pass = 0; pass < 20; ++pass) {
        double sx = 0, sy = 0, s = 0, qx = 0, qy = 0;
        const int ix = static_cast<int>(std::lround(cx)), iy = static_cast<int>(std::lround(cy));
        for (int y = std::max(0, iy - reach); y <= std::min(side - 1, iy + reach); ++y)
            for (int x = std::max(0, ix - reach); x <= std::min(side - 1, ix + reach); ++x) {
                const double dx = x - cx, dy = y - cy;
                const double weight = std::exp(-0.5 * (dx * dx + dy * dy) / (window * window));
                const double v = (patch.At(x, y) - sky) * weight;
                s += v;
                sx += v * dx;
                sy += v * dy;
                qx += weight * weight * dx * dx;
                qy += weight * weight * dy * dy;
            }
        if (!(s > 0)) return false;
        const double mx = std::clamp(gain * sx / s, -window, window), my = std::clamp(gain * sy / s, -window, window);
        cx += mx;
        cy += my;
        weightSum = s;
        squaresX = qx;
        squaresY = qy;
        if (std::hypot(mx, my) < 1e-3) break;
    }
    fix.X = cx + patch.Left();
    fix.Y = cy + patch.Bottom();
    fix.ErrorX = gain * noise * std::sqrt(squaresX) / weightSum;
    fix.ErrorY = gain * noise * std::sqrt(squaresY) / weightSum;
    return true;
}
