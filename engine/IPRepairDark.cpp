// Dark-frame scaling and band binning.
#include "engine/IPRepair.h"

#include "core/ImaColor.h"
#include "core/LibFloatArrays.h"
#include "core/LibNumeric.h"
#include "core/LibThreads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Residual noise of image - t * dark in the middle fifth of the plane: the squared differences of
// pixels from the mean of their eight neighbours, per pixel of the whole plane.
class TDarkTrial {
public:
    TDarkTrial(const TBWImage& image, const TBWImage& dark)
        : image_(image), dark_(dark), q_(image.Height() / 5), r_(image.Width() / 5), width_(r_ + 3),
          height_(q_ + 3), values_(static_cast<std::size_t>(width_) * height_) {}

    double Noise(double t) {
        // The rectangle rows 2q - 1 .. 3q + 1, columns 2r - 1 .. 3r + 1.
        for (int j = 0; j < height_; ++j)
            for (int i = 0; i < width_; ++i) {
                const int x = 2 * r_ - 1 + i, y = 2 * q_ - 1 + j;
                At(i, j) = std::fabs(*image_.PixelAddr(x, y) - static_cast<float>(t * dark_.GetPixel(x, y)));
            }
        double sum = 0;
        for (int j = 1; j < height_ - 1; ++j)
            for (int i = 1; i < width_ - 1; ++i) {
                const double around = static_cast<double>(At(i - 1, j - 1)) + At(i, j - 1) +
                                      At(i + 1, j - 1) + At(i - 1, j) + At(i + 1, j) + At(i - 1, j + 1) +
                                      At(i, j + 1) + At(i + 1, j + 1);
                const double d = At(i, j) - around / 8;
                sum += d * d;
            }
        return sum / static_cast<double>(image_.Count());
    }

private:
    float& At(int i, int j) { return values_[static_cast<std::size_t>(j) * width_ + i]; }

    const TBWImage& image_;
    const TBWImage& dark_;
    int q_, r_, width_, height_;
    std::vector<float> values_;
};

} // namespace

double OptimizeDarkCoefficient(const TQImage& image, const TQImage& dark) {
    const float bd = std::max(dark.Plane1().BackgroundMedian(), 1.0f);
    const float bi = image.Plane1().BackgroundMedian();
    image.SaveUndo();
    double best = 1;
    // The trials need the middle fifth with a pixel of margin.
    if (image.GetWidth() < 5 || image.GetHeight() < 5) return best;
    TDarkTrial trial(image.Plane1(), dark.Plane1());
    const double step = (0.9 * bi / bd) / 30;
    double bestNoise = 1e9;
    const auto tryFactor = [&](double t) {
        const double noise = trial.Noise(t);
        if (noise < bestNoise) {
            bestNoise = noise;
            best = t;
        }
    };
    for (int i = 0; i <= 30; ++i)
        tryFactor(i * step);
    const double fineStart = best - step / 2;
    for (int j = 0; j <= 30; ++j)
        tryFactor(j * step / 30 + fineStart);
    return std::nearbyint(best * 1000) / 1000;
}

void BinBandBW(TBWImage& plane, int first, int last, bool rows, bool median) {
    constexpr int kMaxSegment = 20999;
    if (!plane.IsAllocated() || last < first) return;
    last = static_cast<int>(std::min<int64_t>(last, int64_t{first} + kMaxSegment - 1));
    const int n = last - first + 1;
    const bool masked = plane.HasActiveMask();
    const int lines = rows ? plane.Width() : plane.Height();
    const int length = rows ? plane.Height() : plane.Width();
    std::vector<float> segment(n);
    for (int line = 0; line < lines; ++line) {
        const auto pixel = [&](int along) { return rows ? std::pair{line, along} : std::pair{along, line}; };
        for (int i = 0; i < n; ++i) {
            const auto [x, y] = pixel(first + i);
            segment[i] = plane.GetPixel(x, y);
        }
        float value;
        if (median) {
            value = QuickSelectMedian(segment, n);
        } else {
            double sum = 0;
            for (float v : segment)
                sum += v;
            value = static_cast<float>(sum / n);
        }
        for (int along = 0; along < length; ++along) {
            const auto [x, y] = pixel(along);
            SetPixelMasked(plane, x, y, masked, along >= first && along <= last ? value : 0.0f);
        }
    }
}

void BinFilter(TQImage& image, int first, int last, bool rows, bool median) {
    TSyncRGB planes(image.UseThreads());
    planes.Run(image.IsColor(), [&](int p) { BinBandBW(*image.Plane(p), first, last, rows, median); });
}
