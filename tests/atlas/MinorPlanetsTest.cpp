#include "atlas/uMinorPlanets.h"

#include "AtlasTestSupport.h"
#include "atlas/uKepler.h"
#include "atlas/uSun.h"
#include "core/LibNumeric.h"
#include "core/LibThreads.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

namespace {

std::string Trimmed(const char* field, std::size_t size) {
    std::string s(field, size);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The table index of an object by its stored designation.
int IndexOf(const TMinorPlanets& table, const std::string& designation) {
    for (int i = 0; i < table.Count(); ++i)
        if (Trimmed(table.Item(i)->Designation, 8) == designation) return i;
    return -1;
}

// The fixture's element line of the first object, with columns from..to (1-based) replaced.
std::string Patched(std::string line, std::size_t from, const std::string& text) {
    line.replace(from - 1, text.size(), text);
    return line;
}

std::string FirstLine(const std::string& file, int skip = 0) {
    const std::string bytes = ReadWholeFile(AtlasData(file));
    std::size_t begin = 0;
    for (int k = 0; k < skip; ++k) begin = bytes.find('\n', begin) + 1;
    return bytes.substr(begin, bytes.find('\n', begin) - begin);
}

class MinorPlanetTable : public ::testing::Test {
protected:
    void SetUp() override {
        BuildKeplerTable();
        ASSERT_TRUE(table.ReadMpcOrb(AtlasData("MPCORB.DAT")));
        ASSERT_TRUE(table.ReadCometEls(AtlasData("CometEls.txt")));
    }
    TMinorPlanets table;
};

// Checks the positions of one reference file; the designations there are those of the element
// lines (a numbered minor planet's leading "0" is not stored).
void CheckPositions(TMinorPlanets& table, const char* file, double arcsec, double magnitudes) {
    const auto rows = ReadReference(file, true);
    ASSERT_GT(rows.size(), 20u);
    double worst = 0, worstMagnitude = 0;
    for (const auto& row : rows) {
        const std::string key = row.Key[0] == '0' ? row.Key.substr(1) : row.Key;
        const int i = IndexOf(table, key);
        ASSERT_GE(i, 0) << row.Key;
        table.SetJulianDate(row.Values[0]);
        int32_t ra = 0, dec = 0, magnitude = 0;
        ASSERT_TRUE(table.ComputeObject(i, false, ra, dec, magnitude));
        const double error = SeparationArcsec(ra * 1e-6 * kDegree, dec * 1e-6 * kDegree, row.Values[1] * kDegree,
                                              row.Values[2] * kDegree);
        EXPECT_LT(error, arcsec) << row.Key << " " << row.Values[0];
        EXPECT_NEAR(magnitude / 10.0, row.Values[3], magnitudes) << row.Key << " " << row.Values[0];
        worst = std::fmax(worst, error);
        worstMagnitude = std::fmax(worstMagnitude, std::fabs(magnitude / 10.0 - row.Values[3]));
    }
    ::testing::Test::RecordProperty("worst_arcsec", std::to_string(worst));
    ::testing::Test::RecordProperty("worst_magnitude", std::to_string(worstMagnitude));
}
} // namespace

TEST_F(MinorPlanetTable, ReadsEveryObjectOfTheFixtures) {
    ASSERT_EQ(table.Count(), 12 + 9);
    const TMPItem& ceres = *table.Item(0);
    EXPECT_EQ(std::string(ceres.Designation, 8), "0001    ");
    EXPECT_EQ(Trimmed(ceres.Name, 24), "Ceres");
    EXPECT_NEAR(ceres.AbsoluteMagnitude(), 3.33, 1e-12);
    EXPECT_NEAR(ceres.Slope(), 0.12, 1e-12);
    EXPECT_EQ(ceres.Epoch, 2459800.5); // K2289
    EXPECT_EQ(ceres.MeanAnomaly, 33432717);
    EXPECT_EQ(ceres.Eccentricity, 786358);
    EXPECT_EQ(ceres.A, 27666190);
    EXPECT_FALSE(table.IsComet(0));
    const int halley = IndexOf(table, "1P");
    ASSERT_GE(halley, 0);
    const TMPItem& comet = *table.Item(halley);
    EXPECT_TRUE(comet.IsComet());
    EXPECT_EQ(Trimmed(comet.Name, 24), "Halley");
    EXPECT_EQ(comet.A, 5859780);           // q 0.585978 AU
    EXPECT_EQ(comet.Eccentricity, 9671430); // 0.967143
    EXPECT_EQ(comet.Perihelion, 11133250);
    EXPECT_NEAR(comet.AbsoluteMagnitude(), 5.5, 1e-12);
    EXPECT_NEAR(comet.Slope(), 4.0, 1e-12);
    EXPECT_NEAR(comet.Epoch, 2446467.3953, 1e-6);
    const int y3 = IndexOf(table, "CK20Y030");
    ASSERT_GE(y3, 0);
    EXPECT_EQ(Trimmed(table.Item(y3)->Name, 24), "ATLAS");
    EXPECT_EQ(Trimmed(table.Item(IndexOf(table, "29P"))->Name, 24), "Schwassmann-Wachmann 1");
    EXPECT_EQ(table.Item(-5), table.Item(0));
    EXPECT_EQ(table.Item(1000), table.Item(table.Count() - 1));
}

TEST_F(MinorPlanetTable, PositionsAndMagnitudesMatchPyephem) {
    CheckPositions(table, "minor_planets.values", 2, 0.2);
}

TEST_F(MinorPlanetTable, CometPositionsMatchPyephem) {
    CheckPositions(table, "comets.values", 5, 0.2);
}

TEST_F(MinorPlanetTable, MotionMatchesPyephem) {
    for (const auto& row : ReadReference("motion.values", true)) {
        const std::string key = row.Key[0] == '0' ? row.Key.substr(1) : row.Key;
        double rate = 0, angle = 0;
        ASSERT_TRUE(table.GetMotion(IndexOf(table, key), row.Values[0], rate, angle));
        EXPECT_NEAR(rate, row.Values[1], 0.002 + 0.002 * row.Values[1]) << row.Key;
        EXPECT_NEAR(angle, row.Values[2], 0.5) << row.Key;
    }
    const double jd = table.JulianDate();
    TMPPosition p;
    EXPECT_TRUE(table.PositionAt(0, 2440000.5, p));
    EXPECT_EQ(table.JulianDate(), jd);
    double rate = 0, angle = 0;
    EXPECT_FALSE(table.GetMotion(table.Count(), jd, rate, angle));
}

TEST_F(MinorPlanetTable, CometTailPointsAwayFromTheSun) {
    table.SetJulianDate(2446470.5); // Halley near perihelion
    const int i = IndexOf(table, "1P");
    int32_t ra = 0, dec = 0, magnitude = 0;
    ASSERT_TRUE(table.ComputeObject(i, false, ra, dec, magnitude));
    double x = 0, y = 0, z = 0;
    ASSERT_TRUE(SunGeocentric(table.JulianDateTT(), x, y, z));
    const double sinE = 0.397777155931914, cosE = 0.917482062069182;
    const double sunRa = std::atan2(y * cosE - z * sinE, x), sunDec = std::asin((y * sinE + z * cosE) / std::sqrt(x * x + y * y + z * z));
    const double a = ra * 1e-6 * kDegree, d = dec * 1e-6 * kDegree;
    // Position angle of the Sun seen from the comet; the tail points the other way. The table's
    // angle counts the other way round (east to the left of the chart).
    const double towardsSun = std::atan2(std::sin(sunRa - a) * std::cos(sunDec),
                                         std::cos(d) * std::sin(sunDec) - std::sin(d) * std::cos(sunDec) * std::cos(sunRa - a));
    const double expected = -(towardsSun + std::numbers::pi);
    EXPECT_NEAR(std::remainder(table.CometTailAngle(i) - expected, 2 * std::numbers::pi), 0, 3 * kDegree);
}

TEST_F(MinorPlanetTable, EccentricitiesNearOneAreClamped) {
    // Column 42-49 of a comet line: e = 0.99995 is computed as 0.9999, 1.00005 as a parabola.
    const std::string line = FirstLine("CometEls.txt", 3);
    const struct {
        const char* e;
        const char* same;
    } cases[] = {{"0.999950", "0.999900"}, {"1.000050", "1.000000"}};
    for (const auto& c : cases) {
        TTempFolder folder;
        TMinorPlanets pair;
        ASSERT_TRUE(pair.ReadCometEls(WriteTestFile(folder, "c.txt", Patched(line, 42, c.e) + "\n" + Patched(line, 42, c.same) + "\n")));
        ASSERT_EQ(pair.Count(), 2);
        pair.SetJulianDate(2459200.5);
        int32_t r1 = 0, d1 = 0, m1 = 0, r2 = 1, d2 = 1, m2 = 1;
        pair.ComputeObject(0, false, r1, d1, m1);
        pair.ComputeObject(1, false, r2, d2, m2);
        EXPECT_EQ(r1, r2) << c.e;
        EXPECT_EQ(d1, d2) << c.e;
        EXPECT_EQ(m1, m2) << c.e;
    }
}

TEST_F(MinorPlanetTable, BlankAbsoluteMagnitudeIsTwenty) {
    TTempFolder folder;
    TMinorPlanets one;
    const std::string line = Patched(FirstLine("MPCORB.DAT", 4), 9, "     ");
    ASSERT_TRUE(one.ReadMpcOrb(WriteTestFile(folder, "MPCORB.DAT", line)));
    ASSERT_EQ(one.Count(), 1);
    EXPECT_NEAR(one.Item(0)->AbsoluteMagnitude(), 20.0, 1e-12);
}

TEST_F(MinorPlanetTable, FindsObjectsByDesignationAndName) {
    const struct {
        const char* typed;
        bool cometsOnly;
        const char* designation; // nullptr: not found
    } cases[] = {
        {"C/2020 Y3", false, "CK20Y030"}, {"Ceres", false, "0001"},      {"  ceres ", false, "0001"},
        {"433 Eros", false, nullptr},     {"Eros", false, "0433"},       {"433", false, "0433"},
        {"105808", false, "A5808"},       {"1993 RP", false, "J93R00P"}, {"Halley", false, "1P"},
        {"Schwassmann", false, nullptr},  {"Schwassmann-Wachmann", false, "29P"},
        {"Ceres", true, nullptr},         {"ATLAS", true, "CK20Y030"},  {"", false, nullptr},
        {"2 P", false, nullptr},          {"Vesta", false, "0004"},      {"Vest", false, nullptr},
    };
    for (const auto& c : cases) {
        const int i = table.FindObject(c.typed, c.cometsOnly);
        if (!c.designation) {
            EXPECT_EQ(i, -1) << c.typed;
        } else {
            ASSERT_GE(i, 0) << c.typed;
            EXPECT_EQ(Trimmed(table.Item(i)->Designation, 8), c.designation) << c.typed;
        }
    }
}

TEST_F(MinorPlanetTable, DesignationAndDisplayTexts) {
    EXPECT_EQ(table.DesignationText(0), "0001");
    const int y3 = IndexOf(table, "CK20Y030"), rp = IndexOf(table, "J93R00P");
    EXPECT_EQ(table.DesignationText(y3), "    CK20Y030");
    EXPECT_EQ(table.DesignationText(rp), "     J93R00P");
    EXPECT_EQ(table.DisplayName(y3, false), "C/2020 Y3 ATLAS");
    EXPECT_EQ(table.DisplayName(y3, true), "CK20Y030 ATLAS");
    EXPECT_EQ(table.DisplayName(0, false), "0001 Ceres");
    TMinorPlanets empty;
    EXPECT_EQ(empty.Item(0), nullptr);
    EXPECT_EQ(empty.DisplayName(0, false), "");
    EXPECT_FALSE(empty.IsComet(0));
}

TEST_F(MinorPlanetTable, SameBitsForEveryThreadCount) {
    // Generated orbits of every kind, more than a few blocks.
    std::string mpcorb, comets;
    const std::string planet = FirstLine("MPCORB.DAT", 4), comet = FirstLine("CometEls.txt", 4);
    for (int k = 0; k < 1500; ++k) {
        char m[16], e[16], tp[16];
        std::snprintf(m, sizeof m, "%9.5f", k * 0.2371);
        std::snprintf(e, sizeof e, "%9.7f", k % 95 * 0.0099);
        mpcorb += Patched(Patched(planet, 27, m), 71, e) + "\n";
        std::snprintf(e, sizeof e, "%8.6f", 0.3 + k % 140 * 0.01);
        std::snprintf(tp, sizeof tp, "%7.4f", 1 + k % 27 + 0.5);
        if (k % 3 == 0) comets += Patched(Patched(comet, 42, e), 23, tp) + "\n";
    }
    TTempFolder folder;
    TMinorPlanets many;
    ASSERT_TRUE(many.ReadMpcOrb(WriteTestFile(folder, "MPCORB.DAT", mpcorb)));
    ASSERT_TRUE(many.ReadCometEls(WriteTestFile(folder, "CometEls.txt", comets)));
    ASSERT_EQ(many.Count(), 2000);
    many.SetJulianDate(2460100.5);
    std::vector<int32_t> first;
    for (int threads : {1, 2, 8}) {
        SetThreadCountOverride(threads);
        for (int i = 0; i < many.Count(); ++i) {
            TMPItem& item = const_cast<TMPItem&>(*many.Item(i));
            item.RA = item.Dec = item.Magnitude = 0;
        }
        many.CalculateAll();
        std::vector<int32_t> results;
        for (int i = 0; i < many.Count(); ++i) {
            const TMPItem& item = *many.Item(i);
            results.insert(results.end(), {item.RA, item.Dec, item.Magnitude});
        }
        if (first.empty()) first = results;
        else EXPECT_EQ(results, first) << threads;
    }
    SetThreadCountOverride(0);
    int32_t ra = 0, dec = 0, magnitude = 0;
    many.ComputeObject(1999, false, ra, dec, magnitude);
    EXPECT_EQ(ra, many.Item(1999)->RA);
    EXPECT_EQ(dec, many.Item(1999)->Dec);
    EXPECT_EQ(magnitude, many.Item(1999)->Magnitude);
}

TEST(MinorPlanetFiles, BadInputIsSkipped) {
    BuildKeplerTable();
    const std::string planet = FirstLine("MPCORB.DAT", 4);
    const std::string comet = FirstLine("CometEls.txt", 0);
    const struct {
        std::string mpcorb;
        int count;
    } cases[] = {
        {planet + "\n" + std::string(20000, '.') + "\n" + planet + "\n", 3},
        {planet + "\n" + planet.substr(0, 60) + "\0" + planet + "\n", 2},
        {std::string(1000, '\0') + planet, 0},
        {planet, 1}, // the end of the file ends the last line
        {"garbage\n\n\r\n" + planet.substr(0, 29) + "\n" + planet.substr(0, 53) + "\n", 1},
        {Patched(planet, 27, "3x4.32717") + "\n", 1},
    };
    TTempFolder folder;
    for (const auto& c : cases) {
        TMinorPlanets table;
        ASSERT_TRUE(table.ReadMpcOrb(WriteTestFile(folder, "MPCORB.DAT", c.mpcorb)));
        EXPECT_EQ(table.Count(), c.count) << &c - cases;
        table.CalculateAll();
    }
    // A field stops at its first foreign character: the digits before it count.
    TMinorPlanets table;
    table.ReadMpcOrb(WriteTestFile(folder, "MPCORB.DAT", Patched(planet, 27, "3x4.32717")));
    EXPECT_EQ(table.Item(0)->MeanAnomaly, 3);
    // Comet lines in a minor-planet file (and the other way round) are not objects.
    TMinorPlanets mixed;
    mixed.ReadMpcOrb(WriteTestFile(folder, "mixed", comet + "\n"));
    mixed.ReadCometEls(WriteTestFile(folder, "mixed", planet + "\n"));
    EXPECT_EQ(mixed.Count(), 0);
}

TEST(MinorPlanetFiles, LoadOrbitFilesFindsNamesInAnyCase) {
    TTempFolder folder;
    TMinorPlanets table;
    EXPECT_FALSE(table.ReadMpcOrb(folder.Path() + "MPCORB.DAT"));
    EXPECT_FALSE(table.ReadCometEls(folder.Path() + "CometEls.txt"));
    EXPECT_FALSE(table.LoadOrbitFiles(true, folder.Path()));
    EXPECT_FALSE(table.LoadOrbitFiles(true, ""));
    const std::string planets = ReadWholeFile(AtlasData("MPCORB.DAT"));
    const std::string comets = ReadWholeFile(AtlasData("CometEls.txt"));
    WriteTestFile(folder, "mpcorb.dat", planets);
    WriteTestFile(folder, "comet.dat", comets);
    // No slash at the end of the folder; the comet file falls back to COMET.DAT.
    const std::string noSlash = folder.Path().substr(0, folder.Path().size() - 1);
    EXPECT_TRUE(table.LoadOrbitFiles(true, noSlash));
    EXPECT_EQ(table.Count(), 21);
    EXPECT_TRUE(table.LoadOrbitFiles(true, noSlash));
    EXPECT_EQ(table.Count(), 42);
    // CometEls.txt comes first when both exist.
    WriteTestFile(folder, "COMETELS.TXT", comets.substr(0, comets.find('\n') + 1));
    EXPECT_TRUE(table.LoadOrbitFiles(false, noSlash));
    EXPECT_EQ(table.Count(), 0);
    EXPECT_TRUE(table.LoadOrbitFiles(true, folder.Path()));
    EXPECT_EQ(table.Count(), 13);
}

TEST(MinorPlanetFiles, DatesAndTheEarth) {
    TMinorPlanets table;
    EXPECT_NEAR(table.JulianDate(), JulianDateNow(), 1.6);
    EXPECT_EQ(table.JulianDate() - std::floor(table.JulianDate()), 0.5);
    table.SetDate(2000, 1, 1);
    EXPECT_EQ(table.JulianDate(), 2451544.5);
    // TT = UT + 65 + 0.6 (y - 2006) seconds.
    EXPECT_NEAR((table.JulianDateTT() - table.JulianDate()) * 86400, 65 + 0.6 * (2000 - 0.5 / 365.25 - 2006), 1e-4);
    double x = 0, y = 0, z = 0;
    table.EarthPosition(x, y, z);
    EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 0.9833, 0.0002); // near perihelion
    EXPECT_NEAR(std::atan2(y, x) / kDegree, 99.87, 0.02); // the Sun at 279.87 degrees
    EXPECT_EQ(&MinorPlanets(), &MinorPlanets());
}
