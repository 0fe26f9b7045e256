#include "engine/BayerPattern.h"

#include "core/ImaBW.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct TKnownSensor {
    int Width, Height, Pattern;
};

constexpr TKnownSensor kKnownSensors[] = {
    {2176, 1448, 3}, {3088, 2056, 3}, {3522, 2348, 3}, {3474, 2314, 3}, {3908, 2602, 3}, {3906, 2602, 3},
    {4290, 2856, 3}, {4770, 3178, 3}, {7380, 4928, 3}, {4940, 3292, 3}, {4936, 3272, 3}, {5488, 3664, 3},
    {6024, 4024, 3}, {8000, 5320, 3}, {5208, 3476, 3}, {5796, 3870, 3}, {6024, 4022, 3}, {6096, 4056, 3},
    {4386, 2920, 3}, {8736, 5856, 3}, {5640, 3752, 3}, {5218, 3482, 3}, {5202, 3465, 1}, {5634, 3753, 1},
    {4916, 3273, 1}, {4644, 3084, 1}, {4310, 2868, 1}, {3672, 2486, 1}, {6034, 4028, 3}, {6036, 4020, 3},
    {4948, 3280, 3}, {6016, 4016, 3}, {3900, 2613, 3}, {6034, 4012, 3}, {6032, 4032, 3}, {7378, 4924, 3},
    {2012, 1324, 2}, {4640, 3472, 2}, {4096, 3084, 2}, {4624, 3472, 2}, {4128, 3104, 2}, {3034, 2024, 0},
};

constexpr int kSubgridOffsets[8][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}};

} // namespace

void BayerSubgridLevels(const TBWImage& raw, std::array<int, 8>& levels) {
    const int64_t count = raw.Count();
    const int width = raw.Width();
    const int64_t c = std::min<int64_t>(5000, count);
    if (c < 50 || raw.Height() < 4) return;
    std::array<float, 8> found;
    std::vector<float> samples;
    for (int g = 0; g < 8; ++g) {
        samples.clear();
        for (int64_t k = 0; k < c; ++k) {
            const int64_t i = static_cast<int64_t>(std::nearbyint(static_cast<double>(k) * count / c));
            const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
            if (x % 2 != 0 || y % 4 != 0 || i > count - 3 * static_cast<int64_t>(width) - 2) continue;
            samples.push_back(*raw.PixelAddr(x + kSubgridOffsets[g][0], y + kSubgridOffsets[g][1]));
        }
        if (samples.empty()) return;
        std::sort(samples.begin(), samples.end());
        found[g] = samples[samples.size() / 2];
    }
    const float lo = *std::min_element(found.begin(), found.end()) - 50;
    const float hi = *std::max_element(found.begin(), found.end()) + 50;
    for (int g = 0; g < 8; ++g) levels[g] = static_cast<int>(std::nearbyint(150 * (found[g] - lo) / (hi - lo))) + 60;
}

float BayerDiagonalBalance(const TBWImage& raw) {
    const int64_t cells = raw.Count() / 4;
    const int64_t n = std::min<int64_t>(20000, cells);
    const int width = raw.Width(), height = raw.Height(), halfWidth = width / 2;
    if (n < 20 || height < 4 || halfWidth < 1) return 0.5f;
    float low, level;
    GetPercentileRange(raw, low, level, 0.1, 0.3);
    int64_t score = 0, counted = 0;
    for (int64_t k = 0; k < n; ++k) {
        const int64_t i = static_cast<int64_t>(std::nearbyint(static_cast<double>(k) * cells / n));
        const int64_t x = 2 * (i % halfWidth), y = 2 * (i / halfWidth);
        if (x + 1 >= width || y + 1 >= height) continue;
        const float* lower = raw.PixelAddr(static_cast<int>(x), static_cast<int>(y));
        const float* upper = lower + width;
        const float a = std::min(lower[0], upper[1]), b = std::min(lower[1], upper[0]);
        if (a < level || b < level || a == b) continue;
        score += a > b ? 1 : -1;
        ++counted;
    }
    return std::clamp(static_cast<float>(static_cast<double>(score) / (2 * counted + 1) + 0.5), 0.0f, 1.0f);
}

int KnownSensorPattern(int width, int height) {
    for (const TKnownSensor& sensor : kKnownSensors)
        if (sensor.Width == width && sensor.Height == height) return sensor.Pattern;
    return -1;
}

int KnownSensorPattern(const TBWImage& raw) { return KnownSensorPattern(raw.Width(), raw.Height()); }

void BayerWeightsFromBalance(TBayerWeights& weights, float balance, int width, int height) {
    weights = {(1 - balance) / 2, (1 - balance) / 2, balance / 2, balance / 2};
    const int known = KnownSensorPattern(width, height);
    if (known >= 0) {
        weights[known] += 0.03f;
    } else if (width >= 3500) {
        weights[1] += 0.01f;
        weights[3] += 0.01f;
    }
    NormalizeBayerWeights(weights);
}

void EstimateBayerWeights(TBayerWeights& weights, const TBWImage& raw) {
    BayerWeightsFromBalance(weights, BayerDiagonalBalance(raw), raw.Width(), raw.Height());
}

void NormalizeBayerWeights(TBayerWeights& weights) {
    const float sum = weights[0] + weights[1] + weights[2] + weights[3];
    if (sum <= 0) return;
    for (float& w : weights) w /= sum;
}

void ResetBayerWeights(TBayerWeights& weights) { weights.fill(0.25f); }

int BayerPatternIndex(const TBayerWeights& weights) {
    return static_cast<int>(std::max_element(weights.begin(), weights.end()) - weights.begin());
}

bool IsBayerPatternClear(const TBayerWeights& weights) {
    TBayerWeights sorted = weights;
    std::sort(sorted.begin(), sorted.end());
    return sorted[3] - sorted[2] > 0.02f;
}

int PreselectedBayerPattern(const TBayerWeights& weights, int remembered) {
    const int leader = BayerPatternIndex(weights);
    if (remembered < 0 || remembered > 3) return leader;
    return weights[leader] - weights[remembered] > 0.02f ? leader : remembered;
}

std::string BayerWeightText(const TBayerWeights& weights, int index) {
    if (index < 0 || index > 3) return "?";
    return std::to_string(static_cast<int>(std::nearbyint(weights[index] * 100))) + "%";
}
