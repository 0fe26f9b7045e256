#include "engine/StarList.h"

#include "engine/LibLinearSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

TEST(StarList, IdentifiersContinueAsTheCapacityDoublesAndRestartAfterClear) {
    TStarList list;
    EXPECT_EQ(list.Capacity(), 20);
    for (int i = 0; i < 22; ++i) list.AddStar(i, 2 * i, 100, 7, 1, 10);
    EXPECT_EQ(list.Capacity(), 40);
    EXPECT_EQ(list[20].Id, 21);
    EXPECT_EQ(list[21].Id, 22);
    EXPECT_EQ(list[21].Y, 42);
    EXPECT_EQ(list[21].EPos, -1);
    EXPECT_EQ(list[21].EMag, -1);

    TStarItem given = list[3];
    given.Id = 777;
    list.Add(given);
    EXPECT_EQ(list[22].Id, 23);

    list.StarsPerImage = 4;
    TStarList copy;
    copy.AddStar(1, 1, 0, 1, 1, 1);
    list.CopyTo(copy);
    ASSERT_EQ(copy.Count(), 23);
    EXPECT_EQ(copy[0].Id, 1);
    EXPECT_EQ(copy[22].Id, 23);
    EXPECT_EQ(copy.StarsPerImage, 4);

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 40);
    list.AddStar(5, 5, 0, 1, 1, 1);
    EXPECT_EQ(list[0].Id, 1);
}

TEST(StarList, PositionIsTheRoundedCentroidOnlyWhenBothCoordinatesAreSet) {
    TStarList list;
    struct Case {
        float xc, yc;
        int32_t x, y;
    } cases[] = {{0, 30.7f, 10, 20}, {12.5f, 0, 10, 20}, {12.5f, 21.5f, 12, 22}, {-3, 21.5f, 10, 20}};
    for (const Case& c : cases) {
        TStarItem s = InitStarItem(10, 20, 0, 7, 1, 10);
        s.Xc = c.xc;
        s.Yc = c.yc;
        list.Add(s);
    }
    for (int i = 0; i < 4; ++i) {
        int32_t x = -1, y = -1;
        ASSERT_TRUE(list.GetPosition(i, x, y));
        EXPECT_EQ(x, cases[i].x) << i;
        EXPECT_EQ(y, cases[i].y) << i;
    }
    int32_t x, y;
    EXPECT_FALSE(list.GetPosition(4, x, y));
    EXPECT_FALSE(list.GetPosition(-1, x, y));
}

TEST(StarList, CatalogStarsAreAstrometricReferences) {
    TStarList list;
    list.AddCatalogStar(10.5, 11.5, 150.25, -20.5);
    const TStarItem& s = list[0];
    EXPECT_EQ(s.X, 10);
    EXPECT_EQ(s.Y, 12);
    EXPECT_FLOAT_EQ(s.Xc, 10.5f);
    EXPECT_DOUBLE_EQ(s.Ra, 150.25);
    EXPECT_DOUBLE_EQ(s.Dec, -20.5);
    EXPECT_TRUE(s.FlagA);
    EXPECT_EQ(s.R1, 0);
    EXPECT_EQ(s.Sky, 0);
}

TEST(StarList, DeleteSetCountAndNearStars) {
    TStarList list;
    list.AddStar(100, 100, 0, 7, 1, 10);
    list.AddStar(101, 99, 0, 7, 1, 10);
    list.AddStar(200, 50, 0, 7, 1, 10);
    EXPECT_EQ(list.FindNear(103, 98, 2), 1);
    EXPECT_EQ(list.FindNear(103, 98, 1), -1);
    EXPECT_TRUE(list.DeleteNear(100, 100));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].X, 101);
    EXPECT_FALSE(list.DeleteNear(150, 150));

    list.Delete(7);
    list.Delete(-1);
    EXPECT_EQ(list.Count(), 2);
    list.SetCount(5);
    list.SetCount(-1);
    EXPECT_EQ(list.Count(), 2);
    list.SetCount(1);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].X, 101);
}

TEST(StarList, FlagsCountsAndTheObjectStar) {
    TStarList list;
    for (int i = 0; i < 4; ++i) list.AddStar(i, i, 0, 7, 1, 10);
    list[0].FlagA = true;
    list[1].FlagP = true;
    list[1].FlagA = true;
    EXPECT_EQ(list.CountAstrometric(), 2);
    EXPECT_EQ(list.CountPhotometric(), 1);
    EXPECT_EQ(list.FirstUnidentified(), 2);
    list.MarkObjectStar(2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list[i].Reference, i != 2);
    list.MarkObjectStar(9);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(list[i].Reference);
    list[2].FlagP = true; // identified photometrically only
    EXPECT_EQ(list.FirstUnidentified(), 3);
    for (int i = 0; i < 4; ++i) list[i].FlagA = true;
    EXPECT_EQ(list.FirstUnidentified(), -1);
}

TEST(StarList, SortByFluxKeepsEveryStarWhenAFluxIsNaN) {
    std::mt19937 generator(7);
    TStarList list;
    std::vector<double> fluxes;
    for (int i = 0; i < 500; ++i) {
        list.AddStar(i, 0, 0, 7, 1, 10);
        list[i].Adu = static_cast<double>(generator() % 50); // many equal values
        fluxes.push_back(list[i].Adu);
    }
    list[17].Adu = std::nan("");
    fluxes[17] = list[17].Adu;
    list.SortByFlux();
    // A value that does not compare leaves the order undefined but must not lose any star.
    std::vector<double> sorted;
    for (int i = 0; i < list.Count(); ++i)
        if (!std::isnan(list[i].Adu)) sorted.push_back(list[i].Adu);
    ASSERT_EQ(sorted.size(), 499u);
    std::vector<double> expected;
    for (double f : fluxes)
        if (!std::isnan(f)) expected.push_back(f);
    std::sort(expected.rbegin(), expected.rend());
    std::sort(sorted.rbegin(), sorted.rend());
    EXPECT_EQ(sorted, expected);
}

TEST(StarList, SortWithoutNaNIsDescending) {
    TStarList list;
    const double fluxes[] = {5, 9, 1, 9, 3, 7, 0, -2, 8};
    for (double f : fluxes) {
        list.AddStar(0, 0, 0, 7, 1, 10);
        list[list.Count() - 1].Adu = f;
    }
    list.SortByFlux();
    for (int i = 1; i < list.Count(); ++i) EXPECT_GE(list[i - 1].Adu, list[i].Adu);
}

TEST(StarList, MagnitudeFitFindsTheScaleOfNaturalLogarithms) {
    TStarList list;
    const double c0 = 21.3, c1 = -1.0857;
    const double fluxes[] = {1500, 12000, 80000, 400, 250000};
    for (int i = 0; i < 5; ++i) {
        list.AddStar(i, i, 0, 7, 1, 10);
        list[i].Adu = fluxes[i];
        list[i].Mag = c0 + c1 * std::log(fluxes[i]);
        list[i].FlagP = i != 3;
    }
    list[3].Mag = 5; // not a reference: ignored
    double c[2] = {1, 1};
    ASSERT_TRUE(list.FitMagnitudeScale(c));
    EXPECT_NEAR(c[0], c0, 1e-9);
    EXPECT_NEAR(c[1], c1, 1e-10);
    EXPECT_NEAR(FluxToMagnitude(c, 1000), c0 + c1 * std::log(1000.0), 1e-9);
    EXPECT_EQ(FluxToMagnitude(c, 0), -99);
    EXPECT_EQ(FluxToMagnitude(c, -5), -99);
}

TEST(StarList, MagnitudeFitFailsWithoutTwoDistinctReferences) {
    TStarList list;
    list.AddStar(0, 0, 0, 7, 1, 10);
    list[0].FlagP = true;
    list[0].Adu = 1000;
    list.AddStar(1, 1, 0, 7, 1, 10);
    double c[2] = {3, 4};
    EXPECT_FALSE(list.FitMagnitudeScale(c));
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[1], 0);
    list[1].FlagP = true;
    list[1].Adu = 1000; // same x twice: singular
    c[0] = c[1] = 3;
    EXPECT_FALSE(list.FitMagnitudeScale(c));
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[1], 0);
    list[1].Adu = -5; // x = -99
    list[1].Mag = 10;
    list[0].Mag = 10 - 1.0 * (std::log(1000.0) + 99);
    ASSERT_TRUE(list.FitMagnitudeScale(c));
    EXPECT_NEAR(c[1], -1, 1e-12);
}

TEST(StarList, GlobalListCopiesBothWays) {
    TStarList list;
    list.AddStar(3, 4, 0, 7, 1, 10);
    list.AddStar(5, 6, 0, 7, 1, 10);
    list.CopyToGlobal();
    EXPECT_EQ(GlobalStarList().Count(), 2);
    TStarList other;
    other.CopyFromGlobal();
    ASSERT_EQ(other.Count(), 2);
    EXPECT_EQ(other[1].X, 5);
    GlobalStarList().Clear();
}

TEST(LinearSystem, SolvesAndInvertsWithPivoting) {
    // Zero on the diagonal needs the pivot search; the inverse of this integer matrix is integral.
    const double a[16] = {0, 2, 1, 0, 1, 1, 0, 0, 2, 0, 1, 3, 0, 1, 0, 1};
    const double x[4] = {1, -2, 3, 0.5};
    double b[8];
    for (int r = 0; r < 4; ++r) {
        b[2 * r] = 0;
        for (int c = 0; c < 4; ++c) b[2 * r] += a[4 * r + c] * x[c];
        b[2 * r + 1] = 2 * b[2 * r];
    }
    double m[16];
    std::copy(a, a + 16, m);
    ASSERT_TRUE(SolveLinearSystem(m, 4, b, 2));
    for (int r = 0; r < 4; ++r) {
        EXPECT_NEAR(b[2 * r], x[r], 1e-12);
        EXPECT_NEAR(b[2 * r + 1], 2 * x[r], 1e-12);
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double p = 0;
            for (int k = 0; k < 4; ++k) p += a[4 * r + k] * m[4 * k + c];
            EXPECT_NEAR(p, r == c ? 1 : 0, 1e-12) << r << "," << c;
        }
}

TEST(LinearSystem, SingularAndUnusableSystemsAreRefused) {
    double singular[9] = {1, 2, 3, 2, 4, 6, 1, 0, 1};
    double b[3] = {1, 2, 3};
    EXPECT_FALSE(SolveLinearSystem(singular, 3, b, 1));
    double nan[4] = {std::nan(""), std::nan(""), std::nan(""), std::nan("")};
    double b2[2] = {1, 1};
    EXPECT_FALSE(SolveLinearSystem(nan, 2, b2, 1));
    double small[3] = {1, 0, 0};
    EXPECT_FALSE(SolveLinearSystem(small, 2, b2, 1));
}
