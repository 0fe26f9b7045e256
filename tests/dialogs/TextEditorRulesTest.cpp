#include "dialogs/measure/TextEditorRules.h"

#include "engine/MpcReport.h"

#include <gtest/gtest.h>

namespace {
using Spans = std::vector<TMpcSpan>;
constexpr TMpcMark T = TMpcMark::Tint;

struct TSpanCase {
    const char* name;
    std::string line;
    Spans expected;
};

TEST(MpcLineSpans, ColoursHeaderAndObservationColumnsOnly) {
    const std::string observation = FormatMpcLine("     K04R00A", "C", "V", 2004, 9, 16.170727, 123.4, -12.5, 19.5, "691");
    ASSERT_EQ(observation.size(), 80u);
    const Spans columns{{0, 12, T}, {15, 16, T}, {32, 11, T}, {44, 11, T}, {65, 6, T}, {77, 3, T}, {14, 1, TMpcMark::Navy}};
    const TSpanCase cases[] = {
        {"header", "OBS J. Smith", {{0, 3, T}}},
        {"header of four", "COD ", {{0, 3, T}}},
        {"mixed case is no header", "Obs      J. Smith", {}},
        {"too short", "OBS", {}},
        {"blanks at 2 and 7", "A    B remark", {}},
        {"character 32 taken", std::string(31, 'x') + "y" + std::string(20, 'x'), {}},
        {"observation", observation, columns},
        {"short observation clipped", "     K04R00A  C2004", {{0, 12, T}, {15, 4, T}, {14, 1, TMpcMark::Navy}}},
    };
    for (const TSpanCase& c : cases) EXPECT_EQ(MpcLineSpans(c.line), c.expected) << c.name;
}

TEST(TextEditorRules, PhotometryReportIsToldByItsFirstThreeLines) {
    EXPECT_TRUE(LooksLikePhotometryReport({"# JD mag", "Star", "Star"}));
    EXPECT_TRUE(LooksLikePhotometryReport({"Title", "", "  2450000.5 12.1"}));
    EXPECT_FALSE(LooksLikePhotometryReport({"Star", "Magnitude", "Data", "2450000.5"}));
    EXPECT_FALSE(LooksLikePhotometryReport({"# JD mag", "1"}));
}

TEST(TextEditorRules, SmallTexts) {
    EXPECT_EQ(CaretStatusText(2, 11, "Line", "Column"), "Line:  3   Column: 12");
    EXPECT_EQ(WithTextExtension("/tmp/a.b/report"), "/tmp/a.b/report.txt");
    EXPECT_EQ(WithTextExtension("/tmp/report.lst"), "/tmp/report.lst");
    EXPECT_EQ(MpcObservatoryCode({"COD 691  ", "OBS x"}), "691");
    EXPECT_EQ(MpcObservatoryCode({"COD"}), "");
    EXPECT_EQ(ReportHeaderLines("COD 691|OBS J. Smith|||"), (std::vector<std::string>{"COD 691", "OBS J. Smith", ""}));
    EXPECT_EQ(ReportHeaderLines(""), std::vector<std::string>{""});
}

TEST(TextEditorRules, PagingOfPrintedLines) {
    EXPECT_EQ(LinesPerPage(1400, 100, 20), 60);
    EXPECT_EQ(LinesPerPage(1390, 100, 20), 60);
    EXPECT_EQ(LinesPerPage(1401, 100, 20), 61);
    EXPECT_EQ(LinesPerPage(150, 100, 20), 1);
    EXPECT_EQ(PageCount(130, 60), 3);
    EXPECT_EQ(PageCount(120, 60), 2);
    EXPECT_EQ(PageCount(0, 60), 1);
}
} // namespace
