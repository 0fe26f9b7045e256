#include "plugin/script/uBasicParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The loaded table from entry 1 to the first end entry, as "kind:text:value" items.
std::string Table(const TBasicParser& parser) {
    std::string all;
    for (int32_t i = 1; parser.Token(i).kind != tkEndOfText; ++i) {
        const TScriptToken& token = parser.Token(i);
        char value[32];
        std::snprintf(value, sizeof value, "%g", token.value);
        all += (all.empty() ? "" : " ") + std::to_string(token.kind) + ":" + token.text + ":" + value;
    }
    return all;
}

std::string Loaded(const std::string& script) {
    TBasicParser parser;
    parser.Load(script.c_str());
    return Table(parser);
}

struct TParseCase {
    const char* script;
    const char* table;
};

TEST(BasicParser, ResolvesNamesLabelsAndSubroutines) {
    const TParseCase cases[] = {
        // Variables numbered by first appearance, without regard to case; literals and strings.
        {"x = 2.5 : X = \"s\"", "27:x:0 18::1 40::2.5 8::1 27:X:0 18::1 56:s:1"},
        // A comment hides the rest of its line only, also after ":".
        {"a = 1 ' note\nb = 2 : rem more\nc", "27:a:0 18::1 40::1 11::1 27:b:1 18::1 40::2 8::1 11::1 27:c:2"},
        // Functions are bound; a function named without "(" becomes a call of value 0.
        {"y = pi + abs(x)", "27:y:0 18::1 21:pi:0 42::1 21:abs:1 27:x:1 48::1"},
        // Line labels, a name label and jumps to them; an unknown target keeps value 0.
        {"10 x = 1\nGOTO 10\nhere: GOSUB HERE\nIF x THEN 10\nGOTO nowhere",
         "31::10 27:x:0 18::1 40::1 11::1 23::1 31::1 11::1 31:here:1 8::1 22::1 31:HERE:9 11::1 "
         "28::1 27:x:0 60::1 31::1 11::1 23::1 27:nowhere:0"},
        // A value list continued on the next line keeps its first number as a value.
        {"DIM a = {1,\n3}", "12::1 27:a:0 18::1 24::1 40::1 9::1 11::1 40::3 51::1"},
        // A parameter is local to its subroutine; the global name keeps its own slot.
        {"n = 1\nSUB sq(n)\nRETURN n * n\nENDSUB\nx = sq(n)",
         "27:n:0 18::1 40::1 11::1 57::1 21:@sq:1 27:v01@sq:1 48::1 11::1 47::1 27:v01@sq:1 36::1 "
         "27:v01@sq:1 11::1 17::1 11::1 27:x:2 18::1 21:@sq:-9 27:n:0 48::1"},
        // A subroutine header on the last line has no body: its calls are unknown subroutines.
        {"tail\nSUB tail", "21:@tail:0 11::1 57::1 21:@tail:1"},
    };
    for (const TParseCase& c : cases) EXPECT_EQ(Loaded(c.script), c.table) << c.script;
}

TEST(BasicParser, FramesTheTableWithNewlineAndEndEntries) {
    TBasicParser parser;
    parser.Load("a\nb\n\nc");
    EXPECT_EQ(parser.Token(0).kind, tkNewline);
    EXPECT_EQ(parser.Token(0).line, 1);
    EXPECT_EQ(parser.Token(7).line, 4);
    EXPECT_EQ(parser.Token(3).line, 2);
    for (int32_t i : {7, 8}) {
        EXPECT_EQ(parser.Token(i).kind, tkEndOfText);
        EXPECT_EQ(parser.Token(i).line, 4);
    }
    EXPECT_EQ(parser.Position(), 0);
    EXPECT_EQ(parser.CurrentLine(), 1);
    EXPECT_EQ(parser.FindVariableSlot("c"), 2);
    EXPECT_EQ(parser.FindVariableSlot("C"), -1);
    parser.Back();
    EXPECT_EQ(parser.Position(), 0);
    parser.SetPosition(-3);
    EXPECT_EQ(parser.Position(), 0);
}

TEST(BasicParser, RefusesATextLongerThanItsTableAndKeepsWhatFits) {
    std::string script;
    for (int i = 0; i < 45000; ++i) script += "x ";
    TBasicParser parser;
    parser.Load(script.c_str());
    EXPECT_EQ(parser.LoadError(), "Script too long");
    EXPECT_EQ(parser.LoadErrorLine(), 1);
    EXPECT_EQ(parser.Token(kMaxTokens).kind, tkIdentifier);
    EXPECT_EQ(parser.Token(kMaxTokens + 1).kind, tkEndOfText);
    EXPECT_EQ(parser.Token(kMaxTokens + 2).kind, tkEndOfText);
    // A shorter script loaded afterwards is not confused by the old entries.
    parser.Load("y");
    EXPECT_EQ(Table(parser), "27:y:0");
}

TEST(BasicParser, RefusesScriptsBeyondItsTables) {
    auto names = [](int count, const char* format) {
        std::string script;
        for (int i = 0; i < count; ++i) {
            char item[64];
            std::snprintf(item, sizeof item, format, i);
            script += item;
        }
        return script;
    };
    struct TLimit {
        std::string script;
        const char* error;
        int32_t line;
    };
    const std::string parameters16 = "SUB s(" + names(15, "p%d, ") + "p15)\nENDSUB\n";
    const std::string parameters17 = "\nSUB s(" + names(16, "p%d, ") + "p16)\nENDSUB\n";
    const TLimit limits[] = {
        {names(600, "v%d = 1\n"), "", 0},
        {names(600, "v%d = 1\n") + "V0 = 2\nlast = 1", "Too many variables", 602},
        {parameters16, "", 0},
        {parameters17, "Too many subroutine parameters", 2},
        {names(150, "SUB s%d\nENDSUB\n"), "", 0},
        {names(151, "SUB s%d\nENDSUB\n"), "Too many subroutines", 301},
        // Four tokens a line: the table holds 9999 lines and two tokens of the next.
        {names(9999, "x = 1\n") + "x =", "", 0},
        {names(9999, "x = 1\n") + "x = 1", "Script too long", 10000},
        {names(9999, "x = 1\n") + "' the end\n\nREM really\n", "", 0},
        {names(9999, "x = 1\n") + "\n\n\nx", "Script too long", 10003},
    };
    for (const TLimit& limit : limits) {
        TBasicParser parser;
        parser.Load(limit.script.c_str());
        EXPECT_EQ(parser.LoadError(), limit.error) << limit.script.substr(0, 40);
        EXPECT_EQ(parser.LoadErrorLine(), limit.line) << limit.script.substr(0, 40);
    }
}

TEST(BasicParser, ScansRestoreTheCursorWhenNothingCloses) {
    TBasicParser parser;
    parser.Load("WHILE 1\nFOR i = 1 TO 2\nBREAK\nNEXT i\nENDWHILE\nx");
    parser.SetPosition(1);
    ASSERT_TRUE(parser.SkipToEndWhile());
    EXPECT_EQ(parser.CurrentKind(), tkEndWhile);
    ASSERT_TRUE(parser.BackToWhile());
    EXPECT_EQ(parser.Position(), 1);
    parser.SetPosition(11);
    ASSERT_EQ(parser.CurrentKind(), tkBreak);
    ASSERT_TRUE(parser.SkipToLoopEnd());
    EXPECT_EQ(parser.CurrentKind(), tkNext);
    parser.SetPosition(18);
    ASSERT_EQ(parser.CurrentKind(), tkIdentifier);
    EXPECT_FALSE(parser.SkipToLoopEnd());
    EXPECT_EQ(parser.Position(), 18);
    EXPECT_FALSE(parser.SkipToEndWhile());
    EXPECT_EQ(parser.Position(), 18);
}

} // namespace
