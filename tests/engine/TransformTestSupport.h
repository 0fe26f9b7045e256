#pragma once
// Planes for the transform and gradient tests: filled from a formula or with seeded whole
// numbers, exact comparisons, and the fixed thread count of the repair tests.
#include "RepairTestSupport.h"
#include "core/ImaBW.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace transform_test {

inline void FillPlane(TBWImage& plane, const std::function<float(int x, int y)>& f) {
    for (int y = 0; y < plane.Height(); ++y)
        for (int x = 0; x < plane.Width(); ++x) plane.SetPixel(x, y, f(x, y));
}

// Whole numbers drawn uniformly from low .. high.
inline void FillRandom(TBWImage& plane, unsigned seed, float low = 0, float high = 1000) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(low, high);
    FillPlane(plane, [&](int, int) { return std::round(value(random)); });
}

inline void ExpectSamePlane(const TBWImage& a, const TBWImage& b, double tolerance = 0) {
    ASSERT_TRUE(a.SameSize(b));
    if (tolerance == 0) {
        EXPECT_EQ(repair_test::FirstDifference(a, b), "");
        return;
    }
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) ASSERT_NEAR(a.GetPixel(x, y), b.GetPixel(x, y), tolerance) << x << "," << y;
}

} // namespace transform_test
