#include "core/LibNumText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

TEST(NumText, GeneralFormMatchesTheProgramsFormat) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {1, "1"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.5e-7, "1.5E-7"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {-1.25e20, "-1.25E20"},
        {65535, "65535"},
        {2451545.0, "2451545"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {std::nan(""), "NAN"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatGeneral(c.value), c.text) << c.value;
}

TEST(NumText, FixedAndExponentForms) {
    EXPECT_EQ(FormatFixed(3.14159, 2), "3.14");
    EXPECT_EQ(FormatFixed(2.5, 0), "2");
    EXPECT_EQ(FormatFixed(-0.001, 2), "0.00");
    EXPECT_EQ(FormatFixed(1234567.5, 1), "1234567.5");
    // As printf's "%3.1f", "%-5.2f" and "%4.2f" write them.
    EXPECT_EQ(FormatFixedWidth(2.5, 1, 3), "2.5");
    EXPECT_EQ(FormatFixedWidth(0.25, 1, 5), "  0.2");
    EXPECT_EQ(FormatFixedWidth(1.5, 2, -5), "1.50 ");
    EXPECT_EQ(FormatFixedWidth(12.346, 2, -5), "12.35");
    EXPECT_EQ(FormatFixedWidth(123.5, 2, 4), "123.50");
    EXPECT_EQ(FormatExponent(1e10, 13, 3), "1.000000000000E+010");
    EXPECT_EQ(FormatExponent(-2.5e-4, 5, 2), "-2.5000E-04");
    EXPECT_EQ(FormatExponent(0, 3, 1), "0.00E+0");
}

namespace {
// A locale whose decimal separator is a comma, for the time of one test.
class TCommaLocale {
public:
    TCommaLocale() : saved_(std::setlocale(LC_NUMERIC, nullptr)) {
        active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr &&
                  std::string(std::localeconv()->decimal_point) == ",";
    }
    ~TCommaLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    TCommaLocale(const TCommaLocale&) = delete;
    TCommaLocale& operator=(const TCommaLocale&) = delete;
    bool Active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};
} // namespace

TEST(NumText, ParsingIsStrictAndIgnoresTheLocale) {
    TCommaLocale german;
    ASSERT_TRUE(german.Active()) << "the de_DE.UTF-8 locale is not installed (locales-all)";
    double d = -1;
    EXPECT_TRUE(TryParseDouble(" 1.5 ", d));
    EXPECT_EQ(d, 1.5);
    EXPECT_TRUE(TryParseDouble("+2E3", d));
    EXPECT_EQ(d, 2000);
    EXPECT_TRUE(TryParseDouble("-.5e-1", d));
    EXPECT_EQ(d, -0.05);
    for (const char* bad : {"", "1,5", "1.5x", "++1", "nan", "inf", "1e400", "."}) {
        d = 7;
        EXPECT_FALSE(TryParseDouble(bad, d)) << bad;
        EXPECT_EQ(d, 7);
    }
    int32_t i = 0;
    EXPECT_TRUE(TryParseInt("-42", i));
    EXPECT_EQ(i, -42);
    EXPECT_FALSE(TryParseInt("3000000000", i));
    EXPECT_FALSE(TryParseInt("1.0", i));
    EXPECT_EQ(ParseDoubleOr("x", 3.5), 3.5);
}

TEST(NumText, FormattingIgnoresTheLocale) {
    TCommaLocale german;
    ASSERT_TRUE(german.Active()) << "the de_DE.UTF-8 locale is not installed (locales-all)";
    EXPECT_EQ(FormatGeneral(-2.5), "-2.5");
    EXPECT_EQ(FormatGeneral(1.5e-7), "1.5E-7");
    EXPECT_EQ(FormatFixed(3.14159, 2), "3.14");
    EXPECT_EQ(FormatFixedWidth(12.346, 2, -6), "12.35 ");
    EXPECT_EQ(FormatExponent(-2.5e-4, 5, 2), "-2.5000E-04");
    EXPECT_EQ(FormatFitsReal(-1.5), "-1.5" + std::string(16, '0'));
    EXPECT_EQ(FormatFitsReal(1e9), " 1.000000000000E+009");
}
