#include "engine/PatternFinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace {
struct TPoint {
    double x, y;
};

std::vector<TPoint> RandomPoints(int n, uint32_t seed, double size = 1000) {
    std::mt19937 generator(seed);
    std::vector<TPoint> points;
    for (int i = 0; i < n; ++i) points.push_back({size * (generator() / 4294967296.0), size * (generator() / 4294967296.0)});
    return points;
}

// Scale s, rotation by angle (radians, counter-clockwise), then a shift.
TPoint Moved(const TPoint& p, double s, double angle, double tx, double ty) {
    return {s * (std::cos(angle) * p.x - std::sin(angle) * p.y) + tx, s * (std::sin(angle) * p.x + std::cos(angle) * p.y) + ty};
}

void AddAll(TPatternFinder& finder, const std::vector<TPoint>& points, bool tagged) {
    for (std::size_t i = 0; i < points.size(); ++i)
        finder.AddStar(static_cast<float>(points[i].x), static_cast<float>(points[i].y), static_cast<float>(i) / 100,
                       tagged ? static_cast<uint32_t>(i + 1000) : 0, tagged ? static_cast<uint32_t>(i + 2000) : 0);
}
} // namespace

TEST(PatternFinder, SimilarityFromTwoPointsMapsThePairExactly) {
    const TSimilarity t = SimilarityFromTwoPoints(10, 20, 110, 20, 5, 5, 5, 205);
    // Turned by 90 degrees and scaled by 2: X' = -2 y + ..., A = 0, B = -2.
    EXPECT_NEAR(t.A, 0, 1e-6);
    EXPECT_NEAR(t.B, -2, 1e-6);
    double x = 0, y = 0;
    t.Map(10, 20, x, y);
    EXPECT_NEAR(x, 5, 1e-4);
    EXPECT_NEAR(y, 5, 1e-4);
    t.Map(110, 20, x, y);
    EXPECT_NEAR(x, 5, 1e-4);
    EXPECT_NEAR(y, 205, 1e-4);
    EXPECT_DOUBLE_EQ(FloatDistance(0, 0, 3, 4), 5);
}

TEST(PatternFinder, IdenticalSetsGiveTheIdentity) {
    const auto points = RandomPoints(12, 3);
    TPatternFinder finder;
    AddAll(finder, points, false);
    finder.SetReferenceStars(12, false, 100);
    AddAll(finder, points, true);
    finder.SetTargetStars(100, 0.9, 100);
    finder.Search(2, 5, 1.05, 0.95);
    EXPECT_FLOAT_EQ(finder.Score(), 12);
    EXPECT_NEAR(finder.Transform().A, 1, 1e-6);
    EXPECT_NEAR(finder.Transform().B, 0, 1e-6);
    EXPECT_NEAR(finder.Transform().Tx, 0, 1e-3);
    const auto matches = finder.GetMatches(30);
    ASSERT_EQ(matches.size(), 12u);
    for (std::size_t i = 0; i < matches.size(); ++i) EXPECT_EQ(matches[i].Tag1, 1000 + i);
    EXPECT_EQ(finder.GetMatches(4).size(), 5u);
}

TEST(PatternFinder, FindsAScaledTurnedShiftedSetAmongOthers) {
    for (int targets : {10, 11, 40, 120}) {
        const auto reference = RandomPoints(10, 17);
        std::vector<TPoint> target;
        for (const TPoint& p : reference) target.push_back(Moved(p, 1.07, 2.5, 300, -120));
        // Unrelated stars, brighter or fainter than the matching ones.
        for (const TPoint& p : RandomPoints(targets - 10, 99, 1500)) target.push_back(p);
        TPatternFinder finder;
        AddAll(finder, reference, false);
        finder.SetReferenceStars(10, false, 150);
        for (std::size_t i = 0; i < target.size(); ++i)
            finder.AddStar(static_cast<float>(target[i].x), static_cast<float>(target[i].y),
                           static_cast<float>((i * 37) % target.size()) / 100, static_cast<uint32_t>(i), 0);
        finder.SetTargetStars(static_cast<int>(target.size()), 0.8, 150);
        finder.Search(2, 180, 1.2, 0.8);
        SCOPED_TRACE(targets);
        EXPECT_GT(finder.Score(), 9.9);
        EXPECT_NEAR(finder.Transform().A, 1.07 * std::cos(2.5), 1e-4);
        EXPECT_NEAR(finder.Transform().B, -1.07 * std::sin(2.5), 1e-4);
        // The inverse takes the target back onto the reference.
        double x = 0, y = 0;
        finder.InverseTransform().Map(target[3].x, target[3].y, x, y);
        EXPECT_NEAR(x, reference[3].x, 1e-2);
        EXPECT_NEAR(y, reference[3].y, 1e-2);
        const auto matches = finder.GetMatches(30);
        ASSERT_EQ(matches.size(), 10u);
        for (std::size_t i = 0; i < matches.size(); ++i) EXPECT_EQ(matches[i].Tag1, i);
    }
}

TEST(PatternFinder, ScoreFallsWithTheDistanceOfAMatch) {
    auto reference = RandomPoints(6, 8);
    std::vector<TPoint> target = reference;
    // Star 5 lands 10 pixels off: it adds 1 - 10 / 20.
    target[5].x += 6;
    target[5].y += 8;
    TPatternFinder finder;
    AddAll(finder, reference, false);
    finder.SetReferenceStars(6, false, 50);
    AddAll(finder, target, false);
    finder.SetTargetStars(6, 0.9, 50);
    finder.Search(25, 0, 1.01, 0.99);
    EXPECT_NEAR(finder.Score(), 5.5, 0.05);
}

TEST(PatternFinder, SegmentLengthsOutsideTheScaleLimitsAreNotTried) {
    auto run = [](double largest, double smallest) {
        TPatternFinder finder;
        finder.AddStar(0, 0, 0, 0, 0);
        finder.AddStar(100, 0, 0, 0, 0);
        finder.SetReferenceStars(2, false, 10);
        finder.AddStar(0, 0, 0, 0, 0);
        finder.AddStar(103, 0, 0, 0, 0);
        finder.SetTargetStars(2, 0.5, 10);
        finder.Search(2, 10, largest, smallest);
        return finder.Score();
    };
    EXPECT_EQ(run(1.02, 0.98), 0);
    EXPECT_EQ(run(1.04, 0.98), 2);
}

TEST(PatternFinder, LimitsAndRefusedScales) {
    TPatternFinder finder;
    for (int i = 0; i < 1005; ++i) finder.AddStar(static_cast<float>(i % 40), static_cast<float>(i / 40), 0, 0, 0);
    finder.SetTargetStars(5000, 1, 0);
    EXPECT_EQ(finder.TargetStars().size(), 1000u);
    for (int i = 0; i < 60; ++i) finder.AddStar(static_cast<float>(i), 0, 0, 0, 0);
    finder.SetReferenceStars(60, true, 0);
    EXPECT_EQ(finder.ReferenceStars().size(), 50u);
    auto message = [&](double largest, double smallest) -> std::string {
        try {
            finder.Search(1, 1, largest, smallest);
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ(message(1.1, 1.0), "Find smin");
    EXPECT_EQ(message(1.1, 0.001), "Find smin");
    EXPECT_EQ(message(1.0, 0.9), "Find smax");
    EXPECT_EQ(message(101, 0.9), "Find smax");
    finder.Clear();
    EXPECT_TRUE(finder.ReferenceStars().empty());
    EXPECT_EQ(finder.Score(), 0);
}
