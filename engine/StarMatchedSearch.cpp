#include "engine/StarMatchedSearch.h"

#include "core/ImaBW.h"
#include "core/ImaColor.h"
#include "engine/IPGauss.h"
#include "engine/StarShape.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {
// Gaussian widths (sigma, pixels) tried: stars of FWHM about 3.5, 7 and 12 pixels.
constexpr double kWidths[] = {1.5, 3.0, 5.0};
constexpr double kThreshold = 5; // times the smoothed frame's noise
// Share of its height that an object keeps smoothed twice as wide, above which it is extended.
constexpr double kExtendedShare = 0.7;
// The width is judged by the summed significance of this many of its highest peaks.
constexpr std::size_t kRankedPeaks = 10;

struct TMatchedPeak {
    int X, Y;
    float Height; // smoothed, above the sky
    // Where the smoothed frame is highest, from the parabola through the peak and its neighbours: on
    // a frame smoothed by the star's own width that is the best estimate of the star's centre, far
    // steadier on faint stars than any centroid of their pixels.
    double OffsetX = 0, OffsetY = 0;
    double FwhmX = 0, FwhmY = 0;
};

// The full width at half the height above base of the smoothed profile through (x, y) along the
// step (sx, sy), with the fraction of a pixel where each side crosses half.
double SmoothWidth(const TBWImage& band, int x, int y, int sx, int sy, double base) {
    const double top = *band.PixelAddr(x, y) - base;
    if (!(top > 0)) return 0;
    const double half = top / 2;
    double width = 0;
    for (const int direction : {-1, 1}) {
        double inside = top;
        for (int k = 1;; ++k) {
            const int px = x + direction * k * sx, py = y + direction * k * sy;
            if (px < 0 || py < 0 || px >= band.Width() || py >= band.Height()) {
                width += k - 1;
                break;
            }
            const double v = *band.PixelAddr(px, py) - base;
            if (v < half) {
                width += k - 1 + (inside - half) / (inside - v);
                break;
            }
            inside = v;
        }
    }
    return width;
}

// The star's width from the smoothed one: widths add in squares under a Gaussian smoothing. A star
// far narrower than the smoothing keeps a third of its width, which no smoothed profile can tell.
double StarWidth(double smoothed, double kernelFwhm) {
    return std::sqrt(std::max(smoothed * smoothed - kernelFwhm * kernelFwhm, kernelFwhm * kernelFwhm / 9));
}

// The vertex of the parabola through (-1, a), (0, b), (1, c), within half a pixel.
double VertexOffset(double a, double b, double c) {
    const double curvature = a - 2 * b + c;
    if (!(curvature < 0)) return 0;
    return std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5);
}

// Robust standard deviation of a plane from a sample of its pixels.
double PlaneNoise(const TBWImage& plane) {
    std::vector<float> sample;
    const int w = plane.Width(), h = plane.Height();
    const int step = std::max(1, static_cast<int>(std::sqrt(double(w) * h / 40000)));
    for (int y = step / 2; y < h; y += step)
        for (int x = (y / step % 2) * step / 2; x < w; x += step) sample.push_back(*plane.PixelAddr(x, y));
    if (sample.size() < 16) return 0;
    auto middle = sample.begin() + static_cast<std::ptrdiff_t>(sample.size() / 2);
    std::nth_element(sample.begin(), middle, sample.end());
    const float median = *middle;
    for (float& v : sample) v = std::fabs(v - median);
    std::nth_element(sample.begin(), middle, sample.end());
    return 1.4826 * *middle;
}

// A hot pixel or a cosmic-ray hit: a pixel far above the sky whose neighbours hardly rise.
bool IsSpikeNear(const TBWImage& frame, const TBWImage& sky, int x, int y, double frameNoise) {
    int sx = x, sy = y;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (*frame.PixelAddr(x + dx, y + dy) > *frame.PixelAddr(sx, sy)) {
                sx = x + dx;
                sy = y + dy;
            }
    const double base = *sky.PixelAddr(sx, sy);
    const double top = *frame.PixelAddr(sx, sy) - base;
    if (!(top > 5 * frameNoise)) return false;
    double around = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0) around += *frame.PixelAddr(sx + dx, sy + dy) - base;
    return around / 8 < 0.25 * top;
}

// Peaks of the band-passed plane above the threshold that are the maximum within the radius.
std::vector<TMatchedPeak> PlanePeaks(const TBWImage& band, double level, int radius, int margin) {
    std::vector<TMatchedPeak> peaks;
    const int w = band.Width(), h = band.Height();
    for (int y = margin; y < h - margin; ++y) {
        const float* row = band.PixelAddr(0, y);
        for (int x = margin; x < w - margin; ++x) {
            const float v = row[x];
            if (!(v > level) || v < row[x - 1] || v < row[x + 1]) continue;
            bool highest = true;
            for (int dy = -radius; dy <= radius && highest; ++dy) {
                const float* other = band.PixelAddr(0, y + dy);
                for (int dx = -radius; dx <= radius; ++dx) {
                    // Ties go to the first pixel in row order, so a flat top gives one peak.
                    const float u = other[x + dx];
                    if (u > v || (u == v && (dy < 0 || (dy == 0 && dx < 0)))) {
                        highest = false;
                        break;
                    }
                }
            }
            if (!highest) continue;
            const float* below = band.PixelAddr(0, y - 1);
            const float* above = band.PixelAddr(0, y + 1);
            peaks.push_back({x, y, v, VertexOffset(row[x - 1], v, row[x + 1]), VertexOffset(below[x], v, above[x])});
        }
    }
    return peaks;
}
} // namespace

std::unique_ptr<TStarList> FindMatchedStars(const TQImage& image, int n) {
    auto list = std::make_unique<TStarList>();
    const int w = image.GetWidth(), h = image.GetHeight();
    if (w < 32 || h < 32 || n <= 0) return list;
    TBWImage frame, sky, band;
    frame.SetSize(w, h);
    sky.SetSize(w, h);
    band.SetSize(w, h);
    if (!frame.IsAllocated() || !sky.IsAllocated() || !band.IsAllocated()) return list;
    for (int y = 0; y < h; ++y) {
        float* row = frame.PixelAddr(0, y);
        for (int x = 0; x < w; ++x) row[x] = image.GetLuminance(x, y);
    }
    const double frameNoise = PlaneNoise(frame);
    std::vector<TMatchedPeak> best;
    double bestSigma = kWidths[0], bestSignificance = 0;
    for (const double sigma : kWidths) {
        // The sky: a smoothing wide enough to pass over the stars.
        if (!GaussPlane(sky, frame, true, 8 * sigma) || !GaussPlane(band, frame, true, sigma)) return list;
        for (int y = 0; y < h; ++y) {
            float* b = band.PixelAddr(0, y);
            const float* s = sky.PixelAddr(0, y);
            for (int x = 0; x < w; ++x) b[x] -= s[x];
        }
        const double noise = PlaneNoise(band);
        if (!(noise > 0)) continue;
        const int margin = static_cast<int>(std::ceil(2 * sigma)) + 1;
        if (2 * margin >= w || 2 * margin >= h) continue;
        std::vector<TMatchedPeak> peaks =
            PlanePeaks(band, kThreshold * noise, std::max(2, static_cast<int>(std::lround(1.5 * sigma))), margin);
        std::erase_if(peaks, [&](const TMatchedPeak& p) { return IsSpikeNear(frame, sky, p.X, p.Y, frameNoise); });
        // Smoothed by their own width the stars stand highest above the smoothed noise.
        std::vector<float> heights;
        for (const TMatchedPeak& p : peaks) heights.push_back(p.Height);
        const std::size_t top = std::min<std::size_t>(heights.size(), kRankedPeaks);
        std::partial_sort(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(top), heights.end(), std::greater<>());
        double significance = 0;
        for (std::size_t i = 0; i < top; ++i) significance += heights[i] / noise;
        if (significance > bestSignificance) {
            bestSignificance = significance;
            best = std::move(peaks);
            bestSigma = sigma;
        }
    }
    // Each star's own widths, from the smooth profile at the matched width less the smoothing's.
    if (!GaussPlane(sky, frame, true, 8 * bestSigma) || !GaussPlane(band, frame, true, bestSigma)) return list;
    const double kernelFwhm = bestSigma / kSigmaPerFwhm;
    for (TMatchedPeak& p : best) {
        const double base = *sky.PixelAddr(p.X, p.Y);
        p.FwhmX = StarWidth(SmoothWidth(band, p.X, p.Y, 1, 0, base), kernelFwhm);
        p.FwhmY = StarWidth(SmoothWidth(band, p.X, p.Y, 0, 1, base), kernelFwhm);
    }
    // A star smoothed twice as wide keeps well under its height (2/5 of it at the matched width); a
    // planet's disc or a galaxy keeps nearly all of it.
    if (!GaussPlane(band, frame, true, 2 * bestSigma)) return list;
    std::erase_if(best, [&](const TMatchedPeak& p) {
        return *band.PixelAddr(p.X, p.Y) - *sky.PixelAddr(p.X, p.Y) > kExtendedShare * p.Height;
    });
    std::stable_sort(best.begin(), best.end(), [](const TMatchedPeak& a, const TMatchedPeak& b) { return a.Height > b.Height; });
    if (best.size() > static_cast<std::size_t>(n)) best.resize(static_cast<std::size_t>(n));
    for (const TMatchedPeak& p : best) {
        list->AddStar(p.X, p.Y, kNotGiven, 5, 1, 10);
        TStarItem& star = (*list)[list->Count() - 1];
        star.Sky = *sky.PixelAddr(p.X, p.Y);
        star.FwhmX = static_cast<float>(p.FwhmX);
        star.FwhmY = static_cast<float>(p.FwhmY);
        star.Adu = p.Height;
        star.Xc = static_cast<float>(p.X + p.OffsetX);
        star.Yc = static_cast<float>(p.Y + p.OffsetY);
    }
    return list;
}
