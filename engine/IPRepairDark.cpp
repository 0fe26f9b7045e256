// Dark-frame scaling and band binning.
#include "engine/IPRepair.h"

#include "core/ImaColor.h"
#include "core/LibFloatArrays.h"
#include "core/LibNumeric.h"
#include "core/LibThreads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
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

    // The factor in [low, high] where the noise is least, exactly: between the factors where some
    // pixel of the rectangle changes sign the noise is a quadratic in t, so one sweep over those
    // factors finds the minimum of every piece however narrow its dip.
    double LeastNoiseFactor(double low, double high) const;

private:
    float& At(int i, int j) { return values_[static_cast<std::size_t>(j) * width_ + i]; }

    const TBWImage& image_;
    const TBWImage& dark_;
    int q_, r_, width_, height_;
    std::vector<float> values_;
};

double TDarkTrial::LeastNoiseFactor(double low, double high) const {
    const int count = width_ * height_;
    std::vector<double> a(count), b(count), sign(count);
    // Each centre's difference is alpha - beta t while no pixel of its 3 x 3 changes sign.
    std::vector<double> alpha(count, 0.0), beta(count, 0.0);
    struct TSignChange {
        double T;
        int Pixel;
    };
    std::vector<TSignChange> changes;
    for (int j = 0; j < height_; ++j)
        for (int i = 0; i < width_; ++i) {
            const int x = 2 * r_ - 1 + i, y = 2 * q_ - 1 + j, p = j * width_ + i;
            a[p] = image_.GetPixel(x, y);
            b[p] = dark_.GetPixel(x, y);
            sign[p] = a[p] - low * b[p] < 0 ? -1 : 1;
            if (b[p] != 0 && a[p] / b[p] > low && a[p] / b[p] < high) changes.push_back({a[p] / b[p], p});
        }
    const auto isCentre = [&](int i, int j) { return i >= 1 && i < width_ - 1 && j >= 1 && j < height_ - 1; };
    double sa = 0, sb = 0, sc = 0; // noise x count = sa t^2 - 2 sb t + sc
    const auto account = [&](int c, double w) {
        sa += w * beta[c] * beta[c];
        sb += w * alpha[c] * beta[c];
        sc += w * alpha[c] * alpha[c];
    };
    // Pixel p enters centre c with weight 1 (c itself) or -1/8 (a neighbour).
    const auto forCentresOf = [&](int p, const auto& f) {
        const int pi = p % width_, pj = p / width_;
        for (int dj = -1; dj <= 1; ++dj)
            for (int di = -1; di <= 1; ++di)
                if (isCentre(pi + di, pj + dj)) f((pj + dj) * width_ + pi + di, di == 0 && dj == 0 ? 1.0 : -0.125);
    };
    for (int p = 0; p < count; ++p)
        forCentresOf(p, [&](int c, double w) {
            alpha[c] += w * sign[p] * a[p];
            beta[c] += w * sign[p] * b[p];
        });
    for (int c = 0; c < count; ++c)
        if (isCentre(c % width_, c / width_)) account(c, 1);
    std::sort(changes.begin(), changes.end(), [](const TSignChange& l, const TSignChange& r) { return l.T < r.T; });
    double best = low, bestValue = std::numeric_limits<double>::infinity();
    const auto piece = [&](double from, double to) {
        double t = sa > 0 ? std::clamp(sb / sa, from, to) : (sb > 0 ? to : from);
        const double value = (sa * t - 2 * sb) * t + sc;
        if (value < bestValue) {
            bestValue = value;
            best = t;
        }
    };
    double from = low;
    for (const TSignChange& change : changes) {
        piece(from, change.T);
        from = change.T;
        const int p = change.Pixel;
        forCentresOf(p, [&](int c, double w) {
            account(c, -1);
            alpha[c] -= 2 * w * sign[p] * a[p];
            beta[c] -= 2 * w * sign[p] * b[p];
            account(c, 1);
        });
        sign[p] = -sign[p];
    }
    piece(from, high);
    return best;
}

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
    const auto fineSearch = [&] {
        const double fineStart = best - step / 2;
        for (int j = 0; j <= 30; ++j)
            tryFactor(j * step / 30 + fineStart);
    };
    for (int i = 0; i <= 30; ++i)
        tryFactor(i * step);
    fineSearch();
    // The grid can miss a narrow dip and settle in a shallower one, such as the factor at which
    // over-subtracted hot pixels fold back onto the sky level. Then the fine search moves to the
    // grid point nearest the true minimum; a minimum the grid finds keeps its grid factor.
    if (step != 0) {
        const double truest = trial.LeastNoiseFactor(std::min(0.0, 30 * step), std::max(0.0, 30 * step));
        const double nearest = std::clamp(std::nearbyint(truest / step), 0.0, 30.0) * step;
        if (std::fabs(truest - best) > std::fabs(step) / 2 && trial.Noise(truest) < bestNoise) {
            best = nearest;
            bestNoise = trial.Noise(nearest);
            fineSearch();
            // A dip narrower than the fine steps.
            tryFactor(truest);
        }
    }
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
