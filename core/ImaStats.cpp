#include "core/ImaStats.h"

#include "core/ImaColor.h"
#include "core/LibFloatArrays.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kSentinel = 1e25f;
constexpr double kLumGreen = 0.59, kLumRed = 0.30, kLumBlue = 0.11;

// Calls visit(x, y, row index) for every pixel of the region in loop order; the mask test is made
// only when the region is masked, so whole-image passes stay one plain loop a row.
template <class F> void ForEachPixel(const TQImage& image, const TStatsRegion& region, F&& visit) {
    const TQMask& mask = image.GetMask();
    for (int y = region.Y1; y <= region.Y2; ++y) {
        if (region.Masked) {
            for (int x = region.X1; x <= region.X2; ++x)
                if (mask.IsSelected(x, y)) visit(x, y);
        } else {
            for (int x = region.X1; x <= region.X2; ++x) visit(x, y);
        }
    }
}

// Rows of luminance: the plane itself for monochrome, else the weighted sum of the three.
template <class F> void ForEachLuminance(const TQImage& image, const TStatsRegion& region, F&& visit) {
    if (region.Masked) {
        ForEachPixel(image, region, [&](int x, int y) { visit(x, y, image.GetLuminance(x, y)); });
        return;
    }
    const TBWImage& g = image.Plane1();
    const bool colour = image.IsColor();
    for (int y = region.Y1; y <= region.Y2; ++y) {
        const float* pg = g.PixelAddr(0, y);
        if (!colour) {
            for (int x = region.X1; x <= region.X2; ++x) visit(x, y, pg[x]);
            continue;
        }
        const float* pr = image.RedPlane().PixelAddr(0, y);
        const float* pb = image.BluePlane().PixelAddr(0, y);
        for (int x = region.X1; x <= region.X2; ++x)
            visit(x, y, static_cast<float>(kLumGreen * pg[x] + kLumRed * pr[x] + kLumBlue * pb[x]));
    }
}

template <class L> TMinMax MinMaxOf(L&& each) {
    TMinMax m;
    m.Min = kSentinel;
    m.Max = -kSentinel;
    bool any = false;
    each([&](int x, int y, float v) {
        any = true;
        if (v < m.Min) {
            m.Min = v;
            m.MinX = x;
            m.MinY = y;
        }
        if (v > m.Max) {
            m.Max = v;
            m.MaxX = x;
            m.MaxY = y;
        }
    });
    return any ? m : TMinMax{};
}

} // namespace

TStatsRegion StatsRegion(const TQImage& image, bool rectangle, int x1, int x2, int y1, int y2) {
    TStatsRegion region;
    region.X2 = image.GetWidth() - 1;
    region.Y2 = image.GetHeight() - 1;
    if (rectangle) {
        region.Rectangle = true;
        region.X1 = std::clamp(std::min(x1, x2), 0, region.X2);
        region.X2 = std::clamp(std::max(x1, x2), 0, region.X2);
        region.Y1 = std::clamp(std::min(y1, y2), 0, region.Y2);
        region.Y2 = std::clamp(std::max(y1, y2), 0, region.Y2);
    }
    region.Masked = image.IsMasked() && image.GetMask().IsAllocated();
    return region;
}

int64_t RegionPixelCount(const TQImage& image, const TStatsRegion& region) {
    if (region.X2 < region.X1 || region.Y2 < region.Y1) return 0;
    if (!region.Masked) return int64_t{region.X2 - region.X1 + 1} * (region.Y2 - region.Y1 + 1);
    int64_t n = 0;
    ForEachPixel(image, region, [&](int, int) { ++n; });
    return n;
}

double RegionMedian(const TQImage& image, const TStatsRegion& region, int64_t n) {
    if (n <= 0) return 0;
    const double step = std::min(5000.0 / static_cast<double>(n), 1.0);
    std::vector<float> sample(5001, 0.0f);
    int64_t i = 0;
    ForEachLuminance(image, region, [&](int, int, float v) {
        const auto index = static_cast<int64_t>(std::nearbyint(static_cast<double>(i++) * step));
        if (index <= 5000) sample[static_cast<std::size_t>(index)] = v;
    });
    const int m = static_cast<int>(std::min<int64_t>(i / 2 * 2, 5000));
    return m >= 2 ? QuickSelectMedian(sample, m) : 0.0;
}

TMinMax PlaneMinMax(const TBWImage& plane, const TQImage& image, const TStatsRegion& region) {
    return MinMaxOf([&](auto&& visit) {
        if (region.Masked) {
            ForEachPixel(image, region, [&](int x, int y) { visit(x, y, *plane.PixelAddr(x, y)); });
            return;
        }
        for (int y = region.Y1; y <= region.Y2; ++y) {
            const float* row = plane.PixelAddr(0, y);
            for (int x = region.X1; x <= region.X2; ++x) visit(x, y, row[x]);
        }
    });
}

TMinMax ImageMinMax(const TQImage& image, const TStatsRegion& region) {
    TMinMax m = PlaneMinMax(image.Plane1(), image, region);
    if (!image.IsColor()) return m;
    for (const TBWImage* plane : {&image.RedPlane(), &image.BluePlane()}) {
        const TMinMax p = PlaneMinMax(*plane, image, region);
        if (p.Min < m.Min) {
            m.Min = p.Min;
            m.MinX = p.MinX;
            m.MinY = p.MinY;
        }
        if (p.Max > m.Max) {
            m.Max = p.Max;
            m.MaxX = p.MaxX;
            m.MaxY = p.MaxY;
        }
    }
    return m;
}

TMinMax LuminanceMinMax(const TQImage& image, const TStatsRegion& region) {
    if (!image.IsColor()) return {};
    return MinMaxOf([&](auto&& visit) { ForEachLuminance(image, region, visit); });
}

void LuminanceSumAndDeviation(const TQImage& image, const TStatsRegion& region, int64_t n, double& sum,
                              double& deviation) {
    sum = deviation = 0;
    if (n <= 0) return;
    double s = 0, q = 0;
    ForEachLuminance(image, region, [&](int, int, float v) {
        s += v;
        q += static_cast<double>(v) * v;
    });
    const double mean = s / static_cast<double>(n);
    sum = s;
    // Rounding can leave a flat region's variance a hair below zero.
    deviation = std::sqrt(std::max(0.0, q / static_cast<double>(n) - mean * mean));
}
