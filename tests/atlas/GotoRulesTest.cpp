/*
 * Tests the rules behind finding an object and setting the date: date fields and their stepping,
 * the resolving of typed text, the texts shown for a result, the list of recent finds and the
 * loading of orbit files. ResolveObject takes the text, a Julian date and a minor planet table,
 * and ResultTexts formats what it returns. Tests that need no orbits pass an empty table; the
 * minor planet test reads the element files into one first.
 */
#include "atlas/uGotoRules.h"

#include "AtlasTestSupport.h"
#include "atlas/uKepler.h"
#include "atlas/uMinorPlanets.h"
#include "atlas/uMoon.h"
#include "core/LibNumeric.h"
#include "core/LibUiHooks.h"

#include <cmath>
#include <filesystem>

namespace {
TDateFields Fields(int y, int mo, int d, int h, int mi, int s) { return {y, mo, d, h, mi, s}; }

// The look-ups read the built-in catalogues.
class GotoRules : public BuiltInCatalogues {};

bool Same(const TDateFields& a, const TDateFields& b) {
    return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour && a.Minute == b.Minute &&
           a.Second == b.Second;
}
} // namespace

TEST_F(GotoRules, LocalTimeShowsTheOffsetAndReadsBack) {
    const double jd = CalendarToJulianDate(2024, 3, 10);
    // The offset is a fraction of a day, 2/24 for two hours, and counts only when the last
    // argument is true. Reading the fields back needs the same offset and flag.
    const TDateFields local = DateFieldsOf(jd, 2.0 / 24, true);
    EXPECT_TRUE(Same(local, Fields(2024, 3, 10, 2, 0, 0)));
    // Near 2460000 neighbouring doubles lie about 4.7e-10 day apart, so this tolerance allows only
    // about two such steps.
    EXPECT_NEAR(JulianDateOf(local, 2.0 / 24, true), jd, 1e-9);
    EXPECT_TRUE(Same(DateFieldsOf(jd, 2.0 / 24, false), Fields(2024, 3, 10, 0, 0, 0)));
    // Half a second up: 23:59:59.7 is midnight of the next day.
    EXPECT_TRUE(Same(DateFieldsOf(jd - 0.3 / 86400, 0, false), Fields(2024, 3, 10, 0, 0, 0)));
    // 3723 seconds are 1 hour, 2 minutes and 3 seconds.
    EXPECT_TRUE(Same(DateFieldsOf(jd + 3723.0 / 86400, 0, false), Fields(2024, 3, 10, 1, 2, 3)));
}

TEST_F(GotoRules, SpinsRollOver) {
    struct TCase {
        TDateFields From;
        TDateField Field;
        int Steps;
        TDateFields To;
    };
    // A step carries into the larger fields as far as needed: one second after 23:59:59 on 31
    // December 2023 changes all six. Stepping back from 1 March 2024 lands on 29 February, because
    // 2024 is a leap year.
    const TCase cases[] = {
        {Fields(2000, 1, 15, 5, 0, 0), TDateField::Month, -1, Fields(1999, 12, 15, 5, 0, 0)},
        {Fields(1999, 12, 15, 5, 0, 0), TDateField::Month, 1, Fields(2000, 1, 15, 5, 0, 0)},
        {Fields(2023, 12, 31, 23, 59, 59), TDateField::Second, 1, Fields(2024, 1, 1, 0, 0, 0)},
        {Fields(2024, 3, 1, 0, 0, 0), TDateField::Second, -1, Fields(2024, 2, 29, 23, 59, 59)},
        {Fields(2024, 2, 28, 12, 0, 0), TDateField::Day, 1, Fields(2024, 2, 29, 12, 0, 0)},
        {Fields(2023, 2, 28, 12, 0, 0), TDateField::Day, 1, Fields(2023, 3, 1, 12, 0, 0)},
        {Fields(2024, 1, 1, 0, 30, 0), TDateField::Hour, -1, Fields(2023, 12, 31, 23, 30, 0)},
        {Fields(2024, 1, 1, 10, 59, 0), TDateField::Minute, 1, Fields(2024, 1, 1, 11, 0, 0)},
    };
    for (const TCase& c : cases) {
        // StepDateField changes its argument in place, so it gets a copy of the constant case.
        TDateFields f = c.From;
        StepDateField(f, c.Field, c.Steps);
        EXPECT_TRUE(Same(f, c.To)) << f.Year << "-" << f.Month << "-" << f.Day << " " << f.Hour << ":" << f.Minute
                                   << ":" << f.Second;
    }
    EXPECT_FALSE(IsValidDate(Fields(2023, 2, 29, 0, 0, 0)));
    EXPECT_TRUE(IsValidDate(Fields(2024, 2, 29, 0, 0, 0)));
}

TEST_F(GotoRules, ResolvesNamesNumbersAndCoordinates) {
    // With no orbits loaded, a result must come from the catalogues or from the typed text itself.
    const TMinorPlanets empty;
    const double jd = 2460000.5;
    const TResolvedObject m31 = ResolveObject("  m31 ", jd, empty);
    ASSERT_TRUE(m31.Found);
    EXPECT_EQ(m31.Kind, "Messier");
    EXPECT_NEAR(m31.RA, 10.68, 0.05);
    EXPECT_NEAR(m31.Dec, 41.27, 0.05);
    const TResolvedObject vega = ResolveObject("Vega", jd, empty);
    EXPECT_EQ(vega.Kind, "Star");
    EXPECT_NEAR(vega.RA, 279.23, 0.05);
    const TResolvedObject ngc = ResolveObject("N 4565", jd, empty);
    EXPECT_EQ(ngc.Kind, "NGC");
    // Two pairs of numbers are read as hours and minutes of RA, then degrees and minutes of
    // declination. 18 + 53.7 / 60 is 18.895 hours, times 15 gives 283.425 degrees, and 33 + 6 / 60
    // gives 33.1.
    const TResolvedObject typed = ResolveObject("18 53.7  +33 06", jd, empty);
    ASSERT_TRUE(typed.Found);
    EXPECT_EQ(typed.Kind, "Coordinates");
    EXPECT_NEAR(typed.RA, (18 + 53.7 / 60) * 15, 1e-9);
    EXPECT_NEAR(typed.Dec, 33.1, 1e-9);
    EXPECT_EQ(ResultTexts(typed)[0], "18 53 42.000");
    EXPECT_EQ(ResultTexts(typed)[1], "18.89500");
    // The two escaped bytes are the degree sign in UTF-8.
    EXPECT_EQ(ResultTexts(typed)[2], "283.42500\xC2\xB0");
    EXPECT_EQ(ResultTexts(typed)[3], "+33 06 00.00");
    EXPECT_EQ(ResultTexts(typed)[4], "+33.10000");
    for (const char* text : {"", "XYZZY", "M 99999"}) {
        const TResolvedObject none = ResolveObject(text, jd, empty);
        EXPECT_FALSE(none.Found) << text;
        EXPECT_EQ(ResultTexts(none)[5], "-");
    }
    // Filled in by hand, so the formatting is checked without a look-up: the minus sign is kept
    // and the degrees are padded to two digits.
    TResolvedObject south;
    south.Found = true;
    south.Dec = -5.25;
    EXPECT_EQ(ResultTexts(south)[5], "-05.25000");
}

TEST_F(GotoRules, MoonIsItsPositionAtTheDate) {
    const auto rows = ReadReference("moon_pyephem.values", false);
    const TMinorPlanets empty;
    for (const char* name : {"MOON", "luna"}) {
        // The reference row holds the Julian date, then RA and declination in degrees.
        const TResolvedObject moon = ResolveObject(name, rows[5].Values[0], empty);
        EXPECT_EQ(moon.Kind, "Luna");
        const double degree = kDegree;
        // Cosine of the angle between the two places by the spherical law of cosines, so the RA
        // difference needs no scaling and no care at 360 degrees.
        const double c = std::sin(moon.Dec * degree) * std::sin(rows[5].Values[2] * degree) +
                         std::cos(moon.Dec * degree) * std::cos(rows[5].Values[2] * degree) *
                             std::cos((moon.RA - rows[5].Values[1]) * degree);
        // Rounding can push the cosine of two nearly equal places just above 1, where acos gives
        // NaN and the comparison would fail.
        EXPECT_LT(std::acos(std::min(c, 1.0)) / degree * 3600, 10);
    }
}

TEST_F(GotoRules, SunAndPlanetsByNameAtTheDate) {
    const TMinorPlanets empty;
    const double degree = kDegree;
    int checked = 0;
    for (const auto& row : ReadReference("planet_places.values", true)) {
        // The date is compared exactly, so the literal has to be the very value in the reference
        // file.
        if (row.Values[0] != 2452584.066 || (row.Key != "Sun" && row.Key != "Jupiter")) continue;
        // The name must resolve as it stands, with blanks around it, and in the form TypedFindText
        // makes of it.
        for (const std::string& typed : {row.Key, " " + row.Key + " ", std::string(TypedFindText(row.Key))}) {
            const TResolvedObject found = ResolveObject(typed, row.Values[0], empty);
            ASSERT_TRUE(found.Found) << typed;
            EXPECT_LT(SeparationArcsec(found.RA * degree, found.Dec * degree, row.Values[1] * degree,
                                       row.Values[2] * degree),
                      1)
                << typed;
            const std::string kind = row.Key == "Sun" ? "Sun,  m = " : "Planet,  m = ";
            // The substr and stod below rely on this prefix, so a mismatch ends the test here
            // instead of throwing there.
            ASSERT_EQ(found.Kind.rfind(kind, 0), 0u) << found.Kind;
            EXPECT_NEAR(std::stod(found.Kind.substr(kind.size())), row.Values[4], 0.15) << typed;
        }
        ++checked;
    }
    // Without this count the test would also pass if no row matched the date.
    EXPECT_EQ(checked, 2);
}

TEST_F(GotoRules, MinorPlanetsAndCometsOnly) {
    BuildKeplerTable();
    TMinorPlanets table;
    ASSERT_TRUE(table.ReadMpcOrb(AtlasData("MPCORB.DAT")));
    ASSERT_TRUE(table.ReadCometEls(AtlasData("CometEls.txt")));
    const double jd = 2460000.5;
    const TResolvedObject vesta = ResolveObject("4", jd, table);
    ASSERT_TRUE(vesta.Found);
    // MinorPlanet is an index into the table that was searched, so it is meaningful only together
    // with that table.
    EXPECT_GE(vesta.MinorPlanet, 0);
    EXPECT_FALSE(table.IsComet(vesta.MinorPlanet));
    EXPECT_EQ(vesta.Kind.rfind("Asteroid,  m = ", 0), 0u);
    EXPECT_EQ(vesta.LongName, table.DisplayName(vesta.MinorPlanet, false));
    TMPPosition position;
    table.PositionAt(vesta.MinorPlanet, jd, position);
    // PositionAt gives radians and the result holds degrees. The tight tolerance ties
    // ResolveObject to the same position, not just a close one.
    EXPECT_NEAR(vesta.RA, position.RA / kDegree, 1e-9);
    // "C " searches the comets only: Vesta's number finds nothing there, Halley's designation does.
    EXPECT_FALSE(ResolveObject("C 4", jd, table).Found);
    const TResolvedObject halley = ResolveObject("COMET 1P", jd, table);
    ASSERT_TRUE(halley.Found);
    EXPECT_TRUE(table.IsComet(halley.MinorPlanet));
    EXPECT_EQ(halley.Kind.rfind("Comet,  m = ", 0), 0u);
    EXPECT_EQ(halley.LongName, table.DisplayName(halley.MinorPlanet, false));
}

TEST_F(GotoRules, RememberedFindsKeepFourDistinct) {
    const std::array<std::string, 4> finds = {"A", "B", "C", "D"};
    // A repeated find moves to the front and nothing is lost, while a new one pushes out the last
    // entry.
    EXPECT_EQ(RememberFind("C", finds), (std::array<std::string, 4>{"C", "A", "B", "D"}));
    EXPECT_EQ(RememberFind("E", finds), (std::array<std::string, 4>{"E", "A", "B", "C"}));
    EXPECT_EQ(RememberFind("A", finds), finds);
    // The asterisk becomes a blank and the letters become capitals.
    EXPECT_EQ(TypedFindText("m*31b"), "M 31B");
}

TEST(GotoRulesFiles, MissingElementFilesAreReported) {
    std::string said;
    // The handler holds a reference to said, so it must be replaced before said goes out of scope.
    const TMessageBoxHandler previous = SetMessageBoxHandler([&said](const std::string& caption, const std::string& text, int) {
        said = caption + ": " + text;
        return 1;
    });
    TMinorPlanets table;
    const TTempFolder folder;
    EXPECT_FALSE(LoadOrbitFilesOrWarn(table, folder.Path()));
    EXPECT_EQ(said, "Catalog: MPCORB.dat - Not found. " + folder.Path());
    said.clear();
    // Only the minor planet file is supplied, under a lowercase name. The load still succeeds
    // without a message about the absent comet file, and the earlier failure does not keep the
    // same table from loading.
    std::filesystem::copy_file(AtlasData("MPCORB.DAT"), folder.Path() + "mpcorb.dat");
    EXPECT_TRUE(LoadOrbitFilesOrWarn(table, folder.Path()));
    EXPECT_GT(table.Count(), 0);
    EXPECT_EQ(said, "");
    // The checks above are EXPECTs, which carry on after a failure, so a failed check does not
    // skip this step.
    SetMessageBoxHandler(previous);
}
