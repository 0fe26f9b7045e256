/*
 * Runs short scripts through the interpreter and compares what they print, or the error they stop
 * with, against expected text, which exercises the built-in functions from string handling to file
 * access. Cases are pairs of script and outcome, often built by Shows and Is, and ExpectOutcomes
 * passes them in order through RunScript and Outcome. File tests work in a folder that their
 * fixture creates before and removes after each test. Tests that change process-wide state, such
 * as LC_ALL or the clipboard handler, put the earlier state back before they end.
 */
#include "ScriptRun.h"

#include "plugin/script/uGenericFunctions.h"

#include "core/LibSafeFile.h"
#include "core/LibUiHooks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <locale.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Both members own their text because many scripts are assembled at run time from expressions or
// folder paths.
struct TScriptCase {
    std::string script;
    std::string outcome;
};

// The cases run in the order given and share one host, so a later script sees what an earlier one
// left there. A mismatch prints the script and the remaining cases still run.
void ExpectOutcomes(const std::vector<TScriptCase>& cases, TScriptHost* host = nullptr) {
    for (const TScriptCase& c : cases) EXPECT_EQ(Outcome(RunScript(c.script, host)), c.outcome) << c.script;
}

// The value of one expression as PRINT shows it, between brackets so blanks show.
TScriptCase Shows(const std::string& expression, const std::string& text) {
    // The script operator "+" refuses to join text and number, so this form also proves that the
    // expression yields text: left("abc", 2) becomes PRINT "[" + left("abc", 2) + "]" and must
    // show [ab].
    return {"PRINT \"[\" + " + expression + " + \"]\"", "[" + text + "]"};
}

// The expression is pasted straight after PRINT, so one case can hold several values separated by
// ";", which PRINT shows with one blank between them, as in "65 0 200".
TScriptCase Is(const std::string& expression, const std::string& value) { return {"PRINT " + expression, value}; }

TEST(GenericFunctions, BindsEveryNameInEitherCase) {
    const char* names[] = {
        "opentext$", "opentext", "savetext$", "savetext$s", "savetext", "appendtext$", "appendtext", "copytext$",
        "copytext", "pastetext$", "pastetext", "findfile$", "findfiles", "finddir$", "finddirs", "createdir",
        "message", "lcase$", "lcase", "ucase$", "ucase", "ltrim$", "ltrim", "rtrim$", "rtrim", "chr$", "chr",
        "hex$", "hex", "str$", "str", "strdup", "ltab$", "ltab", "rtab$", "rtab", "left$", "left", "right$",
        "right", "format$", "format", "mid$", "mid", "abs", "ln", "log2", "log10", "exp", "sqr", "sin", "cos",
        "tan", "atan", "acos", "asin", "sinh", "cosh", "tanh", "asinh", "acosh", "atanh", "atan2", "modulo",
        "degtorad", "radtodeg", "pi", "fix", "int", "frac", "sgn", "round", "rnd", "asc", "len", "val",
        "count", "time$", "time", "date$", "date", "crlf$", "crlf", "timer", "beep", "playsound", "wait",
        "pause"};
    // A name dropped from or added to the list by accident fails here, before the lookups start.
    ASSERT_EQ(std::size(names), 88u);
    for (const char* name : names) {
        EXPECT_NE(FindGenericFunction(name), nullptr) << name;
        std::string upper = name;
        // toupper is undefined for negative values, hence the step through unsigned char. A "$"
        // passes through unchanged.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(FindGenericFunction(upper), FindGenericFunction(name)) << name;
    }
    // Equal pointers mean that both spellings lead to the same entry, not merely to two functions
    // that behave alike.
    EXPECT_EQ(FindGenericFunction("lcase$"), FindGenericFunction("lcase"));
    EXPECT_EQ(FindGenericFunction("x"), nullptr);
    EXPECT_EQ(FindGenericFunction("nosuchname"), nullptr);
}

TEST(GenericFunctions, WorkOnStrings) {
    // Positions in mid count from 1, and out-of-range lengths are cut to the text. chr(321) gives
    // "A" because codes wrap at 256: 321 - 256 = 65. A lone CR, a lone LF and a CR LF pair each
    // end one line for count, so "a", CR, "b", LF, "c" has 3 lines and even empty text has 1. A
    // wrong-parameter message repeats the name as the script spelled it, hence "MID".
    ExpectOutcomes({
        Shows("left$(\"abc\", 5)", "abc"), Shows("left(\"abc\", 2)", "ab"), Shows("left(\"abc\", -1)", ""),
        Shows("right$(\"abc\", 5)", "abc"), Shows("right(\"abcdef\", 2)", "ef"),
        Shows("mid$(\"abcdef\", 0, 2)", "ab"), Shows("mid(\"abcdef\", 3, 99)", "cdef"),
        Shows("mid$(\"abc\", 4, 1)", ""),
        Shows("lcase(\"AbC-Ä\")", "abc-Ä"), Shows("ucase$(\"aBc1\")", "ABC1"),
        Shows("ltrim(chr(9) + \"  a b \")", "a b "), Shows("rtrim$(\" a b \" + crlf)", " a b"),
        Shows("chr(321)", "A"), Shows("chr$(65.9)", "A"),
        Shows("hex(255)", "FF"), Shows("hex$(5)", "05"), Shows("hex(-1)", "FFFFFFFF"), Shows("hex(4096)", "1000"),
        Shows("str$(1/3)", "0.3333333333"), Shows("str(\"as is\")", "as is"), Shows("str(1e20)", "1E020"),
        Shows("strdup(3, \"ab\")", "ababab"), Shows("strdup(4, \"-\")", "----"), Shows("strdup(0, \"x\")", ""),
        Shows("strdup(-2, \"x\")", ""),
        Shows("ltab(\"ab\", 5)", "ab   "), Shows("ltab$(\"abcdef\", 3)", "abcdef"), Shows("rtab(\"ab\", 5)", "   ab"),
        Is("asc(\"A\"); asc(\"\"); asc(chr(200))", "65 0 200"),
        Is("len(\"abc\"); len(\"\")", "3 0"),
        Is("val(\"  -12.5e1xyz\"); val(\"abc\"); val(\"7\")", "-125 0 7"),
        Is("count(\"\"); count(crlf); count(\"a\" + chr(13) + \"b\" + chr(10) + \"c\")", "1 2 3"),
        Shows("crlf$", "\r\n"),
        {"x = len(5)", "Wrong parameters in function \"len\" - Line: 1"},
        {"x = left$(\"a\")", "Wrong parameters in function \"left$\" - Line: 1"},
        {"x = MID(\"a\", \"b\", 1)", "Wrong parameters in function \"MID\" - Line: 1"},
        {"x = strdup(2000000000, \"abc\")", "Arithmetic overflow - Line: 1"},
    });
}

TEST(GenericFunctions, FormatNumericPictures) {
    const char* outer = std::getenv("LC_ALL");
    // Copied into a string because a later setenv may invalidate the pointer that getenv returned.
    // An empty optional records that the variable was not set at all, which differs from being set
    // to nothing.
    const std::optional<std::string> saved = outer != nullptr ? std::optional<std::string>(outer) : std::nullopt;
    setenv("LC_ALL", "C", 1);
    // "0" forces a digit and "#" shows one only where needed, so 7 in "000" is 007 and 0.5 in
    // "#.##" is .5. Sections split by ";" serve positive, negative and zero values, and a negative
    // section supplies its own sign. Rounding can carry into the exponent: 99.99 is 9.999E+1,
    // which rounds to 10.0 and must appear as 1.0E+2.
    ExpectOutcomes({
        Shows("format(3.14159, \"0.00\")", "3.14"), Shows("format(0.5, \"#.##\")", ".5"),
        Shows("format(2, \"0.##\")", "2"), Shows("format(7, \"000\")", "007"),
        Shows("format(1234567.891, \"#,##0.00\")", "1,234,567.89"),
        Shows("format(-5, \"0.0\")", "-5.0"), Shows("format(-5, \"0.0;(0.0)\")", "(5.0)"),
        Shows("format(0, \"0.0;(0.0);'zero'\")", "zero"),
        Shows("format(12345, \"0.00E+00\")", "1.23E+04"), Shows("format(0.00012, \"0.0e-000\")", "1.2e-004"),
        Shows("format(99.99, \"0.0E+0\")", "1.0E+2"),
        Shows("format(42, \"'n = '0\")", "n = 42"), Shows("format(1.5, \"\")", "1.5"),
    });
    // The thousands separator is the user's; a "." there would read as the decimal point.
    const std::pair<const char*, const char*> grouped[] = {
        {"de_DE.UTF-8", "1,234,567"}, {"en_US.UTF-8", "1,234,567"}, {"de_CH.UTF-8", "1\u2019234\u2019567"}};
    for (const auto& [locale, text] : grouped) {
        // Only where the machine has the locale; without it the default "," is all there is to see.
        const locale_t installed = newlocale(LC_NUMERIC_MASK, locale, static_cast<locale_t>(nullptr));
        // A locale that is not installed is passed over without a failure, so the result does not
        // depend on the machine's setup.
        if (installed == static_cast<locale_t>(nullptr)) continue;
        freelocale(installed);
        // The test makes no setlocale call of its own; the environment variable alone has to bring
        // the new separator into the next script.
        setenv("LC_ALL", locale, 1);
        ExpectOutcomes({Shows("format(1234567, \"#,##0\")", text)});
    }
    // EXPECT failures do not leave the function, so this restore is reached even when a picture
    // came out wrong.
    if (saved) setenv("LC_ALL", saved->c_str(), 1);
    else unsetenv("LC_ALL");
}

TEST(GenericFunctions, DoMathematics) {
    // int rounds down while fix cuts toward zero, so -2.5 gives -3 and -2. Halves go to the even
    // neighbour: round(2.5) is 2 and round(3.5) is 4. modulo is the length of a vector, with
    // modulo(3, 4) = 5, not a remainder. Results that are infinite or undefined end the script as
    // an arithmetic overflow.
    ExpectOutcomes({
        Is("int(-2); int(-2.5); fix(-2.5); frac(-2.5); sgn(-3); sgn(0); sgn(0.1)", "-2 -3 -2 -0.5 -1 0 1"),
        Is("round(0.125, 2); round(2.5); round(3.5); round(1e20); round(1.23456, 20)", "0.12 2 4 1E020 1.23456"),
        // Nine digits at most, and all nine.
        Is("round(0.123456789, 20) = 0.123456789; round(0.123456789, 8) = 0.12345679", "1 1"),
        Is("abs(-3); sqr(16); exp(0); ln(exp(2)); log2(8); log10(1000)", "3 4 1 2 3 3"),
        Is("sin(pi / 2); cos(0); tan(0); atan(1) * 4 = pi; acos(1); asin(0)", "1 1 0 1 0 0"),
        Is("sinh(0); cosh(0); tanh(0); asinh(0); acosh(1); atanh(0)", "0 1 0 0 0 0"),
        Is("atan2(1, -1) = 3 * pi / 4; modulo(3, 4); radtodeg(pi); degtorad(180) = pi", "1 5 180 1"),
        {"x = ln(0)", "Arithmetic overflow - Line: 1"},
        {"x = log10(-1)", "Arithmetic overflow - Line: 1"},
        {"x = sqr(-1)", "Arithmetic overflow - Line: 1"},
        {"x = acos(2)", "Arithmetic overflow - Line: 1"},
        {"x = asin(-1.5)", "Arithmetic overflow - Line: 1"},
        {"x = exp(1000)", "Arithmetic overflow - Line: 1"},
        {"x = sin(\"a\")", "Wrong parameters in function \"sin\" - Line: 1"},
        {"x = pi(1)", "Wrong parameters in function \"pi\" - Line: 1"},
    });
    // The values are random, so the script checks the ranges itself and prints only offenders.
    // Without an argument rnd must stay in [0, 1), with 10 in [0, 10); a single stray value in 200
    // rounds adds a line before "done".
    const TScriptRun run = RunScript("FOR i = 1 TO 200\nr = rnd\ns = rnd(10)\nIF r < 0 OR r >= 1 OR s < 0 OR s >= 10 THEN "
                                     "PRINT r, s\nNEXT i\nPRINT \"done\"");
    EXPECT_EQ(Outcome(run), "done");
}

// The committed tables hold Python's '.10g' texts and numpy.round results.
TEST(GenericFunctions, AgreeWithTheReferenceTables) {
    std::ifstream texts(VELMORIX_TEST_DATA "/script/number_texts.txt");
    ASSERT_TRUE(texts);
    std::vector<TScriptCase> cases;
    for (std::string value, text; texts >> value >> text;) {
        // Each value goes in twice, once through str$ and once straight to PRINT, so the two
        // conversions cannot drift apart.
        cases.push_back(Is("str$(" + value + ")", text));
        cases.push_back(Is(value, text));
    }
    std::ifstream rounds(VELMORIX_TEST_DATA "/script/round_table.txt");
    ASSERT_TRUE(rounds);
    int rounded = 0;
    // The comparison happens inside the script, as numbers. Comparing printed text would hide
    // differences beyond the ten digits that PRINT shows.
    for (std::string value, digits, expected; rounds >> value >> digits >> expected; ++rounded)
        cases.push_back(Is("round(" + value + ", " + digits + ") = " + expected, "1"));
    // Extraction stops quietly at a malformed or short table, so these minimum counts keep the
    // test from passing on almost no cases.
    ASSERT_GT(cases.size(), 150u);
    ASSERT_GT(rounded, 50);
    ExpectOutcomes(cases);
}

// Gives each test an empty folder of its own, plus helpers to name files in it, read them back and
// write scripts that refer to it.
class TScriptFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // TMPDIR has to be set for these tests. The process id keeps test programs that run at the
        // same time out of each other's folder.
        folder_ = fs::path(std::getenv("TMPDIR")) / ("script-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    // Binary mode keeps CR LF pairs as they were written, which the byte comparisons rely on.
    std::string Read(const std::string& name) const {
        std::ifstream file(Path(name), std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }
    // The script with "@" replaced by the folder.
    std::string In(std::string script) const {
        // Replaces every occurrence, so one script can name several files. "@" can therefore not
        // stand for itself in these scripts.
        for (size_t at; (at = script.find('@')) != std::string::npos;) script.replace(at, 1, folder_.string());
        return script;
    }

    fs::path folder_;
};

TEST_F(TScriptFiles, SavesAppendsAndOpensTexts) {
    // The first script depends on its order: the append to b.txt has to create the file, the empty
    // append must leave a.txt alone, and t{2} then picks the second line, "two". A folder given as
    // a file name fails like a missing file.
    ExpectOutcomes({
        {In("savetext(\"one\" + crlf, \"@/a.txt\")\nappendtext(\"two\", \"@/a.txt\")\nappendtext(\"\", \"@/a.txt\")\n"
            "appendtext$(\"new\", \"@/b.txt\")\nsavetext$s(\"\", \"@/c.txt\")\n"
            "t = opentext(\"@/a.txt\")\nPRINT t{2}; opentext$(\"@/b.txt\"); len(opentext(\"@/c.txt\"))"),
         "two new 0"},
        {In("x = opentext(\"@/missing.txt\")"), "Cannot open file - Line: 1"},
        {In("x = opentext(\"@\")"), "Cannot open file - Line: 1"},
        {In("savetext(\"x\", \"@/no/such/folder.txt\")"), "Cannot save file - Line: 1"},
        {"savetext(1, \"x.txt\")", "Wrong parameters in function \"savetext\" - Line: 1"},
    });
    EXPECT_EQ(Read("a.txt"), "one\r\ntwo");
    EXPECT_EQ(Read("b.txt"), "new");
    EXPECT_TRUE(fs::exists(Path("c.txt")));
}

TEST_F(TScriptFiles, AFailedWriteLeavesTheOldFile) {
    // The temporary stream closes at the end of this statement, so "old" is on disk before writes
    // begin to fail.
    std::ofstream(Path("keep.txt")) << "old";
    TScopedWriteFailure failure;
    // The second script starts with an empty line to show that the error carries the line of the
    // failing statement, 2, rather than always 1.
    ExpectOutcomes({
        {In("savetext(\"new\", \"@/keep.txt\")"), "Cannot save file - Line: 1"},
        {In("\nappendtext(\"more\", \"@/keep.txt\")"), "Cannot save file - Line: 2"},
    });
    EXPECT_EQ(Read("keep.txt"), "old");
}

TEST_F(TScriptFiles, AppendingAddsToTheEndOfAFileLongerThanAnyScriptText) {
    // Sparse: 70,000,000 bytes on record, next to nothing on the disk.
    const std::string log = Path("big.log");
    std::ofstream(log) << "first line\n";
    // The size lies above the 68,000,000 bytes that opentext accepts, so appending cannot work by
    // loading the text and saving it again.
    fs::resize_file(log, 70000000);
    struct stat before{};
    ::stat(log.c_str(), &before);
    ExpectOutcomes({{In("appendtext(\"end\", \"@/big.log\")"), ""}});
    struct stat after{};
    ::stat(log.c_str(), &after);
    // The same inode shows that the file was extended in place and not replaced by a new copy.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(fs::file_size(log), 70000003u);
    std::ifstream file(log, std::ios::binary);
    std::string head(11, '\0'), tail(3, '\0');
    file.read(head.data(), 11);
    file.seekg(70000000);
    file.read(tail.data(), 3);
    EXPECT_EQ(head, "first line\n");
    EXPECT_EQ(tail, "end");
}

TEST_F(TScriptFiles, AFileLongerThanATextIsRefusedNotCut) {
    // Sparse, as above; one byte past the limit is refused, the limit itself read whole.
    const std::string big = Path("big.txt");
    std::ofstream(big) << "start";
    fs::resize_file(big, 68000001);
    const std::string limit = Path("limit.txt");
    std::ofstream(limit) << "start";
    fs::resize_file(limit, 68000000);
    // In the second script opentext fails as an argument, so the message becomes that of the outer
    // call, and savetext must not run. Otherwise it would overwrite the file it failed to read.
    ExpectOutcomes({
        {In("t = opentext(\"@/big.txt\")"), "File too large - Line: 1"},
        {In("savetext(opentext(\"@/big.txt\"), \"@/big.txt\")"), "Wrong function parameter - Line: 1"},
        {In("PRINT len(opentext(\"@/limit.txt\"))"), "68000000"},
    });
    EXPECT_EQ(fs::file_size(big), 68000001u);
}

TEST_F(TScriptFiles, ListsAndCreatesFolders) {
    // The names cover a hidden file and an upper-case extension, both of which "*.fit" has to
    // find. The folder sub2.fit matches too but belongs to finddirs alone.
    for (const char* name : {"b.fit", "a.FIT", ".hidden.fit", "c.txt"}) std::ofstream(Path(name)) << "x";
    fs::create_directories(Path("sub1"));
    fs::create_directories(Path("sub2.fit"));
    // Scripts may carry Windows paths, so the folder is also written with backslashes. A backslash
    // is no escape in script text: the one before the closing quote stays part of the path.
    const std::string windowsFolder = [&] {
        std::string text = folder_.string();
        for (char& c : text)
            if (c == '/') c = '\\';
        return text;
    }();
    // Lists come back sorted, joined by CR LF with none at the end. createdir stands last because
    // "new" would otherwise turn up in the finddirs result. It answers false for a folder that
    // exists and for one whose parent is missing.
    ExpectOutcomes({
        {In("PRINT findfiles(\"@\", \"*.fit\")"), ".hidden.fit\r\na.FIT\r\nb.fit"},
        {"PRINT findfile$(\"" + windowsFolder + "\\\", \"*.txt\")", "c.txt"},
        {In("PRINT finddirs(\"@/\", \"*\")"), "sub1\r\nsub2.fit"},
        {In("PRINT \"[\" + finddir$(\"@\", \"none*\") + findfiles(\"\", \"*\") + \"]\""), "[]"},
        {In("PRINT createdir(\"@/new\"); createdir(\"@/new\"); createdir(\"@/no/deeper\")"), "true false false"},
    });
    EXPECT_TRUE(fs::is_directory(Path("new")));
}

TEST(GenericFunctions, UseTheClipboardAndTheHost) {
    std::optional<std::string> clipboard;
    TClipboardHandler handler;
    handler.getText = [&] { return clipboard; };
    handler.setText = [&](const std::string& text) {
        clipboard = text;
        return true;
    };
    // The handler refers to the local clipboard variable, so the previous one must be back in
    // place before this function returns.
    const TClipboardHandler previous = SetClipboardHandler(handler);
    TFakeScriptHost host;
    host.ticks = 123456;
    // The first case runs while the clipboard is still empty and must get empty text, not an
    // error; the second fills it. timer turns the host's 123456 milliseconds into 123.456 seconds.
    ExpectOutcomes({
        {"PRINT \"[\" + pastetext + \"]\"", "[]"},
        {"copytext(\"clip\")\nPRINT pastetext$()", "clip"},
        {"message(\"hello\")\nbeep\nbeep()\nPRINT timer", "123.456"},
        {"playsound(\"/no/such.wav\")", "PlaySound()  file not found - Line: 1"},
    }, &host);
    SetClipboardHandler(previous);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Script|hello"});
    EXPECT_EQ(host.beeps, 2);
    // The missing sound file is reported before the host is asked to play anything.
    EXPECT_TRUE(host.sounds.empty());
}

TEST(GenericFunctions, TellTheTimeAndDate) {
    // The clock cannot be predicted, so only the shape is checked: 8 characters of time, 3 for the
    // separator and 10 of date make 21.
    const TScriptRun run = RunScript("PRINT time$; \"/\"; date");
    ASSERT_EQ(run.output.size(), 1u);
    // "hh mm ss / yyyy mm dd"
    EXPECT_EQ(run.output[0].size(), 21u) << run.output[0];
    EXPECT_EQ(run.output[0].substr(8, 3), " / ");
}

TEST(GenericFunctions, SleepShortWaitsAndPauseLongOnes) {
    TFakeScriptHost host;
    host.ticks = 5000;
    TBasicManager basic;
    basic.SetHost(&host);
    // The fake host's ticks stand still, so only a real clock can show that the short wait slept.
    // The check sets just a lower bound, since a busy machine may take longer.
    const auto start = std::chrono::steady_clock::now();
    const TScriptRun shortWait = RunScript(basic, "wait(0.3)\nwait(0)\npause(-1)\nPRINT 1");
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(Outcome(shortWait), "1");
    EXPECT_GE(elapsed, 0.3);
    EXPECT_EQ(shortWait.runState, rsStopped);

    const TScriptRun longWait = RunScript(basic, "PRINT 1\npause(2)\nPRINT 2");
    EXPECT_EQ(longWait.runState, rsPause);
    EXPECT_EQ(basic.PauseMs, 2000);
    EXPECT_EQ(basic.PauseUntil, 7000);
    EXPECT_EQ(basic.NextLine(), 3);
    EXPECT_EQ(longWait.output, std::vector<std::string>{"1"});
}

} // namespace
