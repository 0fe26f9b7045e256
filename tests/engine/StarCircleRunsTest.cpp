/*
 * Checks the column runs and squared radii of circular apertures against slower direct answers: a
 * run against a test of each column in the box, a squared reach against the square root itself.
 * Fixed seeds repeat the same cases on each run.
 */
#include "engine/StarCircleRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {
// The runs by testing every column of the box.
TColumnRun ColumnsWithinByEachColumn(int64_t left, int64_t right, double cx, double dy2, double reach2) {
    // Last below First means an empty run, so a box of 2 to 5 starts as {6, 5} and the first
    // column within reach sets both ends.
    TColumnRun run{right + 1, right};
    for (int64_t col = left; col <= right; ++col) {
        const double dx = col - cx;
        // A comparison with NaN is false, so a NaN centre or dy skips nothing and the expected run
        // is the whole box.
        if (dx * dx + dy2 > reach2) continue;
        if (run.Last < run.First) run.First = col;
        run.Last = col;
    }
    return run;
}
} // namespace

TEST(ColumnsWithin, TheColumnsOfEachColumnsOwnTest) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> offset(-30, 30);
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    int tried = 0;
    for (int i = 0; i < 20000; ++i) {
        const int64_t left = static_cast<int64_t>(offset(random)) - 10;
        const int64_t right = left + static_cast<int64_t>(std::fabs(offset(random)));
        // Half-integral centres and dy as the apertures have them, then any; centres off the box too.
        double cx = i % 3 == 0 ? std::round(2 * offset(random)) / 2 : offset(random);
        double dy = i % 3 == 0 ? std::round(2 * offset(random)) / 2 : offset(random) / 2;
        // A rounded reach can equal a squared distance exactly, as 3 * 3 + 4 * 4 = 25, and that
        // column counts as within; a negative one gives an empty run.
        double reach2 = i % 4 == 0 ? std::round(offset(random) * offset(random)) : std::fabs(offset(random) * 20);
        if (i % 500 == 1) cx = kNaN;
        if (i % 500 == 2) reach2 = kInf;
        if (i % 500 == 3) reach2 = -1;
        if (i % 500 == 4) dy = kNaN;
        const TColumnRun expected = ColumnsWithinByEachColumn(left, right, cx, dy * dy, reach2);
        const TColumnRun run = ColumnsWithin(left, right, cx, dy * dy, reach2);
        // Empty runs need only agree on being empty, whatever their bounds.
        if (expected.Last < expected.First) {
            EXPECT_LT(run.Last, run.First) << left << " " << right << " " << cx << " " << dy << " " << reach2;
            continue;
        }
        ++tried;
        EXPECT_EQ(run.First, expected.First) << left << " " << right << " " << cx << " " << dy << " " << reach2;
        EXPECT_EQ(run.Last, expected.Last) << left << " " << right << " " << cx << " " << dy << " " << reach2;
    }
    // Keeps the test from passing mostly on empty runs.
    EXPECT_GT(tried, 5000);
}

// sqrt(s) <= r exactly when s <= SquaredReach(r): on the quarter-integral squared distances of the
// apertures, next to the reach itself and for the radii without any.
TEST(SquaredReach, HoldsExactlyTheDistancesWithinTheRadius) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> radius(0, 120);
    for (int i = 0; i < 3000; ++i) {
        const double r = i < 1000 ? i / 20.0 + (i % 7) * 0.05 : radius(random);
        const double reach = SquaredReach(r);
        EXPECT_LE(std::sqrt(reach), r) << r;
        // With the check above, this pins the reach to the largest double whose rounded root is
        // still within r.
        EXPECT_GT(std::sqrt(std::nextafter(reach, 1e300)), r) << r;
        // Quarter steps from a whole number are exact in binary: r = 5 tries 23 to 27, 25 itself
        // included.
        for (double s = std::max(0.0, std::floor(r * r) - 2); s <= r * r + 2; s += 0.25) {
            EXPECT_EQ(std::sqrt(s) <= r, s <= reach) << r << " " << s;
        }
    }
    // A negative reach admits no squared distance, while a zero one still admits the centre.
    EXPECT_LT(SquaredReach(-1), 0);
    EXPECT_LT(SquaredReach(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(SquaredReach(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    EXPECT_EQ(SquaredReach(0), 0);
}
