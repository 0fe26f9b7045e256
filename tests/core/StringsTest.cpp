/*
 * Checks the free text helpers of the core: parsing of numbers, angles and dates, number
 * formatting, file listing, shortening and percent encoding. The larger tests walk a local table
 * of inputs and expected results and print the input when a row fails. The tests share no state,
 * so they can run in any order. Several outputs hold a wrong value beforehand, which shows that a
 * failed parse overwrites them too.
 */
#include "core/LibStrings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

TEST(Strings, SplitNumbersTakesWhatTheTextHolds) {
    const struct {
        const char* text;
        // With this flag "2015-10-22" splits into 2015, 10 and 22; without it the same text yields
        // no number.
        bool minusIsSeparator;
        // Keeps the sign of "-0" as the tiny value -1e-18, so that "-0 30" can still be told from
        // "0 30".
        bool keepNegativeZero;
        std::vector<double> values;
    } cases[] = {
        {"12,5;-3", false, false, {12.5, -3}},
        {"+5", false, false, {5}},
        {"abc", false, false, {}},
        {"1.2.3 4", false, false, {4}},
        {"2015-10-22", true, false, {2015, 10, 22}},
        {"2015-10-22", false, false, {}},
        {"-0 30", false, true, {-1e-18, 30}},
        {"-0 30", false, false, {0, 30}},
        {"1 2 3 4 5", false, false, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        std::vector<double> v;
        const int n = SplitNumbers(c.text, 3, v, c.minusIsSeparator, c.keepNegativeZero);
        // The vector has the three places asked for even when fewer numbers are found, with zeros
        // behind them. The loop below indexes all three, hence the assertion.
        ASSERT_EQ(v.size(), 3u);
        ASSERT_EQ(n, static_cast<int>(c.values.size())) << c.text;
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(v[i], i < c.values.size() ? c.values[i] : 0.0) << c.text << " " << i;
    }
}

TEST(Strings, AnglesAndSkyPositions) {
    double d = 1;
    EXPECT_TRUE(DmsToDegrees("-00 30 00", d));
    EXPECT_DOUBLE_EQ(d, -0.5);
    EXPECT_TRUE(DmsToDegrees("12 30", d));
    EXPECT_DOUBLE_EQ(d, 12.5);
    EXPECT_FALSE(DmsToDegrees("north", d));
    EXPECT_EQ(d, 0);

    // A first angle in parts counts as hours: 12 30 00 is 12.5 h, times 15 gives 187.5. With a
    // degree sign 12.5 stays 12.5. Without a sign to mark the second angle, four numbers are
    // shared two and two, six three and three.
    const struct {
        const char* text;
        bool ok;
        double ra, dec;
    } cases[] = {
        {"12 30 00 +45 00 00", true, 187.5, 45},
        {"12 30 00 -00 30 00", true, 187.5, -0.5},
        {"12.5\u00B0 +45\u00B0", true, 12.5, 45},
        {"+12 30 00 -10 15", true, 187.5, -10.25},
        {"12 30 45 30", true, 187.5, 45.5},
        {"1 0 0 45 30 36", true, 15, 45.51},
        {"12 30", false, 0, 0},
        {"1", false, 0, 0},
    };
    for (const auto& c : cases) {
        double ra = -1, dec = -1;
        EXPECT_EQ(ParseRaDec(c.text, ra, dec), c.ok) << c.text;
        EXPECT_NEAR(ra, c.ra, 1e-12) << c.text;
        EXPECT_NEAR(dec, c.dec, 1e-12) << c.text;
    }
}

TEST(Strings, DatesGiveTheJulianDatesOfAstropy) {
    // Reference Julian dates from astropy.time.Time(..., scale="utc").jd
    // (tests/data/tables/make_reference_tables.py).
    const struct {
        // A four-digit year comes first, otherwise the order is day, month, year. Two-digit years
        // fall in either century: 99 is read as 1999, 22 as 2022. Julian days begin at noon, so
        // midnight ends in .5, and 20:30 adds 20.5 / 24 to give .3541667 on the next day number.
        const char* date;
        const char* time;
        bool ok;
        double jd;
    } cases[] = {
        {"2015-10-22T20:30:00", "", true, 2457318.3541666665},
        {"22/10/15", "20 30 0", true, 2457318.3541666665},
        {"2015-10-22", "20:30:00", true, 2457318.3541666665},
        {"15 10 22", "", true, 2459868.0},  // day 15, month 10, year 2022, noon by default
        {"31 12 99", "0:0:0", true, 2451543.5},
        {"2015-10-22T13:27:55", "", true, 2457318.0610532407},
        {"2015-10-22T13:27", "", false, 2451545.0},  // not six numbers: the default noon of 2000-01-01
        {"", "", false, 2451545.0},
    };
    for (const auto& c : cases) {
        double jd = 0;
        EXPECT_EQ(ParseDateTimeJD(c.date, c.time, jd), c.ok) << c.date;
        EXPECT_NEAR(jd, c.jd, 1e-8) << c.date;
    }
}

TEST(Strings, NumberTexts) {
    EXPECT_EQ(StrToFloatLocale("12.5 mag"), 12.5);
    // The start position counts from 1: position 3 is the minus sign, so the result is negative.
    EXPECT_EQ(StrToFloatLocale("x=-3.25e2;", 3), -325);
    EXPECT_EQ(StrToFloatLocale(""), 0);
    EXPECT_EQ(StrToFloatLocale("abc"), 0);
    EXPECT_EQ(StrToIntHash("#FF8000", 7), 0xFF8000);
    EXPECT_EQ(StrToIntHash(" 42 ", 7), 42);
    // The second argument comes back when any part of the text does not fit, here G as a
    // hexadecimal digit.
    EXPECT_EQ(StrToIntHash("#G0", 7), 7);
    EXPECT_EQ(StrToIntHash("4x", 7), 7);
    EXPECT_EQ(DecimalSeparatorChar(), '.');

    // Suffixes begin at a million, so 999999 stays plain. Seven significant digits are kept:
    // 123456789 becomes 123.4568M.
    const struct {
        double x;
        const char* text;
    } values[] = {{2.5e6, "2.5M"}, {999999, "999999"}, {-1234.5, "-1234.5"}, {3e9, "3G"},
                  {1.25e12, "1.25T"}, {7e15, "7P"}, {1.0 / 3, "0.3333333"}, {123456789, "123.4568M"}};
    for (const auto& v : values) EXPECT_EQ(FormatValue(v.x), v.text) << v.x;
}

TEST(Strings, ListFilesMatchesMasksInAnyCase) {
    namespace fs = std::filesystem;
    // mkdtemp writes the final name over the X characters, so the folder name is copied from the
    // buffer after the call.
    std::string pattern = fs::temp_directory_path() / "velmorix-strings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string dir = pattern;
    for (const char* name : {"b.FIT", "a.fit", "c.fits", "README", ".hidden.fit"}) std::ofstream(dir + "/" + name) << "x";
    // A folder whose name fits the mask shows that the list holds files alone.
    fs::create_directory(dir + "/sub.fit");

    // The old entry must be gone afterwards, since the list is replaced and not extended.
    std::vector<std::string> list{"stale"};
    ListFiles(dir, "*.fit", list, true);
    EXPECT_EQ(list, (std::vector<std::string>{".hidden.fit", "a.fit", "b.FIT"}));
    // The slash at the end of the folder is not doubled, and false asks for names with their
    // folder. The question mark stands for exactly one character, which leaves .hidden.fit out.
    ListFiles(dir + "/", "?.FIT", list, false);
    EXPECT_EQ(list, (std::vector<std::string>{dir + "/a.fit", dir + "/b.FIT"}));
    ListFiles(dir, "*.*", list, true);
    EXPECT_EQ(list.size(), 5u);  // "*.*" also lists README, as users expect
    ListFiles(dir + "/missing", "*", list, true);
    EXPECT_TRUE(list.empty());
    ListFiles("", "*", list, true);
    EXPECT_TRUE(list.empty());
    fs::remove_all(dir);
}

TEST(Strings, SmallTextHelpers) {
    EXPECT_EQ(IncludeBackslash("/data"), "/data/");
    EXPECT_EQ(IncludeBackslash("/data/"), "/data/");
    EXPECT_EQ(IncludeBackslash(""), "");
    // Half of the length is kept at each end and the dots come on top, so a limit of 10 gives 13
    // characters. The length counts code points, not bytes.
    EXPECT_EQ(ShortenText("abcdefghijklmnopqrst", 10), "abcde...pqrst");
    EXPECT_EQ(ShortenText("short", 10), "short");
    EXPECT_EQ(ShortenText("\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9", 4), "\u00E9\u00E9...\u00E9\u00E9");
    EXPECT_EQ(StripAmpersand("&File && more"), "File  more");
    EXPECT_EQ(LastCharPos('/', "a/b/c"), 4);
    // Positions count from 1, which leaves 0 free for "not found".
    EXPECT_EQ(LastCharPos('x', "a/b/c"), 0);
    EXPECT_EQ(CountChar('/', "a/b/c"), 2);
    EXPECT_EQ(RemoveControlChars("a\rb\nc\td\x7f"), "abcd");
    EXPECT_EQ(TextFromSystemCodePage("caf\xE9"), "caf\u00E9");
    EXPECT_EQ(TextFromSystemCodePage("caf\u00E9"), "caf\u00E9");
    // The accented letter takes bytes 2 and 3, so a limit of two bytes drops it whole instead of
    // cutting it.
    EXPECT_EQ(Utf8Prefix("a\u00E9", 2), "a");
}

TEST(Strings, PercentEncodingCountsCodePoints) {
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"50%", "50%25"},
        {"a b", "a b"},
        {"tab\there", "tab%09here"},
        {"\x7f", "%7F"},
        {"M\u00B0", "M%B0"},
        {"\u20AC5", "%u20AC5"},
        {"\U0001F600", "%uD83D%uDE00"},
    };
    // Code points below 256 become %XX, higher ones %uXXXX per UTF-16 unit, so U+1F600 needs the
    // pair D83D and DE00. Each row must also decode to its original text.
    for (const auto& c : cases) {
        EXPECT_EQ(PercentEncode(c.text), c.encoded) << c.text;
        EXPECT_EQ(PercentDecode(c.encoded), c.text) << c.encoded;
    }
    // A complete sequence that gives no character turns into one question mark, while one cut
    // short by the end of the text stays as it is.
    EXPECT_EQ(PercentDecode("%zz!"), "?!");
    EXPECT_EQ(PercentDecode("%uD83D"), "?");
    EXPECT_EQ(PercentDecode("100%"), "100%");
    EXPECT_EQ(PercentDecode("%4"), "%4");
    // A byte that is no UTF-8 is taken as its Latin-1 character.
    EXPECT_EQ(PercentEncode("\xE9"), "%E9");
}
