#include "core/LibNumeric.h"
#include "core/LibRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(Numeric, MappingsKeepY0AtTheSmallerBound) {
    EXPECT_DOUBLE_EQ(LinearMap(10, 0, 10, 0, 100), 100);
    EXPECT_DOUBLE_EQ(LinearMap(10, 0, 0, 0, 100), 0);
    EXPECT_DOUBLE_EQ(LinearMap(5, 5, 5, 1, 2), 1);
    EXPECT_DOUBLE_EQ(LinearMap(5, 5, 6, 1, 2), 2);
    for (double x : {0.0, 0.3, 0.7, 1.0}) EXPECT_NEAR(LogMap(0, 1, ExpMap(0, 1, x, 0, 1, 3), 0, 1, 3), x, 1e-12);
    EXPECT_NEAR(ExpMap(0, 1, 0.5, 0, 1, 3), (std::exp(1.5) - 1) / (std::exp(3) - 1), 1e-12);
}

TEST(Numeric, ClampsAndGuards) {
    EXPECT_EQ(IntClamp(5, 10, 0), 0);
    EXPECT_EQ(SingleClamp(5, 10, 0), 0);
    EXPECT_EQ(SafeExp(-51), 0);
    EXPECT_EQ(SafeExp(100), std::exp(50.0));
}

TEST(Numeric, RoundingIsHalfToEven) {
    const struct {
        double x;
        int64_t r;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.5000001, 3}, {3e9, 2000000000}};
    for (const auto& c : cases) EXPECT_EQ(SafeRound(c.x), c.r) << c.x;
    EXPECT_EQ(RoundSingle(2.5f), 2.0f);
    EXPECT_EQ(RoundSingle(3e9f), 3e9f);
    EXPECT_EQ(RoundDouble(-3.5), -4.0);
    EXPECT_EQ(RoundClamp(7.5, 0, 100), 8);
    EXPECT_NEAR(RoundToDigit(-2, 1.234567), 1.23, 1e-15);
    EXPECT_EQ(RoundToDigit(3, 12345), 12000);
}

// Meeus, Astronomical Algorithms, chapter 7.
TEST(Numeric, JulianDatesAgainstPublishedExamples) {
    const struct {
        int y, m;
        double d, jd;
    } cases[] = {
        {2000, 1, 1.5, 2451545.0}, {1999, 1, 1.0, 2451179.5}, {1987, 1, 27.0, 2446822.5},
        {1987, 6, 19.5, 2446966.0}, {1988, 1, 27.0, 2447187.5}, {1988, 6, 19.5, 2447332.0},
        {1900, 1, 1.0, 2415020.5}, {1600, 1, 1.0, 2305447.5}, {1600, 12, 31.0, 2305812.5},
        {837, 4, 10.3, 2026871.8}, {-123, 12, 31.0, 1676496.5}, {-122, 1, 1.0, 1676497.5},
        {-1000, 7, 12.5, 1356001.0}, {-1000, 2, 29.0, 1355866.5}, {-1001, 8, 17.9, 1355671.4},
        {-4712, 1, 1.5, 0.0}, {1957, 10, 4.81, 2436116.31}, {333, 1, 27.5, 1842713.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(CalendarToJulianDate(c.y, c.m, c.d), c.jd, 1e-9) << c.y << "-" << c.m;
        int y = 0, m = 0;
        double d = 0;
        JulianDateToCalendar(y, m, d, c.jd);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_NEAR(d, c.d, 1e-6);
    }
}

TEST(Numeric, GregorianReformIsOneDay) {
    EXPECT_DOUBLE_EQ(CalendarToJulianDate(1582, 10, 15) - CalendarToJulianDate(1582, 10, 4), 1.0);
    int y, m;
    double d;
    JulianDateToCalendar(y, m, d, 2299160.5);
    EXPECT_EQ(y * 10000 + m * 100 + static_cast<int>(d), 15821015);
    JulianDateToCalendar(y, m, d, 2299159.5);
    EXPECT_EQ(y * 10000 + m * 100 + static_cast<int>(d), 15821004);
    JulianDateToCalendar(y, m, d, -100);
    EXPECT_LT(y, -4712);
    EXPECT_NEAR(CalendarToJulianDate(y, m, d), -100, 1e-6);
}

TEST(Numeric, TimeAndGenerator) {
    EXPECT_TRUE(TimeReached(1000, 1000.4));
    EXPECT_FALSE(TimeReached(1000, 2000));
    EXPECT_TRUE(TimeReached(0, 2e9));
    EXPECT_NEAR(JulianDateNow(), DateTimeToJulianDate(NowUTC()), 1e-6);
    EXPECT_GT(JulianDateNow(), 2460000.0);
    uint32_t seed = 1, copy = 1;
    EXPECT_EQ(LcgRandom(1, seed), 0);
    EXPECT_NE(seed, 1u);
    LcgRandom(0, copy);
    EXPECT_EQ(seed, copy);
    for (int i = 0; i < 1000; ++i) {
        const int r = LcgRandom(7, seed);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 7);
    }
    EXPECT_EQ(RgbToBgr(0x123456), 0x563412u);
    EXPECT_EQ(SubtractColors(0x102030, 0x201010), 0x001020u);
}

TEST(Numeric, RunTimeGeneratorRepeatsFromItsSeed) {
    SetRandomSeed(61821);
    std::vector<double> first;
    for (int i = 0; i < 100; ++i) first.push_back(RandomUniform());
    SetRandomSeed(61821);
    for (double v : first) EXPECT_EQ(RandomUniform(), v);
    double sum = 0, squares = 0;
    constexpr int kDraws = 20000;
    for (int i = 0; i < kDraws; ++i) {
        const double v = RandomNormal(2);
        sum += v;
        squares += v * v;
    }
    EXPECT_NEAR(sum / kDraws, 0, 0.05);
    EXPECT_NEAR(std::sqrt(squares / kDraws), 2, 0.05);
}
