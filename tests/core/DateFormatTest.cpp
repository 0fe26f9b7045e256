#include "core/LibDateFormat.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(DateFormat, ProgramLettersFromTheJulianDate) {
    // 2024-03-05 14:07:09.250 UT.
    const double jd = 2460374.5 + (14 * 3600 + 7 * 60 + 9.25) / 86400.0;
    const struct {
        const char* format;
        const char* expected;
    } cases[] = {
        {"yy/mm/dd hh:nn:ss", "24/03/05 14:07:09"},
        // An mm after an hour is minutes, also with a separator between.
        {"hh:mm", "14:07"},
        {"h:m d.m.yyyy", "14:7 5.3.2024"},
        {"YYYY-MM-DD", "2024-03-05"},
        {"s.zzz z", "9.250 250"},
        {"[dd] at nn", "[05] at 07"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatJulianDate(c.format, jd), c.expected) << c.format;
}

TEST(DateFormat, CalendarEdges) {
    EXPECT_EQ(FormatJulianDate("yyyy-mm-dd hh:nn:ss", 2415018.5), "1899-12-30 00:00:00");
    EXPECT_EQ(FormatJulianDate("yyyy-mm-dd", 2451603.5), "2000-02-29");
    EXPECT_EQ(FormatJulianDate("yyyy-mm-dd hh:nn", 2451603.4999999), "2000-02-28 23:59");
    EXPECT_EQ(FormatJulianDate("yyyy-mm-dd", 0), "");
    EXPECT_EQ(FormatJulianDate("yyyy", std::nan("")), "");
}
