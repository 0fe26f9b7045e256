// The script's astronomy functions: texts of angles, sidereal time, horizontal coordinates and
// precession against ERFA, the Sun, the Moon from the host and the catalogue objects.
#include "plugin/picamdesk/telescope/uCcdObjects.h"
#include "core/LibNumeric.h"
#include "tests/core/TempHome.h"
#include "tests/plugin/picamdesk/ObjectFileFixture.h"
#include "tests/plugin/picamdesk/ScriptTestBed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string TextOf(const std::string& name, double value) {
    const TFParam p = CallScriptFunction(name, {ScriptNumber(value)});
    // A non-fatal check, because GoogleTest's ASSERT macros need a function that returns void.
    EXPECT_EQ(p.result.type, vtString) << name;
    return p.result.text;
}

// Calls a script function with numbers and returns the whole parameter record, since functions
// that yield a pair put the second number in result2. The type check covers the first number; a
// test that cares about the type of the second checks it itself.
TFParam Numbers(const std::string& name, const std::vector<double>& values) {
    std::vector<TVariable> arguments;
    for (double v : values) arguments.push_back(ScriptNumber(v));
    const TFParam p = CallScriptFunction(name, arguments);
    EXPECT_EQ(p.result.type, vtNumber) << name;
    return p;
}

// The remainder brings the difference into -180..180 first, so 359.9 and 0.1 are 0.2 apart and not
// 359.8.
double AngleDifference(double a, double b) { return std::fabs(std::remainder(a - b, 360)); }

TEST(ScriptAstro, AnglesAreWrittenWithTheirRoundingAndSign) {
    struct Case {
        const char* name;
        double value;
        const char* text;
    };
    // 23.99999 hours is 0.036 seconds short of 24, so rounding to tenths carries through seconds,
    // minutes and hours and must come out as 0, not 24. In the same way 45.99999 degrees carries
    // up to 46. At -0.5 the whole degrees are zero, so the minus sign has to be kept apart from
    // them. The mixed case of dec$ shows that function names ignore case.
    for (const Case& c : {Case{"ra$", 23.99999, "00 00 00.0"}, Case{"ratostring", 12.5, "12 30 00.0"},
                          Case{"dec$", -0.5, "-00 30 00"}, Case{"DEC$", 45.99999, "+46 00 00"},
                          Case{"dectostring", 45.99999, "+46 00 00"}})
        EXPECT_EQ(TextOf(c.name, c.value), c.text) << c.name << " " << c.value;
}

TEST(ScriptAstro, SiderealTimeAndTheMeridian) {
    // The arguments are the longitude in degrees and the Julian date, the result is in hours.
    // 280.46061837 degrees is the sidereal angle at Greenwich for this date.
    EXPECT_NEAR(Numbers("sideraltime", {0, 2451545.0}).result.value, 280.46061837 / 15, 1e-12);
    // East longitudes add; the sum comes back into one day.
    EXPECT_NEAR(Numbers("sideraltime", {90, 2451545.0}).result.value, (280.46061837 + 90 - 360) / 15, 1e-12);
    // A star on the meridian south of the zenith.
    const double lst = 280.46061837 + 10;
    // The right ascension equals the local sidereal time at longitude 10, so the hour angle is
    // zero. At latitude 50 and declination 20 the altitude is 90 - 50 + 20 = 60, and azimuth 180
    // is south, counted from north.
    const TFParam p = Numbers("equattoaltaz", {lst / 15, 20, 10, 50, 2451545.0});
    EXPECT_NEAR(p.result.value, 180, 1e-9);
    EXPECT_EQ(p.result2.type, vtNumber);
    EXPECT_NEAR(p.result2.value, 60, 1e-9);
}

TEST(ScriptAstro, NowIsTheServicesClockWithoutADate) {
    TPanelTestBed bed;
    bed.services.now = 36526; // 2000-01-01 00:00 UT
    // The services' clock counts days, and adding 2415018.5 gives the Julian date: 36526 +
    // 2415018.5 = 2451544.5.
    EXPECT_NEAR(Numbers("jd", {}).result.value, 2451544.5, 1e-9);
    EXPECT_EQ(CallScriptFunction("utdatetime", {}).result.text, "20000101000000");
    // Julian days begin at noon, so the fraction .25 is 18:00 and not 06:00.
    EXPECT_EQ(CallScriptFunction("utdatetime", {ScriptNumber(2451545.25)}).result.text, "20000101180000");
    EXPECT_NEAR(Numbers("sideraltime", {0}).result.value * 15,
                Numbers("sideraltime", {0, 2451544.5}).result.value * 15, 1e-9);
    const TFParam now = Numbers("precessionjnow", {3, 20});
    // Going back to J2000 at the same clock time must undo the first call. Both take and return
    // hours and degrees.
    const TFParam back = Numbers("precessionj2000", {now.result.value, now.result2.value});
    EXPECT_NEAR(back.result.value, 3, 1e-9);
    EXPECT_NEAR(back.result2.value, 20, 1e-9);
}

// The references of the plug-in's utilities (tests/data/plugin/make_astronomy_fixture.py), now
// through the script functions with their hours and argument orders.
TEST(ScriptAstro, PrecessionAndHorizontalCoordinatesAgreeWithErfa) {
    std::ifstream in(std::string(VELMORIX_TEST_DATA) + "/plugin/astronomy.values");
    ASSERT_TRUE(in);
    constexpr double kLongitude = 10.5;
    int counted = 0;
    for (std::string line; std::getline(in, line);) {
        // Blank lines and lines that begin with # hold no reference values.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "prec") {
            double ra, dec, from, to, ra1, dec1;
            fields >> ra >> dec >> from >> to >> ra1 >> dec1;
            // The reference file gives right ascension in degrees while the script works in hours,
            // hence the division by 15 here and the multiplication by 15 on the result.
            const TFParam p = Numbers("precession", {from, to, ra / 15, dec});
            // The cosine of the declination turns a difference in right ascension into an arc on
            // the sky, which would otherwise look too large near the poles. The limit of 1/3.6e6
            // degree is one milliarcsecond.
            EXPECT_LT(AngleDifference(p.result.value * 15, ra1) * std::cos(dec1 * kDegree), 1.0 / 3.6e6)
                << line;
            EXPECT_LT(std::fabs(p.result2.value - dec1), 1.0 / 3.6e6) << line;
        } else if (kind == "hd2ae") {
            double jd, ha, dec, lat, az, alt;
            fields >> jd >> ha >> dec >> lat >> az >> alt;
            // The file gives hour angles but the script function wants a right ascension, which is
            // the local sidereal time less the hour angle. Taking the sidereal time from the
            // script for the same longitude and date makes the longitude cancel out, so the value
            // of kLongitude does not affect the expected result.
            const double lst = Numbers("sideraltime", {kLongitude, jd}).result.value * 15;
            const TFParam p = Numbers("equattoaltaz", {(lst - ha) / 15, dec, kLongitude, lat, jd});
            EXPECT_LT(AngleDifference(p.result.value, az), 1e-8) << line;
            EXPECT_LT(std::fabs(p.result2.value - alt), 1e-8) << line;
        } else if (kind == "ae2hd") {
            double jd, az, alt, lat, ha, dec;
            fields >> jd >> az >> alt >> lat >> ha >> dec;
            const double lst = Numbers("sideraltime", {kLongitude, jd}).result.value * 15;
            const TFParam p = Numbers("altaztoequat", {az, alt, kLongitude, lat, jd});
            // The difference lst - ha can lie outside 0..360, so the comparison has to ignore
            // whole turns.
            EXPECT_LT(AngleDifference(p.result.value * 15, lst - ha), 1e-8) << line;
            EXPECT_LT(std::fabs(p.result2.value - dec), 1e-8) << line;
            // The comparison above would accept a result that is a whole turn off, so the range of
            // 0 to 24 hours is checked separately.
            EXPECT_TRUE(p.result.value >= 0 && p.result.value < 24) << line;
        } else {
            continue;
        }
        ++counted;
    }
    // Guards against a missing or shortened set of rows, with which the loop would pass without
    // checking anything. Adding or removing rows of the three kinds means changing this number.
    EXPECT_EQ(counted, 120);
}

// ERFA's Sun (tests/data/atlas), within the two arcseconds of the Sun's series.
TEST(ScriptAstro, TheSunAgreesWithErfa) {
    std::ifstream in(std::string(VELMORIX_TEST_DATA) + "/atlas/sun_erfa.values");
    ASSERT_TRUE(in);
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream values(line);
        double jd = 0, x = 0, y = 0, z = 0;
        // A row that does not parse ends the test instead of being compared as zeros.
        ASSERT_TRUE(values >> jd >> x >> y >> z);
        const TFParam p = Numbers("sunradec", {jd});
        const double ra = p.result.value * 15 * kDegree, dec = p.result2.value * kDegree;
        const double dx = std::cos(dec) * std::cos(ra) - x, dy = std::cos(dec) * std::sin(ra) - y, dz = std::sin(dec) - z;
        // Both directions are compared as unit vectors, which avoids the jump of right ascension
        // at 24 hours. For so small an angle the length of the difference equals the angle in
        // radians; dividing by kDegree and multiplying by 3600 gives arcseconds.
        EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz) / kDegree * 3600, 2) << line;
        ++rows;
    }
    EXPECT_EQ(rows, 81);
}

TEST(ScriptAstro, TheMoonComesFromTheHost) {
    TPanelTestBed bed;
    // Static, so that the callback can write to it without a capture.
    static double askedJd = 0;
    // The request passes the address of the record in its first parameter. The host reads the date
    // from it, fills in the position in degrees and returns 1; other codes get 0.
    HostCallback = [](int32_t code, intptr_t p1, intptr_t, intptr_t, intptr_t) -> intptr_t {
        if (code != HOST_MOON_POSITION) return 0;
        auto* moon = reinterpret_cast<TMoonRecord*>(p1);
        askedJd = moon->JulianDate;
        moon->Ra = 150;
        moon->Dec = -12;
        return 1;
    };
    const TFParam p = Numbers("moonradec", {2460000.5});
    EXPECT_EQ(askedJd, 2460000.5);
    // The host's 150 degrees become 10 hours; the declination passes through unchanged.
    EXPECT_DOUBLE_EQ(p.result.value, 10);
    EXPECT_DOUBLE_EQ(p.result2.value, -12);
    // The callback puts the Moon at 10 hours and -12 degrees. A point at the same right ascension
    // and -2 is 10 degrees away, and 22 hours with +12 is the opposite point of the sky, 180
    // degrees away.
    EXPECT_NEAR(Numbers("distancefrommoon", {10, -2}).result.value, 10, 1e-9);
    EXPECT_NEAR(Numbers("distancefrommoon", {22, 12}).result.value, 180, 1e-9);
}

TEST(ScriptAstro, TheSunsDistanceIsMeasuredNow) {
    TPanelTestBed bed;
    bed.services.now = 45000;
    // The same day count as the services' clock, turned into a Julian date, so that the position
    // asked for here is the one the distance functions use for now.
    const double jd = 45000 + 2415018.5;
    const TFParam sun = Numbers("sunradec", {jd});
    EXPECT_NEAR(Numbers("distancefromsun", {sun.result.value, sun.result2.value}).result.value, 0, 1e-6);
    // Twelve hours on with the declination's sign reversed is the opposite point. The sum is not
    // brought back below 24, so the function has to accept larger right ascensions.
    EXPECT_NEAR(Numbers("distancefromsun", {sun.result.value + 12, -sun.result2.value}).result.value, 180, 1e-6);
}

// The test deep-sky file in the program folder.
struct ScriptObjects : ::testing::Test {
    TTempHome home;
    void SetUp() override {
        WriteTestObjectFile(home.program + "qzdemo2.dat");
        // Forgetting comes after writing, so the next lookup reads this file and not one kept from
        // an earlier test. TearDown forgets it again before the temporary folder goes.
        ForgetObjectFile();
    }
    void TearDown() override { ForgetObjectFile(); }
};

TEST_F(ScriptObjects, TheFirstLetterAsWrittenChoosesTheCatalogue) {
    struct Case {
        const char* text;
        int record;
    };
    // M 31 is NGC 224; a lower-case m is no Messier letter; "," counts as the decimal point.
    for (const Case& c : {Case{"M31", 224}, Case{"m31", 31}, Case{"NGC 7000", 7000}, Case{"x 12,6", 13},
                          Case{"I 4725", 12565}}) {
        const TFParam p = CallScriptFunction("objectcoordinates", {ScriptText(c.text)});
        ASSERT_EQ(p.result.type, vtNumber) << c.text;
        EXPECT_NEAR(p.result.value, c.record / 100.0 / 15, 1e-9) << c.text;
        EXPECT_NEAR(p.result2.value, -c.record / 1000.0, 1e-9) << c.text;
        const TFParam m = CallScriptFunction("objectmagnitude", {ScriptText(c.text)});
        EXPECT_EQ(m.result.value, c.record % 16 == 0 ? 99 : c.record % 16) << c.text;
    }
}

TEST_F(ScriptObjects, AnUnknownObjectOrAMissingFileIsNotFound) {
    for (const char* text : {"M 40", "N 13227", "U 12922"}) {
        for (const char* name : {"objectcoordinates", "objectmagnitude"}) {
            const TFParam p = CallScriptFunction(name, {ScriptText(text)});
            EXPECT_EQ(p.result.type, vtUndefined) << name << " " << text;
            EXPECT_EQ(p.errorText, "Object not found") << name << " " << text;
        }
    }
    // Without a number the interpreter's wrong-parameters message stands.
    const TFParam none = CallScriptFunction("objectcoordinates", {ScriptText("Vega")});
    EXPECT_EQ(none.result.type, vtUndefined);
    EXPECT_EQ(none.errorText, "");
    std::filesystem::remove(home.program + "qzdemo2.dat");
    // Without this the lookup could be answered from the file as it was read before its removal.
    ForgetObjectFile();
    EXPECT_EQ(CallScriptFunction("objectcoordinates", {ScriptText("N 1")}).errorText, "Object not found");
}

// A function refuses its arguments by leaving the result undefined and the error text empty, and
// the interpreter then words the message. An error text of its own, such as "Object not found",
// belongs to calls whose arguments were accepted.
TEST(ScriptAstro, OtherArgumentFormsLeaveTheWrongParametersMessage) {
    for (const auto& [name, arguments] :
         std::vector<std::pair<std::string, std::vector<TVariable>>>{{"ra$", {ScriptText("1")}},
                                                                     {"sideraltime", {}},
                                                                     {"equattoaltaz", {ScriptNumber(1), ScriptNumber(2)}},
                                                                     {"precession", {ScriptNumber(1)}}}) {
        const TFParam p = CallScriptFunction(name, arguments);
        EXPECT_EQ(p.result.type, vtUndefined) << name;
        EXPECT_EQ(p.errorText, "") << name;
    }
}

} // namespace
