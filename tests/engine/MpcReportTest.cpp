#include "engine/MpcReport.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// The MPC's example observation of 2004 RA: 23 52 27.23 +00 39 29.0, V = 19.5 from code 691.
constexpr double kRa = (23 + 52 / 60.0 + 27.23 / 3600) * 15;
constexpr double kDec = (39 + 29.0 / 60) / 60;

// Columns first..last (1-based, as the format is published).
std::string Columns(const std::string& line, int first, int last) {
    return line.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
}
} // namespace

TEST(MpcLine, PublishedExample) {
    const std::string line = FormatMpcLine("     K04R00A", "C", "V", 2004, 9, 16.170727, kRa, kDec, 19.5, "691");
    EXPECT_EQ(line, "     K04R00A  C2004 09 16.17072 23 52 27.23 +00 39 29.0          19.5 V      691");
}

TEST(MpcLine, EveryFieldAtItsColumns) {
    struct TCase {
        const char* designation;
        const char* note;
        const char* band;
        double day, ra, dec, magnitude;
        const char* code;
        const char* date;   // 16-31
        const char* raText; // 33-43
        const char* decText; // 45-55
        const char* magText; // 66-71
        const char* codeText; // 73-80
    };
    const TCase cases[] = {
        {"C/2023 A3 (Tsuchinshan)", "", "R", 12.123456789, 0.0001, -0.5 / 3600, 50, "J95", "2023 04 12.12345",
         "00 00 00.02", "-00 00 00.5", "      ", "     J95"},
        {"1P", "K", "", 1.0, 359.99999999, -89.99999, 9.25, "Observatory code", "2023 04 01.00000", "00 00 00.00",
         "-90 00 00.0", " 9.2  ", "Observat"},
        {"", "", "GV", 31.99999999, 180, 45.25, -1.5, "", "2023 04 31.99999", "12 00 00.00", "+45 15 00.0",
         "-1.5 G", "        "},
    };
    for (const TCase& c : cases) {
        const std::string line = FormatMpcLine(c.designation, c.note, c.band, 2023, 4, c.day, c.ra, c.dec,
                                               c.magnitude, c.code);
        SCOPED_TRACE(line);
        ASSERT_EQ(line.size(), 80u);
        EXPECT_EQ(Columns(line, 1, 14), (std::string(c.designation) + std::string(14, ' ')).substr(0, 14));
        EXPECT_EQ(Columns(line, 15, 15), *c.note ? std::string(c.note) : " ");
        EXPECT_EQ(Columns(line, 16, 31), c.date);
        EXPECT_EQ(Columns(line, 32, 32), " ");
        EXPECT_EQ(Columns(line, 33, 43), c.raText);
        EXPECT_EQ(Columns(line, 44, 44), " ");
        EXPECT_EQ(Columns(line, 45, 55), c.decText);
        EXPECT_EQ(Columns(line, 56, 65), std::string(10, ' '));
        EXPECT_EQ(Columns(line, 66, 71), c.magText);
        EXPECT_EQ(Columns(line, 72, 72), " ");
        EXPECT_EQ(Columns(line, 73, 80), c.codeText);
    }
}

// Whole seconds that fall exactly on a hundred-thousandth of a day (every 108 s) keep their last
// digit when the day is summed from hours, minutes and seconds as the observation dialog does.
TEST(MpcLine, TimesOnAHundredThousandthOfADayKeepTheirLastDigit) {
    for (int s = 0; s < 86400; s += 108) {
        const double day = 17 + static_cast<double>(s / 3600) / 24 + static_cast<double>(s / 60 % 60) / 1440 +
                           static_cast<double>(s % 60) / 86400;
        const std::string line = FormatMpcLine("", "C", "", 2024, 3, day, 10, 10, 99, "500");
        EXPECT_EQ(Columns(line, 26, 31), "." + std::string(5 - std::to_string(s * 1000 / 864).size(), '0') +
                                             std::to_string(s * 1000 / 864)) << s;
    }
}
