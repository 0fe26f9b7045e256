// The memory a script's texts may take, a failed allocation inside a statement, and texts that a
// script builds by adding to a variable.
#include "ScriptRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uint64_t kMiB = 1 << 20;

// The body's exit code, run in a child whose address space may grow by only extraBytes, so that a
// failure to stop the script cannot take this test program with it; -signal when it was killed.
int InChildWithMemory(uint64_t extraBytes, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        unsigned long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + extraBytes;
        const struct rlimit as{limit, limit};
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &as) != 0) ::_exit(90);
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// 0 when the run ended with exactly this error and the interpreter then runs the next script.
int EndsWithAndRecovers(TBasicManager& basic, const std::string& script, const std::string& error) {
    const TScriptRun run = RunScript(basic, script);
    if (run.error != error) {
        std::fprintf(stderr, "got \"%s\"\n", run.error.c_str());
        return 1;
    }
    return Outcome(RunScript(basic, "PRINT 1 + 1")) == "2" ? 0 : 2;
}

// The script: 200 items of 60 MB each.
const char kBigItems[] = "DIM a(200)\nFOR i = 0 TO 199\na(i) = strdup(60000000, \"x\")\nNEXT i";

TEST(ScriptTextBudget, TheDefaultBudgetStopsTheScriptLongBeforeMemoryRunsOut) {
    EXPECT_EQ(InChildWithMemory(1536 * kMiB,
                                [] {
                                    TBasicManager basic;
                                    return EndsWithAndRecovers(basic, kBigItems,
                                                               "Script texts exceed the limit of 1024 MB - Line: 3");
                                }),
              0);
}

TEST(ScriptTextBudget, AFailedAllocationAnywhereInAStatementIsAScriptError) {
    const char* const scripts[] = {
        kBigItems,
        // Made by the interpreter itself, outside any function.
        "a$ = strdup(60000000, \"x\")\nb$ = a$ + (a$ + (a$ + (a$ + (a$ + (a$ + (a$ + (a$ + (a$ + a$))))))))",
    };
    for (const char* script : scripts)
        EXPECT_EQ(InChildWithMemory(512 * kMiB,
                                    [script] {
                                        TBasicManager basic;
                                        basic.TextBudget = UINT64_MAX;
                                        return EndsWithAndRecovers(basic, script,
                                                                   std::string("Not enough memory for the script - Line: ") +
                                                                       (script == kBigItems ? "3" : "2"));
                                    }),
                  0)
            << script;
}

TEST(ScriptTextBudget, CountsVariablesItemsOutputAndTheTextsAStatementMakes) {
    const struct {
        const char* script;
        const char* error; // empty: the script runs to its end
    } cases[] = {
        {"DIM a(20)\nFOR i = 0 TO 19\na(i) = strdup(100000, \"x\")\nNEXT i", "- Line: 3"},
        {"a$ = strdup(600000, \"x\")\nb$ = a$", "- Line: 2"},
        {"FOR i = 1 TO 20\nPRINT strdup(100000, \"x\")\nNEXT i", "- Line: 2"},
        {"s$ = strdup(300000, \"x\")\nDIM a = {s$, s$, s$}", "- Line: 2"},
        {"a$ = strdup(300000, \"x\")\nb$ = (a$ + (a$ + (a$ + \"!\")))", "- Line: 2"},
        {"a$ = \"\"\nFOR i = 1 TO 2000\na$ = a$ + strdup(1000, \"x\")\nNEXT i", "- Line: 3"},
        // Texts given up make room again.
        {"FOR i = 1 TO 50\na$ = strdup(500000, \"x\")\nNEXT i", ""},
        {"FOR i = 1 TO 20\nCLS\nPRINT strdup(100000, \"y\")\nNEXT i", ""},
        {"FOR i = 1 TO 20\nDIM a(5)\na(5) = strdup(100000, \"x\")\nDIM a(1)\nNEXT i", ""},
        {"FOR i = 1 TO 20\nDIM a = {strdup(100000, \"x\"), 1}\nNEXT i", ""},
        // A text variable given a number gives up its text.
        {"v = strdup(600000, \"x\")\nv = 1\nw = strdup(600000, \"y\")", ""},
        // A line printed piece by piece counts once, as long as it is.
        {"FOR i = 1 TO 3000\nPRINT \".\";\nNEXT i", ""},
    };
    TBasicManager basic;
    basic.TextBudget = kMiB;
    for (const auto& c : cases) {
        const std::string error = RunScript(basic, c.script).error;
        if (*c.error == 0) {
            EXPECT_EQ(error, "") << c.script;
        } else {
            EXPECT_EQ(error, std::string("Script texts exceed the limit of 1 MB ") + c.error) << c.script;
        }
    }
}

// a$ = a$ + E adds to the variable in place; it must give what b$ = a$ + E gives, errors included.
TEST(ScriptTextBudget, AddingToAVariableGivesWhatTheOrdinarySumGives) {
    const char* const terms[] = {
        "\"c\"",          "\"c\" + \"d\"", "a$",           "\"x\" + a$",          "\"x\" - 2",         "\"c\" = \"abc\"",
        "\"c\" AND 1",    "\"c\" OR 0",    "1",            "\"c\" + 1",           "\"c\" * 2",         "u",
        "mid$(a$, 2, 1)", "(a$ + \"z\")",  "\"c\" \"d\"",  "a$[2] + a${1}",       "nofunction(1)",     "\"c\" + u",
    };
    for (const char* term : terms) {
        TBasicManager inPlace, ordinary;
        const TScriptRun first = RunScript(inPlace, std::string("a$ = \"ab\"\na$ = a$ + ") + term + "\nPRINT a$");
        const TScriptRun second =
            RunScript(ordinary, std::string("a$ = \"ab\"\nb$ = a$ + ") + term + "\na$ = b$\nPRINT a$");
        EXPECT_EQ(Outcome(first), Outcome(second)) << term;
        std::string a, b;
        EXPECT_EQ(inPlace.GetVariableText("a$", a), ordinary.GetVariableText("a$", b)) << term;
        EXPECT_EQ(a, b) << term;
    }
    // The longest text: one byte more is an overflow and the variable stays as it was.
    TBasicManager basic;
    EXPECT_EQ(Outcome(RunScript(basic, "a$ = strdup(67999999, \"x\")\na$ = a$ + \"y\"\na$ = a$ + \"z\"")),
              "Arithmetic overflow - Line: 3");
    std::string a;
    ASSERT_TRUE(basic.GetVariableText("a$", a));
    EXPECT_EQ(a.size(), 68000000u);
    EXPECT_EQ(a.back(), 'y');
}

TEST(ScriptTextBudget, ATextBuiltOneCharacterAtATimeIsWhole) {
    TBasicManager basic;
    const TScriptRun run =
        RunScript(basic, "t$ = \"\"\nFOR i = 1 TO 200000\nt$ = t$ + chr$(65 + i MOD 26)\nNEXT i\nPRINT len(t$)");
    EXPECT_EQ(Outcome(run), "200000");
    std::string t;
    ASSERT_TRUE(basic.GetVariableText("t$", t));
    EXPECT_EQ(t.substr(0, 5), "BCDEF");
    EXPECT_EQ(t.substr(t.size() - 2), "HI");
}

} // namespace
