// White balance: black levels (biases) and channel multipliers from sampled statistics.
#include "engine/IPColor.h"

#include "core/ImaColor.h"
#include "core/LibNumeric.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Measures black levels and channel multipliers from sorted samples of the planes and applies both
// in one linear pass per plane. Biases have to be set before multipliers, because levels are taken
// above the bias; TWhiteBalanceData carries both through these steps, and the methods that measure
// nothing can leave its old values in force. Green is the reference, so its computed multiplier is
// 1. Sample buffers hold one element more than the sample count, and quantiles are read at trunc(f
// * n).
constexpr int kBalanceSamples = 30000;

float RoundUnlessReal(const TQImage& image, float v) { return image.RealFloat ? v : std::nearbyint(v); }

// Multipliers that bring red and blue to green's level; levels above the biases, at least 0.001.
void SetMultipliersFromLevels(TWhiteBalanceData& data, double green, double red, double blue) {
    // The floor of 0.001 keeps the divisions finite when a level lies at or below its bias. Green
    // 1100 and red 600 over biases of 100 give 1000 / 500, a red multiplier of 2.
    const double g = std::max(green - data.BiasG, 0.001);
    const double r = std::max(red - data.BiasR, 0.001);
    const double b = std::max(blue - data.BiasB, 0.001);
    SetWhiteBalanceMul(data, static_cast<float>(RoundToDigit(-3, g / r)), 1,
                       static_cast<float>(RoundToDigit(-3, g / b)));
}

double MeanOf(const std::vector<float>& samples, int n) {
    double sum = 0;
    for (int k = 0; k < n; ++k) sum += samples[k];
    return n > 0 ? sum / n : 0;
}

// The adaptive levels: samples weighted by how grey they look after the first balance.
void AdaptiveLevels(const TWhiteBalanceData& data, const std::vector<float>* sorted, int n, double levels[3]) {
    double sums[3] = {}, weights = 0;
    for (int k = 0; k < n; ++k) {
        // The arrays are sorted separately, so k joins samples of equal rank, not the three values
        // of one pixel.
        double g = (sorted[0][k] - data.BiasG) * data.MulG;
        double r = (sorted[1][k] - data.BiasR) * data.MulR;
        double b = (sorted[2][k] - data.BiasB) * data.MulB;
        const double smallest = std::min({g, r, b});
        if (smallest < 0) g -= smallest, r -= smallest, b -= smallest;
        const double l = 0.59 * g + 0.3 * r + 0.11 * b;
        // The weight is capped at 5 cubed = 125 for grey; 0.01 avoids a zero divisor. Balanced g,
        // r, b of 100, 200, 100 give l = 130, a ratio of about 1.3 and a weight near 2.2.
        const double w = std::pow(std::min(5.0, (std::fabs(l) + 0.01) / (std::fabs(r - l) + std::fabs(b - l) + 0.01)), 3);
        // The unbalanced samples are summed, since SetMultipliersFromLevels subtracts the biases
        // itself.
        for (int c = 0; c < 3; ++c) sums[c] += w * sorted[c][k];
        weights += w;
    }
    if (weights <= 0) return;
    for (int c = 0; c < 3; ++c) levels[c] = sums[c] / weights;
}

} // namespace

void SetWhiteBalanceMul(TWhiteBalanceData& data, float mulRed, float mulGreen, float mulBlue) {
    data.MulR = mulRed;
    data.MulG = mulGreen;
    data.MulB = mulBlue;
}

void SetWhiteBalanceBias(TWhiteBalanceData& data, float biasRed, float biasGreen, float biasBlue) {
    data.BiasR = biasRed;
    data.BiasG = biasGreen;
    data.BiasB = biasBlue;
    data.MeanBias = (biasRed + biasGreen + biasBlue) / 3;
}

void ResetWhiteBalance(TWhiteBalanceData& data) { data = TWhiteBalanceData{}; }

float PlaneBlackLevel(const TBWImage& plane) {
    std::vector<float> samples(kBalanceSamples + 1);
    const int n = SampleSorted(plane, samples, kBalanceSamples);
    if (n < 5) return 0;
    auto level = [&](double f) { return samples[static_cast<size_t>(std::trunc(f * n))]; };
    // Extrapolates below the 20 % level by 0.95 of its distance to the median, but not below the
    // 0.3 % level: 100 and 120 give 81, which wins over a 0.3 % level of 60.
    return std::max(level(0.003), level(0.2) - 0.95f * (level(0.5) - level(0.2)));
}

void ComputeWhiteBalanceBias(const TQImage& image, int method, TWhiteBalanceData& data) {
    if (method == 3) SetWhiteBalanceBias(data, 0, 0, 0);
    // Looks idle, but recomputes MeanBias from biases the caller wrote directly.
    if (method == 4) SetWhiteBalanceBias(data, data.BiasR, data.BiasG, data.BiasB);
    if (method < 0 || method > 2) return;
    const float g = RoundUnlessReal(image, PlaneBlackLevel(image.Plane1()));
    const float r = image.IsColor() ? RoundUnlessReal(image, PlaneBlackLevel(image.RedPlane())) : g;
    const float b = image.IsColor() ? RoundUnlessReal(image, PlaneBlackLevel(image.BluePlane())) : g;
    if (method == 0) {
        SetWhiteBalanceBias(data, r, g, b);
    } else {
        // The mean of rounded levels can be fractional again, hence the second rounding: 100, 101,
        // 101 give 101.
        const float common = method == 1 ? RoundUnlessReal(image, (r + g + b) / 3) : std::min({r, g, b});
        SetWhiteBalanceBias(data, common, common, common);
    }
}

void ComputeWhiteBalanceMul(const TQImage& image, int method, TWhiteBalanceData& data) {
    if (!image.IsColor() || image.GetPixelCount() <= 3 || method == 5) return;
    if (method < 0 || method > 3) {
        SetWhiteBalanceMul(data, 1, 1, 1);
        return;
    }
    std::vector<float> sorted[3];
    const TBWImage* planes[3] = {&image.Plane1(), &image.RedPlane(), &image.BluePlane()};
    int n = kBalanceSamples;
    for (int c = 0; c < 3; ++c) {
        sorted[c].resize(kBalanceSamples + 1);
        // The smallest count keeps every index below valid in all three arrays.
        n = std::min(n, SampleSorted(*planes[c], sorted[c], kBalanceSamples));
    }
    if (n <= 0) return;
    double levels[3];
    for (int c = 0; c < 3; ++c) {
        if (method <= 1) levels[c] = MeanOf(sorted[c], n);
        else levels[c] = sorted[c][static_cast<size_t>(std::trunc((method == 2 ? 0.98 : 0.998) * n))];
    }
    SetMultipliersFromLevels(data, levels[0], levels[1], levels[2]);
    if (method != 1) return;
    // Needs the multipliers just set from the plain means, and replaces those means with the
    // weighted ones.
    AdaptiveLevels(data, sorted, n, levels);
    SetMultipliersFromLevels(data, levels[0], levels[1], levels[2]);
}

void WhiteBalanceImage(TQImage& target, const TQImage& source, int mulMethod, int biasMethod,
                       TWhiteBalanceData& data) {
    if (!target.IsColor() || !source.IsColor() || !target.SameSizeAs(source, true)) return;
    ComputeWhiteBalanceBias(source, biasMethod, data);
    ComputeWhiteBalanceMul(source, mulMethod, data);
    LinearTransformFrom(target.Plane1(), source.Plane1(), data.MulG, data.BiasG, data.MeanBias);
    LinearTransformFrom(target.RedPlane(), source.RedPlane(), data.MulR, data.BiasR, data.MeanBias);
    LinearTransformFrom(target.BluePlane(), source.BluePlane(), data.MulB, data.BiasB, data.MeanBias);
}
