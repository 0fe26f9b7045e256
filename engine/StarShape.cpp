#include "engine/StarShape.h"

#include "core/ImaColor.h"
#include "core/LibNumeric.h"
#include "engine/StarBoxReads.h"
#include "engine/StarCircleRuns.h"
#include "engine/StarNeighbourLight.h"
#include "engine/StarRanks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

void LocalStarBackground(const TQImage& image, int32_t x, int32_t y, float& background, float& noise) {
    constexpr int32_t kMargin = 30;
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max() - kMargin;
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min() + kMargin;
    if (x > kMax || x < kMin || y > kMax || y < kMin) {
        background = 0;
        noise = 1;
        return;
    }
    constexpr int kCount = 341;
    uint32_t keys[kCount], spare[kCount];
    int n = 0;
    const bool inside = !image.IsColor() && x >= 15 && y >= 15 && x + 15 < image.GetWidth() && y + 15 < image.GetHeight();
    for (int dy = -15; dy <= 15; dy += 3) {
        if (inside) {
            const float* row = image.Plane1().PixelAddr(x - 15, y + dy);
            for (int dx = 0; dx <= 30; ++dx) keys[n++] = RankKey(row[dx]);
        } else {
            for (int dx = -15; dx <= 15; ++dx) keys[n++] = RankKey(image.GetLuminanceMirrored(x + dx, y + dy));
        }
    }
    const uint32_t* sorted = SortRankKeys(keys, spare, kCount);
    background = RankFloat(sorted[170]);
    noise = (RankFloat(sorted[227]) - RankFloat(sorted[114])) / 2 + 1;
}

namespace {
// Pixels passed beyond the peak while the value stays at or above half, plus the interpolated
// fraction to the first pixel below it. step(i) is the value i pixels out, or NaN past the edge.
template <class Value> double HalfWidthSide(const Value& value, double half) {
    int passed = 0;
    double inner = value(0);
    for (;;) {
        const double outer = value(passed + 1);
        if (std::isnan(outer)) return passed;
        if (outer < half) {
            const double drop = inner - outer;
            const double above = inner - half;
            return passed + (drop > 0 && drop > above ? above / drop : 0.0);
        }
        inner = outer;
        ++passed;
    }
}
} // namespace

void ComputeStarFwhm(const TQImage& image, int32_t x, int32_t y, float background, float& fwhmX, float& fwhmY) {
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    if (x <= 0 || y <= 0 || x > width - 2 || y > height - 2) {
        fwhmX = fwhmY = 0.5f;
        return;
    }
    const double b = background;
    const double half = (image.GetLuminance(x, y) - b) / 2;
    constexpr double kPastEdge = std::numeric_limits<double>::quiet_NaN();
    auto along = [&](int dx, int dy) {
        return [&, dx, dy](int i) {
            const int64_t px = x + int64_t{i} * dx;
            const int64_t py = y + int64_t{i} * dy;
            if (px < 0 || py < 0 || px >= width || py >= height) return kPastEdge;
            return image.GetLuminance(static_cast<int>(px), static_cast<int>(py)) - b;
        };
    };
    fwhmX = static_cast<float>(HalfWidthSide(along(1, 0), half) + HalfWidthSide(along(-1, 0), half));
    fwhmY = static_cast<float>(HalfWidthSide(along(0, 1), half) + HalfWidthSide(along(0, -1), half));
}

double CentroidInCircle(const TQImage& image, int32_t below, int32_t above, double level, double radius, double cx,
                        double cy, float& xc, float& yc) {
    const int64_t x0 = SafeRound(cx - 0.25);
    const int64_t y0 = SafeRound(cy - 0.25);
    const double r2 = radius * radius;
    double flux = 0, sx = 0, sy = 0;
    auto outside = [&image](int x, int y) { return image.GetLuminance(x, y); };
    WithStarBoxReads(image, x0 - below, y0 - below, x0 + above, y0 + above, outside, [&](const auto& read) {
        for (int64_t row = y0 - below; row <= y0 + above; ++row) {
            const double dy = row - cy;
            const TColumnRun run = ColumnsWithin(x0 - below, x0 + above, cx, dy * dy, r2);
            for (int64_t col = run.First; col <= run.Last; ++col) {
                const double w = read(static_cast<int>(col), static_cast<int>(row)) - level;
                if (!(w >= 0)) continue;
                flux += w;
                sx += w * col;
                sy += w * row;
            }
        }
    });
    if (flux > 0) {
        xc = static_cast<float>(sx / flux);
        yc = static_cast<float>(sy / flux);
    } else {
        xc = static_cast<float>(x0);
        yc = static_cast<float>(y0);
    }
    return flux;
}

bool WindowedCentroid(const TQImage& image, double background, double fwhm, double& x, double& y) {
    // Window sigma from the width; pixels beyond 4 sigma weigh less than 4e-4 of the centre.
    const double sigma = std::clamp(std::isfinite(fwhm) ? fwhm : 1.0, 1.0, 60.0) * kSigmaPerFwhm;
    const double reach = 4 * sigma;
    const double reach2 = reach * reach;
    const double inverse = 1 / (2 * sigma * sigma);
    const int width = image.GetWidth(), height = image.GetHeight();
    if (!(std::isfinite(x) && std::isfinite(y))) return false;
    double cx = x, cy = y;
    double columnWeights[2 * 120 + 3];
    for (int pass = 0; pass < 16; ++pass) {
        const auto x0 = static_cast<int>(std::max(0.0, std::ceil(cx - reach)));
        const auto x1 = static_cast<int>(std::min(width - 1.0, std::floor(cx + reach)));
        const auto y0 = static_cast<int>(std::max(0.0, std::ceil(cy - reach)));
        const auto y1 = static_cast<int>(std::min(height - 1.0, std::floor(cy + reach)));
        if (x0 > x1 || y0 > y1) return false;
        for (int col = x0; col <= x1; ++col) columnWeights[col - x0] = std::exp(-(col - cx) * (col - cx) * inverse);
        double total = 0, sx = 0, sy = 0;
        auto outside = [&image](int px, int py) { return image.GetLuminance(px, py); };
        WithStarBoxReads(image, x0, y0, x1, y1, outside, [&](const auto& read) {
            for (int row = y0; row <= y1; ++row) {
                const double dy = row - cy;
                const double rowWeight = std::exp(-dy * dy * inverse);
                for (int col = x0; col <= x1; ++col) {
                    const double dx = col - cx;
                    if (dx * dx + dy * dy > reach2) continue;
                    const double v = (read(col, row) - background) * rowWeight * columnWeights[col - x0];
                    total += v;
                    sx += v * dx;
                    sy += v * dy;
                }
            }
        });
        if (!(total > 0)) return false;
        // Twice the weighted mean offset: the step that lands on the centre of a star as wide as the window.
        const double stepX = 2 * sx / total, stepY = 2 * sy / total;
        cx += stepX;
        cy += stepY;
        if (!(std::hypot(cx - x, cy - y) <= reach)) return false;
        if (stepX * stepX + stepY * stepY < 1e-6) break;
    }
    x = cx;
    y = cy;
    return true;
}

namespace {
// The window from (x, y), kept when it stays near its start: the centroid in the circle and the
// peak lie within a fraction of the width from a star's centre, and a window that went farther
// has slid onto something else (a neighbour, a hot pixel beside a point that holds no star).
bool WindowedNear(const TQImage& image, double background, double fwhm, double& x, double& y) {
    const double startX = x, startY = y;
    return WindowedCentroid(image, background, fwhm, x, y) && std::hypot(x - startX, y - startY) <= 0.35 * fwhm + 0.5;
}
} // namespace

namespace {
// Both windows slid: a brighter neighbour within their reach drew them onto itself. The window
// then looks at the star with the neighbour's light taken off, at the width walked there.
bool WindowedBesideNeighbours(const TQImage& image, double background, double fwhm, int32_t peakX, int32_t peakY,
                              double& x, double& y) {
    TQImage patch;
    int ox = 0, oy = 0;
    if (!TakeOffBrighterNeighbours(image, background, peakX, peakY, static_cast<int>(std::ceil(3 * fwhm)) + 4, patch,
                                   ox, oy))
        return false;
    float fx = 0, fy = 0;
    ComputeStarFwhm(patch, peakX - ox, peakY - oy, static_cast<float>(background), fx, fy);
    x = peakX - ox;
    y = peakY - oy;
    if (!WindowedNear(patch, background, std::max(0.5 * (double{fx} + fy), 2.5), x, y)) return false;
    x += ox;
    y += oy;
    return true;
}
} // namespace

void RefineToWindowedCentroid(const TQImage& image, double background, float fwhmX, float fwhmY, int32_t peakX,
                              int32_t peakY, float& xc, float& yc) {
    // A width walked on the pixel grid below 2.5 pixels is as likely a noise spike on a fainter,
    // wider blob; a window wider than the star still settles on its centre, a narrower one crawls.
    const double fwhm = std::max(0.5 * (double{fwhmX} + fwhmY), 2.5);
    double x = xc, y = yc;
    // The circle about a star that has a neighbour takes in some of the neighbour's light and
    // lies between the two: the window then starts again from the star's own peak.
    if (!WindowedNear(image, background, fwhm, x, y)) {
        x = peakX;
        y = peakY;
        if (!WindowedNear(image, background, fwhm, x, y) &&
            !WindowedBesideNeighbours(image, background, fwhm, peakX, peakY, x, y))
            return;
    }
    xc = static_cast<float>(x);
    yc = static_cast<float>(y);
}

bool FindFlatTop(const TQImage& image, int32_t x, int32_t y, double& cx, double& cy, int& count) {
    constexpr int32_t kReach = 36, kSide = 2 * kReach + 1;
    const int width = image.GetWidth(), height = image.GetHeight();
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const float top = image.GetLuminance(x, y);
    std::vector<uint8_t> seen(kSide * kSide, 0);
    auto mark = [&](int32_t px, int32_t py) -> uint8_t& { return seen[(py - y + kReach) * kSide + (px - x + kReach)]; };
    std::vector<std::pair<int32_t, int32_t>> open{{x, y}};
    mark(x, y) = 1;
    int n = 0;
    double sx = 0, sy = 0;
    static constexpr int32_t kSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    while (!open.empty()) {
        const auto [px, py] = open.back();
        open.pop_back();
        ++n;
        sx += px;
        sy += py;
        for (const auto& step : kSteps) {
            const int32_t nx = px + step[0], ny = py + step[1];
            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
            const float v = image.GetLuminance(nx, ny);
            if (v > top) return false;
            if (!(v >= top)) continue;
            if (std::abs(nx - x) > kReach || std::abs(ny - y) > kReach) return false;
            uint8_t& seenBefore = mark(nx, ny);
            if (seenBefore) continue;
            seenBefore = 1;
            open.emplace_back(nx, ny);
        }
    }
    if (n < 2) return false;
    cx = sx / n;
    cy = sy / n;
    count = n;
    return true;
}

bool FlatTopCentroid(const TQImage& image, int32_t x, int32_t y, double level, double reach, float& xc, float& yc) {
    double cx = 0, cy = 0;
    int count = 0;
    if (!FindFlatTop(image, x, y, cx, cy, count)) return false;
    const double radius = std::sqrt(count / std::numbers::pi) + std::max(reach, 1.0);
    const auto box = static_cast<int32_t>(std::ceil(radius)) + 1;
    for (int pass = 0; pass < 2; ++pass) {
        float fx = 0, fy = 0;
        if (!(CentroidInCircle(image, box, box, level, radius, cx, cy, fx, fy) > 0)) break;
        cx = fx;
        cy = fy;
    }
    xc = static_cast<float>(cx);
    yc = static_cast<float>(cy);
    return true;
}

void AdjustStarCenterPixel(const TQImage& image, int32_t& x, int32_t& y) {
    const TBWImage& plane = image.Plane1();
    if (x < 0 || y < 0 || x >= plane.Width() || y >= plane.Height()) return;
    const float centre = plane.GetPixelMirrored(x, y);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (plane.GetPixelMirrored(x + dx, y + dy) > centre) return;
    static const float kHorizontal[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};
    static const float kVertical[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};
    const float gx = plane.Kernel3x3At(x, y, kHorizontal);
    const float gy = plane.Kernel3x3At(x, y, kVertical);
    if (gx < 0) --x;
    if (gy < 0) --y;
}

bool DetectStarAt(const TQImage& image, int32_t& x, int32_t& y, double k, double minFwhm, double maxFwhm,
                  bool refine) {
    constexpr int32_t kLimit = std::numeric_limits<int32_t>::max() - 3;
    if (x > kLimit || x < -kLimit || y > kLimit || y < -kLimit) return false;
    // The first brightest pixel of the 7 x 7 block, in row order from the bottom.
    int mx = x - 3, my = y - 3;
    float best = image.GetLuminance(mx, my);
    for (int row = y - 3; row <= y + 3; ++row)
        for (int col = x - 3; col <= x + 3; ++col) {
            const float v = image.GetLuminance(col, row);
            if (v > best) {
                best = v;
                mx = col;
                my = row;
            }
        }
    if (std::abs(mx - x) > 1 || std::abs(my - y) > 1) return false;
    float background = 0, noise = 0;
    LocalStarBackground(image, mx, my, background, noise);
    const double h = k * noise + background;
    if (!(image.GetLuminance(mx, my) >= h)) return false;
    if (!(image.GetLuminance(mx - 1, my) >= h || image.GetLuminance(mx + 1, my) >= h)) return false;
    if (!(image.GetLuminance(mx, my - 1) >= h || image.GetLuminance(mx, my + 1) >= h)) return false;
    float fwhmX = 0, fwhmY = 0;
    ComputeStarFwhm(image, mx, my, background, fwhmX, fwhmY);
    if (fwhmX < minFwhm || fwhmX > maxFwhm || fwhmY < minFwhm || fwhmY > maxFwhm) return false;
    const double ratio = (fwhmX + 0.1) / (fwhmY + 0.1);
    if (ratio < 0.25 || ratio > 4) return false;
    if (refine) AdjustStarCenterPixel(image, mx, my);
    x = mx;
    y = my;
    return true;
}
