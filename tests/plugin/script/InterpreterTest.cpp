/*
 * Checks the script language itself by running small programs and comparing their printed lines or
 * error message with the expected text. Tables of cases go through ExpectOutcomes, one RunScript
 * per entry, for operators, arrays, loops, branches, subroutines and printing. Where state between
 * steps or runs matters, the tests hold a TBasicManager of their own, step it by hand or give it
 * several scripts in turn. Error cases state the line as well as the text, because the reported
 * line is part of the behaviour being fixed.
 */
#include "ScriptRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Plain pointers are enough because the tables hold string literals, which outlive each test.
struct TInterpreterCase {
    const char* script;
    const char* outcome; // output lines joined with "|", or "error - Line: n"
};

// Takes a half-open range, so end is not read. The script is added to a failure message because
// the loop has only this one check for the whole table.
void ExpectOutcomes(const TInterpreterCase* begin, const TInterpreterCase* end) {
    for (const TInterpreterCase* c = begin; c != end; ++c) EXPECT_EQ(Outcome(RunScript(c->script)), c->outcome) << c->script;
}

TEST(BasicManager, EvaluatesOperators) {
    // "^" groups from the right, so 2 ^ 3 ^ 2 is 2 ^ 9 = 512, yet a leading minus binds tighter
    // still: -2 ^ 2 is 4. AND multiplies its operands, giving 12 for 3 AND 4, while OR gives 1 or
    // 0. Text minus a number drops characters from the end, with the number rounded first: "abc" -
    // 1.5 loses two and leaves "a". The result of createdir is a boolean, which prints as true or
    // false but compares equal to 0 when false.
    const TInterpreterCase cases[] = {
        {"PRINT 2 ^ 3 ^ 2", "512"},
        {"PRINT -2 ^ 2", "4"},
        {"PRINT 1 + 2 * 3 - 4 / 2", "5"},
        {"PRINT (1 + 2) * 3", "9"},
        {"PRINT 7 MOD 3 = 1; -7 MOD 3; 7.5 MOD 2", "1 -1 1.5"},
        {"PRINT 1 / 0", "Arithmetic overflow - Line: 1"},
        {"x = 5 MOD 0", "Arithmetic overflow - Line: 1"},
        {"PRINT (-8) ^ 0.5", "Arithmetic overflow - Line: 1"},
        {"PRINT 10 ^ 400", "Arithmetic overflow - Line: 1"},
        {"PRINT 3 AND 4; 0 OR 5; 0 OR 0", "12 1 0"},
        {"PRINT NOT 0; NOT 3", "1 0"},
        {"PRINT NOT \"a\"", "NOT requires a boolean expression - Line: 1"},
        {"PRINT \"abc\" + \"def\"; \"abcdef\" - 2; \"ab\" - 5; \"[\" + (\"abc\" - 1.5) + \"]\"", "abcdef abcd  [a]"},
        {"PRINT 1 + \"a\"", "Different types in expression - Line: 1"},
        {"PRINT \"a\" + 1", "Different types in expression - Line: 1"},
        {"PRINT \"a\" * 2", "Different types in expression - Line: 1"},
        {"PRINT 2 < 3; 2 >= 3; 2 <> 3; \"B\" < \"a\"; \"a\" = \"A\"", "1 0 1 1 0"},
        {"PRINT 1 = \"1\"", "Comparing different types - Line: 1"},
        {"PRINT NOT createdir(\"\")", "true"},
        {"PRINT createdir(\"\") = 0; createdir(\"\") = 5", "1 0"},
        {"PRINT -\"a\"", "MINUS requires a numeric expression - Line: 1"},
        {"PRINT (1 + 2", ") expected - Line: 1"},
        {"PRINT 1 2", "Arithmetic operator expected - Line: 1"},
        {"PRINT y", "Undefined variable \"y\" - Line: 1"},
        {"x = ", "Value expected - Line: 1"},
        // The missing value is the fault, not the types the operator then meets.
        {"x = 1\ny = x +* 2", "Value expected - Line: 2"},
        {"x = 1\nPRINT x * / 2; x ^ * 2; x < * 2", "Value expected - Line: 2"},
        {"PRINT 1 + y", "Undefined variable \"y\" - Line: 1"},
    };
    ExpectOutcomes(std::begin(cases), std::end(cases));
}

TEST(BasicManager, IndexesStringsByCharacterAndLine) {
    // Characters in [] and lines in {} both count from 1, and index 0 yields empty text rather
    // than an error. Reading character 4 of "abc" gives "a", whereas a line past the last gives
    // nothing. Line breaks may be mixed: CR LF and a lone LF each separate lines in the third
    // script.
    const TInterpreterCase cases[] = {
        {"s = \"abc\"\nPRINT s[1]; s[4]; \"<\" + s[0] + \">\"", "a a <>"},
        {"s = \"\"\nPRINT \"<\" + s[1] + \">\"", "<>"},
        {"s = \"one\" + crlf + \"two\" + chr(10) + \"three\"\nPRINT s{2}; s{3}; \"<\" + s{4} + \">\"", "two three <>"},
        {"s = 5\nPRINT s[1]", "String expected - Line: 2"},
        {"s = \"abc\"\nPRINT s[\"x\"]", "Numeric index expected - Line: 2"},
        {"s = \"abc\"\nPRINT s[1", "\"]\" expected - Line: 2"},
        {"s = \"abc\"\nPRINT s{1", "\"}\" expected - Line: 2"},
    };
    ExpectOutcomes(std::begin(cases), std::end(cases));
}

TEST(BasicManager, KeepsArraysWithinTheirBounds) {
    // The number in DIM is the highest index, so DIM a(5) has six elements, 0 to 5, and reading
    // one before it is assigned is an error. A list sets the size by its length: {1, 2} ends at
    // index 1. It may run over several lines, with the comma on either side of the break. A second
    // DIM replaces the array, so a(2) is out of bounds once a(3) has become a(1).
    const TInterpreterCase cases[] = {
        {"DIM a(5)\na(0) = 1 : a(5) = \"five\"\nPRINT a(0); a(5)", "1 five"},
        {"DIM a(5)\nPRINT a(3)", "Array value not initialized - Line: 2"},
        {"DIM a(5)\nPRINT a(6)", "Array index out of bounds: a(6) - Line: 2"},
        {"DIM a(5)\na(-1) = 2", "Array index out of bounds: a(-1) - Line: 2"},
        {"DIM a(5)\nPRINT a(1, 2)", "Wrong index in array \"a\" - Line: 2"},
        {"DIM a(5)\nPRINT a(\"x\")", "Wrong index in array \"a\" - Line: 2"},
        {"PRINT b(1)", "Unknown function \"b\" - Line: 1"},
        {"DIM a(2)\na(\"x\") = 1", "Invalid array index - Line: 2"},
        {"DIM a(2)\na(1) 1", "Array element, \"=\" was expected - Line: 2"},
        {"DIM a = {1, \"two\",\n  3\n , 4}\nPRINT a(0); a(1); a(2); a(3)", "1 two 3 4"},
        {"DIM a = {1, 2}\nPRINT a(2)", "Array index out of bounds: a(2) - Line: 2"},
        {"DIM a 1", "Dim array with initial values, \"=\" was expected - Line: 1"},
        {"DIM a = 1", "Array initial values, \"{\" was expected - Line: 1"},
        {"DIM a = {1 ; 2}", "Array initial values syntax error - Line: 1"},
        {"DIM 5", "DIM syntax - Line: 1"},
        {"DIM a(\"x\")", "DIM syntax - Line: 1"},
        {"DIM a(3)\nDIM a(1)\nPRINT a(2)", "Array index out of bounds: a(2) - Line: 3"},
    };
    ExpectOutcomes(std::begin(cases), std::end(cases));
}

TEST(BasicManager, RunsLoops) {
    // The limit of a FOR is tested at NEXT, so 5 TO 1 still runs once and leaves 6 behind; WHILE
    // tests first and may not run at all. After a full loop the variable holds the first value
    // past the limit, 1.25 for 0 TO 1 STEP 0.25, but BREAK leaves it where it was. CONTINUE goes
    // on to NEXT, so the variable still advances. A bare PRINT at the end closes the line that
    // "PRINT i;" kept open.
    const TInterpreterCase cases[] = {
        {"FOR i = 5 TO 1\nPRINT i\nNEXT i\nPRINT i", "5|6"},
        {"FOR i = 1 TO 3 : PRINT i; : NEXT i\nPRINT\nPRINT i", "1 2 3 |4"},
        {"FOR i = 3 TO 1 STEP -1\nPRINT i;\nNEXT i\nPRINT", "3 2 1 "},
        {"FOR i = 0 TO 1 STEP 0.25 : NEXT i : PRINT i", "1.25"},
        {"FOR i = 1 TO \"x\"\nNEXT i", "Numeric expression expected - Line: 1"},
        {"FOR i = 1 TO y\nNEXT i", "Undefined variable \"y\" - Line: 1"},
        {"FOR i 1 TO 2", "FOR syntax - Line: 1"},
        {"FOR i = 1 TO 2\nNEXT", "Variable expected - Line: 2"},
        {"NEXT j", "NEXT without FOR - Line: 1"},
        {"FOR i = 1 TO 2\nFOR j = 1 TO 2\nPRINT i * 10 + j;\nNEXT j\nNEXT i\nPRINT", "11 12 21 22 "},
        {"i = 0\nWHILE i < 3\ni = i + 1\nPRINT i;\nENDWHILE\nPRINT", "1 2 3 "},
        {"WHILE 0\nPRINT 1\nEND WHILE\nPRINT 2", "2"},
        {"WHILE 0\nPRINT 1", "WHILE without ENDWHILE - Line: 1"},
        {"ENDWHILE", "ENDWHILE without WHILE - Line: 1"},
        {"FOR i = 1 TO 9\nIF i = 3 THEN BREAK\nNEXT i\nPRINT i", "3"},
        {"i = 0\nWHILE 1\ni = i + 1\nIF i > 4 THEN BREAK\nENDWHILE\nPRINT i", "5"},
        {"FOR i = 1 TO 4\nIF i MOD 2 THEN CONTINUE\nPRINT i;\nNEXT i\nPRINT", "2 4 "},
        {"BREAK", "BREAK without a loop - Line: 1"},
        {"CONTINUE", "CONTINUE without a loop - Line: 1"},
    };
    ExpectOutcomes(std::begin(cases), std::end(cases));
}

TEST(BasicManager, BranchesWithIf) {
    // THEN at the end of a line opens a block, while a statement after it makes the IF end with
    // the line. Skipping a false block has to count inner IFs, or the first ENDIF would end it too
    // early and print 2. A number after THEN is a jump to that label. Missing ends are reported at
    // the line that opened the part, 1 for the IF and 3 for the ELSE, and a stray ENDIF is
    // ignored.
    const TInterpreterCase cases[] = {
        {"IF 1 THEN PRINT \"a\" ELSE PRINT \"b\"\nPRINT \"c\"", "a|c"},
        {"IF 0 THEN PRINT \"a\" ELSE PRINT \"b\"\nPRINT \"c\"", "b|c"},
        {"IF 0 THEN PRINT \"a\"\nPRINT \"c\"", "c"},
        {"IF 0 THEN PRINT \"a\"", ""},
        {"x = 2\nIF x = 1 THEN\nPRINT 1\nELSE\nPRINT 2\nIF x THEN\nPRINT 3\nELSE\nPRINT 4\nENDIF\nENDIF\nPRINT 5",
         "2|3|5"},
        {"IF 1 THEN\nPRINT 1\nELSE\nPRINT 2\nEND IF\nPRINT 3", "1|3"},
        {"IF 0 THEN\nIF 1 THEN\nPRINT 1\nENDIF\nPRINT 2\nENDIF\nPRINT 3", "3"},
        {"IF 0 THEN\nPRINT 1", "IF without ENDIF - Line: 1"},
        {"IF 1 THEN\nPRINT 1\nELSE\nPRINT 2", "ELSE without ENDIF - Line: 3"},
        {"IF 1 THEN\nELSE PRINT 2\nENDIF", "Newline expected - Line: 2"},
        {"IF 1 TO 2", "THEN expected - Line: 1"},
        {"IF 1 THEN 20\nPRINT 1\n20 PRINT 2", "2"},
        {"IF 1 THEN 30\n20 PRINT 2", "Unknown instruction - Line: 1"},
        {"ENDIF\nPRINT 1", "1"},
    };
    ExpectOutcomes(std::begin(cases), std::end(cases));
}

TEST(BasicManager, JumpsAndCallsSubroutines) {
    // A subroutine's body is passed over when the run reaches its definition and entered only by a
    // call. The caller's n is 7 again after show(1) and show(2), although both set the parameter
    // n. A returned value can only be the whole right side of an assignment, and several values
    // fill several variables in order: two(5, 3) gives 8 and 2.
    const TInterpreterCase cases[] = {
        {"GOTO 20\n10 PRINT 1\n20 PRINT 2", "2"},
        {"GOTO skip\nPRINT 1\nskip:\nPRINT 2", "2"},
        {"GOTO nowhere", "GOTO unknown label - Line: 1"},
        {"GOSUB 100\nPRINT 2\nEND\n100 PRINT 1\nRETURN", "1|2"},
        {"GOSUB there", "GOSUB unknown label - Line: 1"},
        {"RETURN", "RETURN without subroutine - Line: 1"},
        {"ENDSUB", "ENDSUB without SUB - Line: 1"},
        {"SUB sq(n)\nRETURN n * n\nENDSUB\nx = sq(3)\nPRINT x", "9"},
        {"SUB sq(n)\nRETURN 9\nENDSUB\nx = sq(3) + 1", "User subroutines cannot be used in expressions - Line: 4"},
        {"SUB sq(n)\nRETURN 9\nENDSUB\nx = 1 + sq(3)", "User subroutines (@sq) cannot be used in expressions - Line: 4"},
        {"n = 7\nSUB show(n)\nPRINT n\nENDSUB\nshow(1)\nCALL show(2)\nPRINT n", "1|2|7"},
        {"SUB two(a, b)\nRETURN a + b, a - b\nENDSUB\nx, y = two(5, 3)\nPRINT x; y", "8 2"},
        {"SUB f(a)\nENDSUB\nf()", "Missing subroutine parameters - Line: 3"},
        {"SUB f(a)\nENDSUB\nf(1, 2)", "Subroutine wrong number of parameters - Line: 3"},
        {"SUB f(a)\nENDSUB\nf(1 2)", "Syntax - Line: 3"},
        {"SUB f\nPRINT 1\nENDSUB\nf()\nf\nPRINT 2", "1|1|2"},
        {"SUB f\nPRINT 1", "Subroutine not closed - Line: 2"},
        {"SUB f\nENDSUB\nf = 1", "Functions cannot be assigned - Line: 3"},
        {"abs(1) = 2", "Functions cannot be assigned - Line: 1"},
        {"x = 1\nf(x)\nSUB f", "Unknown user subroutine - Line: 2"},
        // Arguments are evaluated before the parameters change; a recursive call shares them.
        {"SUB down(n)\nPRINT n;\nIF n > 1 THEN down(n - 1)\nPRINT n;\nENDSUB\ndown(3)\nPRINT", "3 2 1 1 1 1 "},
    };
    ExpectOutcomes(std::begin(cases), std::end(cases));
}

TEST(BasicManager, OverflowsTheStackAtTheTwoHundredAndFirstCall) {
    // This call never returns, so it must end in an error and not in a hang.
    EXPECT_EQ(Outcome(RunScript("10 GOSUB 10")), "Stack overflow - Line: 1");
    // Goes exactly to the limit: the first GOSUB makes n 1 and each further one adds 1 until n is
    // 200, so 200 returns are pending. On the way back each level prints once, which gives the 200
    // output lines.
    const TScriptRun run = RunScript("n = 0\nGOSUB 10\nEND\n10 n = n + 1\nIF n < 200 THEN GOSUB 10\nPRINT n\nRETURN");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.output.size(), 200u);
}

TEST(BasicManager, PrintsPaddedLines) {
    // ";" puts one blank between items and "," fills up to a column, and either one at the end
    // keeps the line open for the next PRINT. A line still open when the script ends is output all
    // the same. CLS removes finished lines as well as an open one. Numbers show ten significant
    // digits: 1234567890 fits, while 12345678901 needs eleven and turns into 1.23456789E010.
    const TInterpreterCase cases[] = {
        {"PRINT 1, 2", "1                2"},
        {"PRINT \"12345678901234567\", 2", "12345678901234567                 2"},
        {"PRINT \"a\"; \"b\"", "a b"},
        {"PRINT \"a\";\nPRINT \"b\"", "a b"},
        {"PRINT 1,\nPRINT 2", "1                2"},
        {"FOR i = 1 TO 3 : PRINT i; : NEXT i", "1 2 3 "},
        {"PRINT 1;\nCLS\nPRINT 2", "2"},
        {"PRINT\nPRINT 1", "|1"},
        {"PRINT 1 : CLS : PRINT 2", "2"},
        {"PRINT 1e20; 0.000015; 1/3; 0; -2.5; 1234567890; 12345678901", "1E020 1.5E-005 0.3333333333 0 -2.5 1234567890 1.23456789E010"},
        {"PRINT createdir(\"\")", "false"},
        {"PRINT beep()", "PRINT syntax - Line: 1"},
        {"PRINT 1)", "Syntax - Line: 1"},
    };
    ExpectOutcomes(std::begin(cases), std::end(cases));
}

TEST(BasicManager, ReportsMisplacedTokens) {
    const TInterpreterCase cases[] = {
        {"x 1", "Unknown instruction - Line: 1"},
        {"x = 1 : 5", "Unknown instruction - Line: 1"},
        {"x = 1 y", "Arithmetic operator expected - Line: 1"},
        {"x = beep()", "Value expected - Line: 1"},
        {"x = 1\n\n  PRINT x ]", "Syntax - Line: 3"},
        {"PRINT \"open", "Arithmetic operator expected - Line: 1"},
        {"x = abs(1,", "Wrong function parameter - Line: 1"},
        {"x = nofunc(2)", "Unknown function \"nofunc\" - Line: 1"},
        {"x = len(5)", "Wrong parameters in function \"len\" - Line: 1"},
        {"x = abs(y)", "Wrong function parameter - Line: 1"},
        {"x = abs(1 2)", "Arithmetic operator expected - Line: 1"},
        {"x = abs(beep())", "Wrong function parameter - Line: 1"},
        {"PRINT 1 : END : PRINT 2", "1"},
        {"camera.wait", ""},
    };
    ExpectOutcomes(std::begin(cases), std::end(cases));
}

TEST(BasicManager, AsksForInput) {
    TFakeScriptHost host;
    // Taken in order, one for each of the first four INPUT statements; the fifth finds none left.
    host.answers = {"2.5", "text", "abc", " 7 "};
    // The prompt depends on what precedes the variable: nothing gives "?", a literal is used as it
    // stands, a variable holding text gives that text with " ?", and count1, which has no value,
    // gives its own name. In INPUT s, s the old text "Q" is the prompt and the answer "abc"
    // replaces it. Blanks around a number are accepted, so " 7 " is stored as 7.
    const TScriptRun run = RunScript("INPUT x\nINPUT \"Name\", n$\ns = \"Q\"\nINPUT s, s\nINPUT count1, c\n"
                                     "PRINT x; n$; s; c\nINPUT y",
                                     &host);
    EXPECT_EQ(run.output, std::vector<std::string>{"2.5 text abc 7"});
    EXPECT_EQ(run.error, "INPUT: number expected - Line: 7");
    EXPECT_EQ(host.prompts, (std::vector<std::string>{"INPUT|?", "INPUT|Name", "INPUT|Q ?", "INPUT|count1", "INPUT|?"}));
    EXPECT_EQ(Outcome(RunScript("INPUT 5")), "Variable expected - Line: 1");
    EXPECT_EQ(Outcome(RunScript("INPUT \"p\", 5")), "Variable expected - Line: 1");
}

TEST(BasicManager, WaitsForDevicesAndResumes) {
    TBasicManager basic;
    std::vector<std::string> output;
    // Only the address is kept, so the vector has to live as long as the stepping goes on.
    basic.Output = &output;
    basic.Load("PRINT 1\ncamera.wait\nPRINT 2\ntelescope.wait : PRINT 3");
    // The step comes before the test because the state still says "waiting" when a run is resumed;
    // a plain while loop would never move on. The error check ends the loop if the script fails.
    auto runUntilWait = [&] {
        do basic.Step();
        while (basic.RunState == rsRunning && !basic.HasError());
        return basic.RunState;
    };
    EXPECT_EQ(runUntilWait(), rsWaitCamera);
    EXPECT_EQ(basic.NextLine(), 3);
    EXPECT_EQ(runUntilWait(), rsWaitTelescope);
    EXPECT_EQ(runUntilWait(), rsStopped);
    EXPECT_EQ(output, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_FALSE(basic.HasError());
}

TEST(BasicManager, GivesVariablesToTheRemoteLink) {
    TBasicManager basic;
    // Leaves one variable of each kind behind, a number, a text and a boolean, to be read after
    // the script has ended.
    RunScript(basic, "n = 2.5\ns = \"text\"\nb = createdir(\"\")");
    std::string text;
    ASSERT_TRUE(basic.GetVariableText("n", text));
    // Numbers come with six decimals here, unlike PRINT, which would show 2.5.
    EXPECT_EQ(text, "2.500000");
    ASSERT_TRUE(basic.GetVariableText("s", text));
    EXPECT_EQ(text, "text");
    // A boolean has no text in this interface and is refused like an unknown name. Names must
    // match in case, so "N" does not find n.
    EXPECT_FALSE(basic.GetVariableText("b", text));
    EXPECT_FALSE(basic.GetVariableText("missing", text));
    EXPECT_FALSE(basic.GetVariableText("N", text));
}

TEST(BasicManager, RunsNoStatementOfARefusedScript) {
    std::string script = "PRINT 1\n";
    for (int i = 0; i < 601; ++i) script += "v" + std::to_string(i) + " = 1\n";
    TBasicManager basic;
    const TScriptRun run = RunScript(basic, script);
    EXPECT_EQ(run.error, "Too many variables - Line: 602");
    EXPECT_TRUE(run.output.empty());
    // Resetting must not make a refused script look runnable: the error stays until another script
    // is loaded.
    basic.Reset();
    EXPECT_TRUE(basic.HasError());
    // The interpreter stays usable for the next script.
    EXPECT_EQ(Outcome(RunScript(basic, "PRINT 1")), "1");
}

// Covers two limits, nesting depth and array memory. In the last script a, b and c take 1,000,000
// items each and d takes 999,999. The second DIM of a gives back its old items first, so e(0)
// brings the total to 4,000,000 and f(0) is the first that no longer fits.
TEST(BasicManager, StopsHostileScriptsWithAMessage) {
    auto repeated = [](const char* part, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += part;
        return text;
    };
    // Each script nests through a different construct. The "^" chain counts as well because it
    // groups from the right, so each operator waits for the one after it.
    const std::string scripts[] = {
        "x = " + repeated("(", 30000) + "1",
        "x = " + repeated("-", 30000) + "1",
        "x = " + repeated("NOT ", 30000) + "1",
        "x = " + repeated("2 ^ ", 200000) + "1",
    };
    for (const std::string& script : scripts) {
        // Any message will do here; what matters is that the run returns with an error instead of
        // exhausting the program's own stack.
        const TScriptRun run = RunScript(script);
        EXPECT_FALSE(run.error.empty()) << script.substr(0, 30);
    }
    // These parentheses are balanced and the expression is valid, so depth alone is the reason for
    // refusing it.
    EXPECT_EQ(Outcome(RunScript("x = " + repeated("(", 300) + "1" + repeated(")", 300))), "Stack overflow - Line: 1");
    // All arrays of a run share one budget of items; an array beyond it stays empty.
    EXPECT_EQ(Outcome(RunScript("DIM a(999999)\nDIM b(999999)\nDIM c(999999)\nDIM d(999998)\nd(999998) = 1\n"
                                "DIM a(999999)\nDIM e(0)\ne(0) = 1\nDIM f(0)\nf(0) = 1")),
              "Array index out of bounds: f(0) - Line: 10");
}

TEST(BasicManager, StaysUsableAfterAnError) {
    TBasicManager basic;
    // Leaves an array and a half-evaluated expression behind for the next two runs on the same
    // object.
    EXPECT_EQ(Outcome(RunScript(basic, "DIM a(2)\nx = (-2) ^ 0.5")), "Arithmetic overflow - Line: 2");
    // The array of the failed script must be gone, so a(1) is now read as a call to an unknown
    // function.
    EXPECT_EQ(Outcome(RunScript(basic, "PRINT a(1)")), "Unknown function \"a\" - Line: 1");
    EXPECT_EQ(Outcome(RunScript(basic, "x = 3\nPRINT x")), "3");
}

} // namespace
