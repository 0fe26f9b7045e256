// The plug-in's small routines: value buffers, texts, the driver list, coordinate texts, and the
// astronomy against ERFA's values.
#include "plugin/picamdesk/common/uMisc.h"
#include "core/LibBitmap.h"
#include "engine/Astrometry.h"
#include "tests/core/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

TEST(MiscTest, BufferAddAnswersOneWhenItFillsTheLastPlace) {
    TQBuffer buffer;
    buffer.SetSize(3, 0);
    std::string answers;
    for (int i = 1; i <= 7; ++i) answers += std::to_string(buffer.Add(i));
    EXPECT_EQ(answers, "0010010");
    buffer.SetSize(0, 5);
    EXPECT_EQ(buffer.Size(), 1);
    EXPECT_EQ(buffer.Add(1), 1);
}

TEST(MiscTest, BufferStatistics) {
    TQBuffer buffer;
    buffer.SetSize(5, 0);
    for (double v : {3.0, -1.0, 7.0, 1.0, -1.0}) buffer.Add(v);
    EXPECT_DOUBLE_EQ(buffer.Mean(), 9.0 / 5);
    EXPECT_DOUBLE_EQ(buffer.SmallestMagnitude(), -1);
    EXPECT_DOUBLE_EQ(buffer.MeanWithoutMinimum(), 10.0 / 4);
    EXPECT_DOUBLE_EQ(buffer.MeanOfLargest(), 5);
    EXPECT_DOUBLE_EQ(buffer[0], 7);
    EXPECT_DOUBLE_EQ(buffer[4], -1);
    buffer.SetSize(3, 2);
    buffer.Add(9);
    EXPECT_DOUBLE_EQ(buffer.MeanOfLargest(), 9); // three or fewer: the largest alone
}

TEST(MiscTest, ParseNumbers) {
    struct Case { const char* text; int max; std::vector<double> numbers; };
    const Case cases[] = {
        {"12 -0 30", 3, {12, -1e-18, 30}},
        {"12,5;3.25", 5, {12.5, 3.25}},
        {"1 2 3 4", 2, {1, 2}},
        {"5 -123456 7", 5, {5}},
        {"ab", 3, {}},
        {"+4x--", 3, {4, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseNumbers(c.text, c.max), c.numbers) << c.text;
}

TEST(MiscTest, FileNamesAndTexts) {
    EXPECT_TRUE(IsValidFileName("m51 v2.fit"));
    for (const char* bad : {"a\"b", "a*", "a/b", "c:", "<", ">", "?", "a\\b", "|"}) EXPECT_FALSE(IsValidFileName(bad)) << bad;
    EXPECT_EQ(EnsureTrailingSlash("/data"), "/data/");
    EXPECT_EQ(EnsureTrailingSlash("/data/"), "/data/");
    // The width counts ".fit" too.
    EXPECT_EQ(SequenceFileName(1, false), "001.fit");
    EXPECT_EQ(SequenceFileName(1, true), "0001.fit");
    EXPECT_EQ(SequenceFileName(12, false), "012.fit");
    EXPECT_EQ(SequenceFileName(1000, false), "1000.fit");
    EXPECT_EQ(SequenceFileName(12345, true), "12345.fit");
}

TEST(MiscTest, RecolourBitmapPaintsEveryPixelUnlikeTheTopLeftOne) {
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        TBitmap bitmap(3, 2, format);
        const uint32_t back = 0x102030;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) bitmap.SetPixel(x, y, back);
        bitmap.ScanLine(1)[0] = 0xFF; // bottom-left differs from the top-left background
        bitmap.SetPixel(2, 1, 0xABCDEF); // top row, memory row 1
        RecolourBitmap(bitmap, 0x0000FF); // red, as platform colours are written
        EXPECT_EQ(bitmap.GetPixel(0, 0), 0xFF0000u);
        EXPECT_EQ(bitmap.GetPixel(2, 1), 0xFF0000u);
        EXPECT_EQ(bitmap.GetPixel(0, 1), back);
        EXPECT_EQ(bitmap.GetPixel(1, 0), back);
    }
    TBitmap empty;
    RecolourBitmap(empty, 0); // nothing to do, no fault
}

TEST(MiscTest, DriverListLeavesOutGuideDriversAndEndsWithTheSimulator) {
    TTempHome home;
    for (const char* name : {"d_abc.so", "d_abc_Guide.so", "d_Xy.so", "g_zero.so", "readme.txt"}) std::ofstream(home.root + name) << "x";
    std::vector<std::string> list{"old"};
    FindDriverFiles(home.root, list);
    EXPECT_EQ(list, (std::vector<std::string>{"ABC", "XY", "SIMULATOR"}));
}

TEST(MiscTest, CoordinateTexts) {
    struct Case { std::string text, expected; };
    const Case cases[] = {
        {FormatRA(23.99999), "00 00 00.0"},
        {FormatRA(5.5), "05 30 00.0"},
        {FormatRA(12.99), "12 59 24.0"},
        {FormatDec(-0.5), "-00 30 00"},
        {FormatDec(45.25), "+45 15 00"},
        {FormatRaDec(1.25, -10), "01 15 00.0  -10 00 00"},
        {FormatAltAz(123.5, -5.75), "123 30  -05 45"},
        {FormatAltAz(359.999, 89.999), "359 59  +89 59"},
        {FormatRA(std::nan("")), ""},
        {FormatDec(std::nan("")), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
    double ra = -1, dec = 95;
    NormaliseRaDec(ra, dec);
    EXPECT_DOUBLE_EQ(ra, 23);
    EXPECT_DOUBLE_EQ(dec, 90);
}

TEST(MiscTest, PlaneHelpers) {
    double x = 2, y = 1;
    RotatePoint(x, y, 1, 1, std::acos(-1) / 2);
    EXPECT_NEAR(x, 1, 1e-12);
    EXPECT_NEAR(y, 0, 1e-12);
    EXPECT_DOUBLE_EQ(Distance(0, 0, 3, 4), 5);
    EXPECT_DOUBLE_EQ(Haversine(std::acos(-1)), 1);
    EXPECT_NEAR(AngularSeparation(0, std::acos(-1) / 2, 0, 0), std::acos(-1) / 2, 1e-12);
    EXPECT_NEAR(AngularSeparation(0.3, 0.3, -0.2, 0.5), 0.7, 1e-12);
}

double AngleDifference(double a, double b) { return std::fabs(std::remainder(a - b, 360)); }

// ERFA's references, made by tests/data/plugin/make_astronomy_fixture.py.
TEST(MiscTest, AstronomyAgreesWithErfa) {
    std::ifstream in(std::string(VELMORIX_TEST_DATA) + "/plugin/astronomy.values");
    ASSERT_TRUE(in);
    constexpr double kLongitude = 10.5;
    int counted = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        ++counted;
        if (kind == "gmst") {
            double jd, gmst;
            fields >> jd >> gmst;
            EXPECT_LT(AngleDifference(SiderealTimeDeg(jd), gmst), 1e-6) << line;
        } else if (kind == "prec") {
            double ra, dec, from, to, ra1, dec1;
            fields >> ra >> dec >> from >> to >> ra1 >> dec1;
            PrecessDegrees(ra, dec, from, to);
            EXPECT_LT(AngleDifference(ra, ra1) * std::cos(dec1 * std::acos(-1) / 180), 1.0 / 3.6e6) << line;
            EXPECT_LT(std::fabs(dec - dec1), 1.0 / 3.6e6) << line;
        } else if (kind == "hd2ae") {
            double jd, ha, dec, lat, az, alt, az1, alt1;
            fields >> jd >> ha >> dec >> lat >> az >> alt;
            EquatorialToHorizontal(SiderealTimeDeg(jd) + kLongitude - ha, dec, kLongitude, lat, jd, az1, alt1);
            EXPECT_LT(AngleDifference(az1, az), 1e-9) << line;
            EXPECT_LT(std::fabs(alt1 - alt), 1e-9) << line;
            EXPECT_TRUE(az1 >= 0 && az1 < 360);
        } else if (kind == "ae2hd") {
            double jd, az, alt, lat, ha, dec, ra1, dec1;
            fields >> jd >> az >> alt >> lat >> ha >> dec;
            HorizontalToEquatorial(az, alt, kLongitude, lat, jd, ra1, dec1);
            EXPECT_LT(AngleDifference(ra1, SiderealTimeDeg(jd) + kLongitude - ha), 1e-9) << line;
            EXPECT_LT(std::fabs(dec1 - dec), 1e-9) << line;
            EXPECT_TRUE(ra1 >= 0 && ra1 < 360);
        } else {
            ADD_FAILURE() << line;
        }
    }
    EXPECT_EQ(counted, 160);
}

} // namespace
