#include "engine/IPConvolveTaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {
// Row lengths that end inside and on the edges of the wide blocks and single registers.
constexpr int64_t kTapRowLengths[] = {1, 3, 4, 7, 8, 9, 31, 63, 64, 65, 72, 131, 200};
constexpr int64_t kTapReach = 8;

uint32_t TapSumBits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
} // namespace

TEST(SumWeightedTaps, WeighsThePixelsAtTheOffsetsAndScales) {
    std::vector<float> ramp(300);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
    const std::vector<TWeightedOffset> taps = {{-1, 1}, {0, 2}, {2, 4}, {-8, -0.5f}};
    for (int64_t count : kTapRowLengths) {
        std::vector<float> out(count + 1, -1);
        SumWeightedTaps(ramp.data() + kTapReach, out.data(), count, taps, 0.5f);
        for (int64_t i = 0; i < count; ++i) {
            const double x = static_cast<double>(i + kTapReach);
            EXPECT_EQ(out[i], 0.5 * ((x - 1) + 2 * x + 4 * (x + 2) - 0.5 * (x - 8))) << "count " << count << " at " << i;
        }
        EXPECT_EQ(out[count], -1) << "written past the row at count " << count;
    }
}

// Rounding differs with the order of the sums: a long row must give each pixel the very bits it
// gets on its own, whichever registers the row is taken through.
TEST(SumWeightedTaps, EachPixelGetsTheSameBitsWhateverTheRowLength) {
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> pixel(-1000, 3000), weight(-0.3f, 1);
    std::vector<float> in(400);
    for (float& v : in) v = pixel(generator);
    std::vector<TWeightedOffset> taps;
    for (int64_t offset = -kTapReach; offset <= kTapReach; offset += 3) taps.push_back({offset, weight(generator)});
    taps.push_back({0, 1e-3f});
    const float scale = 1 / 2.7f;
    for (int64_t count : kTapRowLengths) {
        std::vector<float> row(count);
        SumWeightedTaps(in.data() + kTapReach, row.data(), count, taps, scale);
        for (int64_t i = 0; i < count; ++i) {
            float alone = 0;
            SumWeightedTaps(in.data() + kTapReach + i, &alone, 1, taps, scale);
            ASSERT_EQ(TapSumBits(row[i]), TapSumBits(alone)) << "count " << count << " at " << i;
        }
    }
}
