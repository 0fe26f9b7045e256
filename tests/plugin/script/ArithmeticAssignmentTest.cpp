#include "ScriptRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An array item is stored by the general evaluation, the variable by the cached one: the two
// must hold the very same number.
TEST(ArithmeticAssignment, StoresTheNumberTheGeneralEvaluationGives) {
    const struct {
        const char* expression;
        const char* printed;
    } cases[] = {
        {"2 ^ 3 ^ 2", "512"},
        {"-2 ^ 2", "4"},
        {"- -3 - -2", "5"},
        {"1 + 2 * 3 - 4 / 2", "5"},
        {"10 - 4 - 3", "3"},
        {"(1 + 2) * (3 - (4 - 5))", "12"},
        {"-7 MOD 3 * 2", "-2"},
        {"7.5 MOD 2 + 1 / 3", "1.833333333"},
        {"v / 3 + v * v - 0.1", "0.09"},
        {"(v + 0.2) ^ 0.5 / v", "2.357022604"},
        {"1e300 / 1e-7 * 1e-300", "10000000"},
        {"v < 1 AND v > 0", "1"},
        {"(v = 0.3) + (v <> 0.3) * 2 + (v <= 0.2) * 4 + (v >= 0.3) * 8", "9"},
        {"0 OR v - 0.3 OR 0", "0"},
        {"1 < 2 AND 3 AND 0.5 OR 0", "1"},
        {"(2 * 3 > 5) = 1", "1"},
    };
    for (const auto& c : cases) {
        const std::string script = "v = 0.3\nDIM a(1)\na(0) = " + std::string(c.expression) + "\nx = " + c.expression +
                                   "\nFOR k = 1 TO 2 : y = " + c.expression + " : NEXT k\nPRINT x = a(0); y = a(0); x";
        EXPECT_EQ(Outcome(RunScript(script)), "1 1 " + std::string(c.printed)) << c.expression;
    }
}

// Each statement runs cached before the pass that goes wrong.
TEST(ArithmeticAssignment, ACachedStatementStillReportsWhatGoesWrongLater) {
    const struct {
        const char* script;
        const char* outcome;
    } cases[] = {
        {"y = 1\nFOR k = 1 TO 2\nx = y + 1\ny = \"a\"\nNEXT k", "Different types in expression - Line: 3"},
        {"y = 1\nFOR k = 1 TO 2\nx = y + 1\ny = createdir(\"\")\nNEXT k\nPRINT x", "1"},
        {"FOR k = 1 TO 0 STEP -1\nx = 1 / k\nNEXT k", "Arithmetic overflow - Line: 2"},
        {"FOR k = 1 TO 0 STEP -1\nx = 5 MOD k\nNEXT k", "Arithmetic overflow - Line: 2"},
        {"x = 1e300\nFOR k = 1 TO 3\nx = x * 1e5\nNEXT k", "Arithmetic overflow - Line: 3"},
        {"FOR k = 1 TO 2\nx = 1 / (k * 1e300 * 1e300)\nNEXT k", "Arithmetic overflow - Line: 2"},
        {"FOR k = 1 TO 2\nx = (k - 2) ^ 0.5\nNEXT k", "Arithmetic overflow - Line: 2"},
        {"FOR k = 1 TO 2\nx = k + 1\nIF k = 1 THEN x = \"text\"\nNEXT k\nPRINT x", "3"},
        {"x = \"a\"\nFOR k = 1 TO 2\nx = x + 1\nNEXT k", "Different types in expression - Line: 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(Outcome(RunScript(c.script)), c.outcome) << c.script;
}

// IF and WHILE test their conditions from the parsed form too.
TEST(ArithmeticAssignment, ConditionsGiveWhatTheGeneralEvaluationGives) {
    const struct {
        const char* script;
        const char* outcome;
    } cases[] = {
        {"i = 0\nWHILE i < 5 AND i <> 3\ni = i + 1\nENDWHILE\nPRINT i", "3"},
        {"i = 0\nWHILE i < 3\nj = 0\nWHILE j < i\nj = j + 1\nPRINT i * 10 + j;\nENDWHILE\ni = i + 1\nENDWHILE\nPRINT",
         "11 21 22 "},
        {"FOR k = 1 TO 6\nIF k MOD 2 = 0 OR k = 5 THEN PRINT k;\nNEXT k\nPRINT", "2 4 5 6 "},
        {"FOR k = 1 TO 3\nIF k > 1 THEN\nPRINT k;\nELSE\nPRINT 0;\nENDIF\nNEXT k\nPRINT", "0 2 3 "},
        {"y = 1\nFOR k = 1 TO 2\nIF y < 2 THEN PRINT k\ny = \"a\"\nNEXT k", "Comparing different types - Line: 3"},
        {"y = 1\nWHILE y < 4\ny = y + 1\nIF y = 3 THEN y = z\nENDWHILE", "Undefined variable \"z\" - Line: 4"},
        {"y = 2\nWHILE 1 / (y - 1)\ny = y - 1\nENDWHILE", "Arithmetic overflow - Line: 2"},
        {"IF 1 < 2 < 3 THEN PRINT 1", "Arithmetic operator expected - Line: 1"},
        {"x = 1\nIF x < 2 TO 3", "THEN expected - Line: 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(Outcome(RunScript(c.script)), c.outcome) << c.script;
}

TEST(ArithmeticAssignment, AJumpRunsTheStatementItLandsOn) {
    EXPECT_EQ(Outcome(RunScript("x = 1\nGOSUB 100\nx = x * 10\nGOSUB 100\nPRINT x\nEND\n100 x = x + 1 : RETURN")),
              "21");
    EXPECT_EQ(Outcome(RunScript("k = 0\n10 k = k + 1 : x = k * 2\nIF k < 3 THEN GOTO 10\nPRINT k; x")), "3 6");
}

TEST(ArithmeticAssignment, ANewScriptRunsItsOwnStatements) {
    TBasicManager basic;
    const struct {
        const char* script;
        const char* outcome;
    } runs[] = {
        {"x = 1 + 2\nPRINT x", "3"},
        {"x = 5 * 7\nPRINT x", "35"},
        {"x = \"a\" + \"b\"\nPRINT x", "ab"},
        {"x = y", "Undefined variable \"y\" - Line: 1"},
        {"y = 2 : x = y - 1\nPRINT x", "1"},
        {"i = 0\nWHILE i < 2\ni = i + 1\nENDWHILE\nPRINT i", "2"},
        // The ENDWHILE and the condition of the script before sit at the same positions.
        {"i = 0\nPRINT 7 + 1 + 2 + 3 + 4\nENDWHILE", "ENDWHILE without WHILE - Line: 3"},
        {"i = 1\nWHILE i > 0\ni = i - 1\nENDWHILE\nPRINT i", "0"},
    };
    for (const auto& run : runs) EXPECT_EQ(Outcome(RunScript(basic, run.script)), run.outcome) << run.script;
    // A reset runs the same statements on fresh variables.
    basic.Load("x = x");
    basic.Step();
    EXPECT_TRUE(basic.HasError());
    basic.Reset();
    basic.Step();
    EXPECT_EQ(basic.ErrorText, "Undefined variable \"x\"");
}

} // namespace
