/*
 * Checks how targets are put into an observing order: bands of 15 degrees of right ascension, a
 * sort that runs up one band and down the next, and a random exchange step that shortens the path.
 * Targets go in through Add, are ordered by Sort, then improved by Optimize, and are read back by
 * position. PathCost measures the result before and after.
 */
#include "plugin/devices/uEquSorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<float> Decs(const TEquSorter& sorter) {
    std::vector<float> decs;
    for (int n = 0; n < sorter.Count(); ++n) decs.push_back(sorter.Item(n).Dec);
    return decs;
}

TEST(EquSorter, SortsEvenBandsSouthToNorthAndOddBandsNorthToSouth) {
    TEquSorter sorter(1);
    // Band 11 first in the input, band 10 after it: band 10 must lead.
    for (const double dec : {10.0, -20.0, 40.0}) sorter.Add("b11", 11.5 * 15, dec);
    for (const double dec : {10.0, -20.0, 40.0}) sorter.Add("b10", 10 * 15, dec);
    sorter.Sort();
    // Band 10 rises to 40 and band 11 starts at 40 and falls, so the path crosses from band to
    // band without a jump in declination.
    EXPECT_EQ(Decs(sorter), (std::vector<float>{-20, 10, 40, 40, 10, -20}));
    EXPECT_EQ(sorter.Item(0).Band, 10);
    EXPECT_EQ(sorter.Item(5).Band, 11);
}

TEST(EquSorter, BandsAreClampedToTheDay) {
    TEquSorter sorter(1);
    const double ras[] = {-10, 0, 14.99, 15, 359.9, 400, std::numeric_limits<double>::quiet_NaN()};
    const int bands[] = {0, 0, 0, 1, 23, 23, 0};
    for (const double ra : ras) sorter.Add("t", ra, 0);
    // 14.99 / 15 stays in band 0 and 15 / 15 opens band 1; -10 and 400 go to the end bands, and a
    // NaN to band 0.
    for (int n = 0; n < sorter.Count(); ++n) EXPECT_EQ(sorter.Item(n).Band, bands[n]) << ras[n];
    sorter.Add("nan", 10, std::numeric_limits<double>::quiet_NaN());
    sorter.Sort(); // must not break on the NaN key
    // The NaN declination is expected last of all, behind the targets of band 23, though its right
    // ascension of 10 lies in band 0.
    EXPECT_TRUE(std::isnan(sorter.Item(sorter.Count() - 1).Dec));
}

TEST(EquSorter, StepAndPathCosts) {
    TEquSorter sorter(1);
    sorter.Add("a", 10, 0);
    sorter.Add("b", 18, 4);   // m = 8, s = 4: c = 8.5, cost 8.5 + 72.25 / 8
    sorter.Add("c", 18, 20);  // m = 16, s = 0: c = 16, cost 16 + 32
    // Both steps follow c + c * c / 8; for c = 16 that is 16 + 32 = 48.
    EXPECT_DOUBLE_EQ(StepCost(sorter.Item(0), sorter.Item(1)), 8.5 + 72.25 / 8);
    EXPECT_DOUBLE_EQ(StepCost(sorter.Item(2), sorter.Item(1)), 48);
    EXPECT_DOUBLE_EQ(sorter.PathCost(0, 1), 8.5 + 72.25 / 8 + 48);
    // Both arguments number steps and are inclusive: step n leads from target n to n + 1. Here 0
    // to 1 covers all three targets, ends out of range are clamped, and a last step before the
    // first costs 0.
    EXPECT_DOUBLE_EQ(sorter.PathCost(-5, 99), sorter.PathCost(0, 1));
    EXPECT_DOUBLE_EQ(sorter.PathCost(1, 1), 48);
    EXPECT_EQ(sorter.PathCost(1, 0), 0);
}

TEST(EquSorter, OptimizeLeavesThreeTargetsAlone) {
    TEquSorter sorter(7);
    sorter.Add("a", 150, 40);
    sorter.Add("b", 151, -20);
    sorter.Add("c", 152, 10);
    sorter.Optimize();
    // Sort was not called, so this is the order of the Add calls.
    EXPECT_EQ(Decs(sorter), (std::vector<float>{40, -20, 10}));
}

TEST(EquSorter, OptimizeNeverLengthensThePathAndKeepsEveryTarget) {
    for (const uint32_t seed : {1u, 2u, 3u}) {
        TEquSorter sorter(seed);
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> ra(0, 360), dec(-90, 90);
        for (int n = 0; n < 300; ++n) sorter.Add(std::to_string(n), ra(random), dec(random));
        sorter.Sort();
        const double before = sorter.PathCost(0, sorter.Count());
        std::vector<int> bands;
        for (int n = 0; n < sorter.Count(); ++n) bands.push_back(sorter.Item(n).Band);
        sorter.Optimize();
        const double after = sorter.PathCost(0, sorter.Count());
        EXPECT_LT(after, before * 0.99) << seed; // the band order leaves room for exchanges
        std::vector<bool> seen(300);
        for (int n = 0; n < sorter.Count(); ++n) {
            // Positions are compared, not targets: an exchange across bands would change the band
            // found at n.
            EXPECT_EQ(sorter.Item(n).Band, bands[n]); // exchanges stay within a band
            seen[std::stoi(sorter.Item(n).Name)] = true;
        }
        // The names are the numbers 0 to 299, so a lost or doubled target leaves one flag unset.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 300);
    }
}

TEST(EquSorter, OptimizeFollowsItsSeed) {
    const auto run = [](uint32_t seed) {
        TEquSorter sorter(seed);
        std::mt19937 random(5);
        std::uniform_real_distribution<double> ra(0, 360), dec(-90, 90);
        for (int n = 0; n < 100; ++n) sorter.Add("t", ra(random), dec(random));
        sorter.Sort();
        sorter.Optimize();
        return Decs(sorter);
    };
    // The targets come from a fixed generator seed, so both runs start from the same input and may
    // differ by the sorter's seed alone.
    EXPECT_EQ(run(11), run(11));
}

} // namespace
