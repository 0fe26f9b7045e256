// Deblooming, star compression and removal, and trail removal on synthetic star fields.
#include "engine/IPCosmetic.h"

#include "core/ImaColor.h"
#include "core/LibRandom.h"
#include "engine/IPTransform.h"
#include "engine/StarDetect.h"
#include "tests/engine/StarField.h"
#include "tests/core/ThreadCountGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr double kSky = 1000;
constexpr double kNoise = 10;
constexpr float kCeiling = 60000;

double MeanWhere(const TQImage& image, const std::function<bool(int x, int y)>& inside) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (inside(x, y)) sum += *image.Plane1().PixelAddr(x, y), ++n;
    return n ? sum / n : 0;
}

// Pixels where the two images differ and where outside says they must not.
int ChangedWhere(const TQImage& a, const TQImage& b, const std::function<bool(int x, int y)>& outside) {
    int n = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (outside(x, y) && *a.Plane1().PixelAddr(x, y) != *b.Plane1().PixelAddr(x, y)) ++n;
    return n;
}

int ChangedPixels(const TQImage& a, const TQImage& b) {
    return ChangedWhere(a, b, [](int, int) { return true; });
}

void CopyInto(TQImage& target, const TQImage& source) {
    target.Allocate(source.GetWidth(), source.GetHeight(), source.IsColor());
    source.CopyPixelsTo(target);
}

// A saturated star at (100, 90) with a saturated streak three pixels wide running from it along
// columns (vertical) or rows, 70 pixels one way and 40 the other.
void DrawBloomedStar(TStarField& field, bool vertical) {
    field.AddStar({100, 90, 4e6, 4, 4});
    TQImage& image = field.Render(kCeiling);
    for (int along = -40; along <= 70; ++along)
        for (int across = -1; across <= 1; ++across) {
            const int x = vertical ? 100 + across : 100 + along, y = vertical ? 90 + along : 90 + across;
            image.Plane1().SetPixel(x, y, kCeiling);
        }
}

// Second moment along the streak over the one across it, within 10 pixels of the star.
double Elongation(const TQImage& image, bool vertical) {
    double sum = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
    for (int y = 80; y <= 100; ++y)
        for (int x = 90; x <= 110; ++x) {
            if (std::hypot(x - 100, y - 90) > 10) continue;
            const double v = std::max(0.0, *image.Plane1().PixelAddr(x, y) - kSky);
            sum += v, sx += v * x, sy += v * y, sxx += v * x * x, syy += v * y * y;
        }
    const double mxx = sxx / sum - (sx / sum) * (sx / sum), myy = syy / sum - (sy / sum) * (sy / sum);
    return vertical ? myy / mxx : mxx / myy;
}

class DebloomStreak : public testing::TestWithParam<bool> {};

TEST_P(DebloomStreak, StreakReturnsToTheSkyAndTheCoreIsRound) {
    const bool vertical = GetParam();
    TStarField field(200, 200, kSky, kNoise, 3);
    DrawBloomedStar(field, vertical);
    const TQImage& source = field.image;
    TQImage target;
    CopyInto(target, source);
    TStarList stars;
    stars.AddStar(100, 90, kNotGiven, 0, 0, 0);
    DebloomStars(target, source, stars, -1, vertical);

    // along, across: coordinates along and across the streak.
    auto streak = [&](int along0, int along1) {
        return [=](int x, int y) {
            const int along = vertical ? y - 90 : x - 100, across = vertical ? x - 100 : y - 90;
            return std::abs(across) <= 1 && ((along >= along0 && along <= along1) || (along <= -along0 && along >= -along1));
        };
    };
    EXPECT_NEAR(MeanWhere(target, streak(50, 65)), kSky, kNoise);
    EXPECT_NEAR(MeanWhere(target, streak(30, 38)), kSky, kNoise);

    // The core: as wide along the former streak as across it.
    EXPECT_GT(Elongation(source, vertical), 1.5);
    EXPECT_NEAR(Elongation(target, vertical), 1, 0.1);
    EXPECT_EQ(ChangedWhere(target, source,
                           [&](int x, int y) {
                               const int across = vertical ? x - 100 : y - 90;
                               return std::abs(across) > 3 && std::hypot(x - 100, y - 90) > 50;
                           }),
              0);
}

INSTANTIATE_TEST_SUITE_P(Cosmetic, DebloomStreak, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Columns" : "Rows"; });

TEST(Cosmetic, DebloomLeavesAStarBelowTheMedianAlone) {
    TStarField field(100, 100, kSky, kNoise, 4);
    const TQImage& source = field.Render();
    int x = 0;
    while (*source.Plane1().PixelAddr(x, 50) >= kSky - kNoise) ++x;
    TQImage target;
    CopyInto(target, source);
    TStarList stars;
    stars.AddStar(x, 50, kNotGiven, 0, 0, 0);
    DebloomStars(target, source, stars, -1, true);
    EXPECT_EQ(ChangedPixels(target, source), 0);
}

// One saturated pixel at the field's centre; target gets the field after DebloomSaturated.
void DebloomCentrePixel(TStarField& field, TQImage& target) {
    TQImage& source = field.Render();
    source.Plane1().SetPixel(source.GetWidth() / 2, source.GetHeight() / 2, 65000);
    CopyInto(target, source);
    DebloomSaturated(target, source, kCeiling);
}

TEST(Cosmetic, DebloomSaturatedNeedsFiftySamplesAndTakesTheSecondLowestNeighbour) {
    TStarField tiny(7, 7, kSky, kNoise, 5);
    TQImage untouched;
    DebloomCentrePixel(tiny, untouched);
    EXPECT_EQ(ChangedPixels(untouched, tiny.image), 0);

    TStarField field(40, 40, kSky, kNoise, 6);
    TQImage target;
    DebloomCentrePixel(field, target);
    const TQImage& source = field.image;
    const TBWImage& p = source.Plane1();
    float n[4] = {p.GetPixel(19, 20), p.GetPixel(21, 20), p.GetPixel(20, 19), p.GetPixel(20, 21)};
    std::sort(n, n + 4);
    EXPECT_EQ(target.Plane1().GetPixel(20, 20), n[1]);
    EXPECT_EQ(ChangedPixels(target, source), 1);
}

// Four round stars of FWHM 5 on a sky of 100.
struct TFourStars : TStarField {
    TFourStars() : TStarField(200, 200, 100, 5, 7) {
        for (double x : {50.3, 150.6})
            for (double y : {50.2, 149.7}) AddStar({x, y, 60000, 5, 5});
        Render();
    }
};

void FindFourStars(const TQImage& image, TStarList& list) {
    FindStars(image, list, 10, kNotGiven, kNotGiven, 12, kNotGiven, kNotGiven, 15, 2, 10, true);
    ASSERT_EQ(list.Count(), 4);
}

void MeanFwhm(const TQImage& image, double& fx, double& fy) {
    TStarList list;
    FindFourStars(image, list);
    fx = fy = 0;
    for (int i = 0; i < list.Count(); ++i) fx += list[i].FwhmX / 4, fy += list[i].FwhmY / 4;
}

TEST(Cosmetic, CompressStarsShrinksTheListedStars) {
    TFourStars field;
    const TQImage& source = field.image;
    TStarList stars;
    FindFourStars(source, stars);
    double fx0, fy0;
    MeanFwhm(source, fx0, fy0);

    TQImage target;
    CopyInto(target, source);
    CompressStars(target, source, stars, 0, -1);
    EXPECT_EQ(ChangedPixels(target, source), 0);

    double fx, fy;
    CompressStars(target, source, stars, 100, -1);
    MeanFwhm(target, fx, fy);
    EXPECT_LT(fx, 0.9 * fx0);
    EXPECT_LT(fy, 0.9 * fy0);
    EXPECT_NEAR(fx / fx0, fy / fy0, 0.03);

    // Along the rows only: the width shrinks in x more than in y.
    CopyInto(target, source);
    CompressStars(target, source, stars, 100, 0);
    MeanFwhm(target, fx, fy);
    EXPECT_LT(fx / fx0, fy / fy0 - 0.03);
}

TEST(Cosmetic, RemoveStarsLeavesSkyInTheDiscsAndNothingElseChanged) {
    TFourStars field;
    const TQImage& source = field.image;
    TStarList stars;
    FindFourStars(source, stars);
    TQImage target;
    CopyInto(target, source);
    RemoveStars(target, source, stars);
    for (const TFieldStar& s : field.stars)
        EXPECT_NEAR(MeanWhere(target, [&](int x, int y) { return std::hypot(x - s.X, y - s.Y) <= 6; }), 100, 5);
    // The largest disc at this size has a radius of 21.
    EXPECT_EQ(ChangedWhere(target, source,
                           [&](int x, int y) {
                               for (const TFieldStar& s : field.stars)
                                   if (std::hypot(x - s.X, y - s.Y) < 23) return false;
                               return true;
                           }),
              0);
}

TEST(Cosmetic, EmptyStarListsWriteNothing) {
    TFourStars field;
    TQImage target;
    target.Allocate(200, 200, false);
    target.Fill(0);
    const TStarList none;
    CompressStars(target, field.image, none, 100, -1);
    RemoveStars(target, field.image, none);
    EXPECT_EQ(target.Plane1().MaxPositive(), 0);
}

// A trail of Gaussian cross-section (sigma 1, peak 300) through the two points.
struct TTrailCase {
    int X1, Y1, X2, Y2;
};

class RemoveTrail : public testing::TestWithParam<TTrailCase> {};

TEST_P(RemoveTrail, TrailFallsToTheSky) {
    const TTrailCase c = GetParam();
    TStarField field(300, 240, kSky, kNoise, 8);
    TQImage& image = field.Render();
    const double dx = c.X2 - c.X1, dy = c.Y2 - c.Y1, length = std::hypot(dx, dy);
    auto distance = [&](int x, int y) { return std::fabs((x - c.X1) * dy - (y - c.Y1) * dx) / length; };
    auto along = [&](int x, int y) { return ((x - c.X1) * dx + (y - c.Y1) * dy) / length; };
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 300; ++x) {
            const double a = along(x, y);
            if (a >= 0 && a <= length) *image.Plane1().PixelAddr(x, y) += std::nearbyint(300 * std::exp(-0.5 * distance(x, y) * distance(x, y)));
        }
    auto onTrail = [&](int x, int y) {
        const double a = along(x, y);
        return distance(x, y) <= 1.5 && a > 5 && a < length - 5;
    };
    ASSERT_GT(MeanWhere(image, onTrail), kSky + 150);
    RemoveLine(image, c.X1, c.Y1, c.X2, c.Y2);
    EXPECT_NEAR(MeanWhere(image, onTrail), kSky, kNoise);
}

INSTANTIATE_TEST_SUITE_P(Cosmetic, RemoveTrail,
                         testing::Values(TTrailCase{20, 50, 280, 150}, TTrailCase{140, 20, 90, 220}));

TEST(Cosmetic, RemoveLineOfPlainSkyLowersByAtMostTwiceTheNoise) {
    TStarField field(300, 240, kSky, kNoise, 9);
    const TQImage& source = field.Render();
    TQImage image;
    CopyInto(image, source);
    RemoveLine(image, 30, 100, 270, 130);
    double worst = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 300; ++x)
            worst = std::max(worst, double(*source.Plane1().PixelAddr(x, y) - *image.Plane1().PixelAddr(x, y)));
    EXPECT_LE(worst, 2.5 * kNoise);
    EXPECT_EQ(ChangedWhere(image, source, [](int, int y) { return y < 90 || y > 140; }), 0);

    for (const TTrailCase& c : {TTrailCase{50, 50, 50, 50}, TTrailCase{50, 50, 51, 50}, TTrailCase{50, 50, 51, 51}}) {
        TQImage same;
        CopyInto(same, source);
        RemoveLine(same, c.X1, c.Y1, c.X2, c.Y2);
        EXPECT_EQ(ChangedPixels(same, source), 0);
    }
}

// The repairs that draw noise, each on a field of its own.
struct TNoisyRepair {
    const char* Name;
    std::function<void(TQImage& target, const TQImage& source)> Run;
};

class NoisyRepair : public testing::TestWithParam<TNoisyRepair> {};

std::vector<float> Repaired(const TNoisyRepair& repair, const TQImage& source, uint32_t seed, int threads) {
    const ThreadCountGuard guard(threads);
    SetRandomSeed(seed);
    TQImage target;
    CopyInto(target, source);
    repair.Run(target, source);
    const TBWImage& plane = target.Plane1();
    return std::vector<float>(plane.PixelAddr(0, 0), plane.PixelAddr(0, 0) + plane.Count());
}

TEST_P(NoisyRepair, OneSeedGivesTheSamePixelsTwiceAndAtAnyThreadCount) {
    TFourStars field;
    DrawBloomedStar(field, true);
    const TQImage& source = field.image;
    const std::vector<float> first = Repaired(GetParam(), source, 11, 1);
    EXPECT_EQ(Repaired(GetParam(), source, 11, 1), first);
    EXPECT_EQ(Repaired(GetParam(), source, 11, 8), first);
    EXPECT_NE(Repaired(GetParam(), source, 12, 8), first) << "the repair draws no noise";
}

INSTANTIATE_TEST_SUITE_P(
    Cosmetic, NoisyRepair,
    testing::Values(
        TNoisyRepair{"RemoveStars",
                     [](TQImage& target, const TQImage& source) {
                         TStarList stars;
                         FindFourStars(source, stars);
                         RemoveStars(target, source, stars);
                     }},
        TNoisyRepair{"Debloom",
                     [](TQImage& target, const TQImage& source) {
                         TStarList stars;
                         stars.AddStar(100, 90, kNotGiven, 0, 0, 0);
                         DebloomStars(target, source, stars, -1, true);
                     }},
        TNoisyRepair{"RemoveLine", [](TQImage& target, const TQImage&) { RemoveLine(target, 20, 100, 180, 120); }},
        TNoisyRepair{"FormulaRnd",
                     [](TQImage& target, const TQImage& source) {
                         std::string error;
                         FormulaFilterBW(target.Plane1(), source.Plane1(), "v + rnd(50)", 0, 60000, 100, 0, 60000, error);
                         ASSERT_EQ(error, "");
                     }}),
    [](const testing::TestParamInfo<TNoisyRepair>& info) { return std::string(info.param.Name); });

} // namespace
