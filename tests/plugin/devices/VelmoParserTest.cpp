/*
 * Checks a parser for lists of sky objects, one to a line. Load takes the text, Next steps through
 * its tokens, and ParseObject reads a line as a catalogue number or as an optional name with a
 * position. On failure it returns false, puts a message in the name and moves on, so that the
 * following line can still be read. The tests cover whole lines first, then a text of several
 * lines, then single tokens.
 */
#include "plugin/devices/uVelmoParser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One line of input and the expected outcome. A catalogue object has -1 as its right ascension and
// its number in dec.
struct TLineCase {
    const char* text;
    bool ok;
    const char* name; // the object's name, or the message on failure
    double ra;
    double dec;
};

TEST(VelmoParser, ParsesEachLineForm) {
    const TLineCase cases[] = {
        {"M 31", true, "M31", -1, 31},
        {"ngc 224", true, "N224", -1, 224},
        {"IC 434 // Horsehead", true, "I434", -1, 434},
        {"ugc 12921\n", true, "U12921", -1, 12921},
        {"Messier 1", true, "M1", -1, 1},
        {"M31", false, "Right Ascension expected", 0, 0},
        {"Vega 18 36 56.3 +38 47 01", true, "Vega", 18.615639, 38.783611},
        {"\"Great Nebula\" 5 35 17.3 -5 23 28", true, "Great Nebula", 5.588139, -5.391111},
        {"12.5 -30.25", true, "NONE", 12.5, -30.25},
        {".5 +1e1", true, "NONE", 0.5, 10},
        {"10:20:30, +05:10", true, "NONE", 10.341667, 5.166667},
        {"10 20 30 +05 10 // a comment", true, "NONE", 10.341667, 5.166667},
        {"Deneb\t20 41 25.9 +45 16 49", true, "Deneb", 20.690528, 45.280278},
        {"10 20 +5", false, "Right Ascension Seconds expected", 10.333333, 0},
        {"10 +5", false, "Right Ascension Minutes expected", 10, 0},
        {"10 20 30 5 10", false, "Declination sign expected", 10.341667, 0},
        {"10.5 +", false, "Declination expected", 10.5, 0},
        {"10.5 -7", false, "Declination Minutes expected", 10.5, -7},
        {"10.5 +7.5 x", false, "End of line expected", 10.5, 7.5},
        {"M 31 32", false, "End of line expected", -1, 31},
        {"M x", false, "Number expected", -1, 0},
        {"M 31.5", false, "Number expected", -1, 0},
        {"\"unterminated 10.5 +7.5", false, "Right Ascension expected", 0, 0},
        {"/ 10.5 +7.5", false, "Right Ascension expected", 0, 0},
        {"10.5 / +7.5", false, "Declination sign expected", 10.5, 0},
        {"1.2.3 +4.5", false, "Right Ascension expected", 0, 0},
        {"", false, "Right Ascension expected", 0, 0},
    };
    // Whole hours need minutes and seconds after them, while a value with a decimal point is
    // complete: 10.5 stands alone. Whole degrees need minutes, but their seconds may be left out.
    // 18 36 56.3 gives 18 + 36 / 60 + 56.3 / 3600 = 18.615639.
    for (const TLineCase& c : cases) {
        SCOPED_TRACE(c.text);
        TVelmoParser parser;
        parser.Load(c.text);
        std::string name;
        double ra = 0, dec = 0;
        EXPECT_EQ(parser.ParseObject(name, ra, dec), c.ok);
        EXPECT_EQ(name, c.name);
        // Checked after failures too: the part read so far is kept, so "10 20 +5" leaves 10 + 20 /
        // 60 = 10.333333.
        EXPECT_NEAR(ra, c.ra, 1e-6);
        EXPECT_NEAR(dec, c.dec, 1e-6);
    }
}

TEST(VelmoParser, ReadsOneLineAfterTheOther) {
    // A failed line is skipped whole; the line count follows LF, CR LF and a lone CR.
    TVelmoParser parser;
    // The second line fails at its second word, as a number must follow the name; its remaining
    // numbers must not be taken for the next object.
    parser.Load("M 31\r\nbad line 1 2 3\rVega 18.6 +38.8 // x\n\nN 7000");
    std::string name;
    double ra = 0, dec = 0;
    EXPECT_TRUE(parser.ParseObject(name, ra, dec));
    EXPECT_EQ(name, "M31");
    EXPECT_FALSE(parser.ParseObject(name, ra, dec));
    EXPECT_EQ(name, "Right Ascension expected");
    EXPECT_TRUE(parser.ParseObject(name, ra, dec));
    EXPECT_EQ(name, "Vega");
    // An empty line counts as a failure but uses up its line end, so the next call finds N 7000.
    EXPECT_FALSE(parser.ParseObject(name, ra, dec)); // the empty line
    EXPECT_TRUE(parser.ParseObject(name, ra, dec));
    EXPECT_EQ(name, "N7000");
    EXPECT_EQ(parser.Current().Kind, vkEndOfText);
    EXPECT_EQ(parser.Line(), 5);
}

// A text, and the kind and spelling expected of its first token.
struct TTokenCase {
    const char* text;
    TVelmoTokenKind kind;
    const char* tokenText;
};

TEST(VelmoParser, ReadsEachTokenKind) {
    const TTokenCase cases[] = {
        {"NGC", vkNgc, "NGC"},       {"n", vkNgc, "n"},           {"Ic", vkIc, "Ic"},
        {"UGC", vkUgc, "UGC"},       {"mess", vkMessier, "mess"}, {"MESSIER", vkMessier, "MESSIER"},
        {"Messie", vkName, "Messie"}, {"_a.b-c", vkName, "_a.b-c"}, {"12.5", vkReal, "12.5"},
        {".25", vkReal, "0.25"},     {"2e-3", vkReal, "2e-3"},    {"2147483647", vkInteger, "2147483647"},
        {"2147483648", vkReal, "2147483648"}, {"42#", vkInteger, "42"}, {"-", vkMinus, "-"},
        {"+", vkPlus, "+"},          {"\n", vkEndOfLine, ""},     {"\"a b\"", vkString, "a b"},
        {"\"a\nb\"", vkInvalid, "a"}, {"\"open", vkInvalid, "open"}, {"/", vkInvalid, "/"},
        {"1e", vkInvalid, "1e"},     {"*", vkInvalid, "*"},       {"\xc3\xa9", vkInvalid, "\xc3"},
        {"\v", vkInvalid, "\v"},     {" ,;:\t", vkEndOfText, ""},
    };
    // 2147483647 is the largest 32-bit integer; one more is read as a real. A number starting with
    // a point gains a 0 in front. A quoted text may not run over a line end, and an unknown
    // character is taken one byte at a time, so the two-byte letter gives its first byte.
    for (const TTokenCase& c : cases) {
        SCOPED_TRACE(c.text);
        TVelmoParser parser;
        parser.Load(c.text);
        parser.Next();
        EXPECT_EQ(parser.Current().Kind, c.kind);
        EXPECT_EQ(parser.Current().Text, c.tokenText);
    }
}

TEST(VelmoParser, SkipsCommentsToTheLineEnd) {
    TVelmoParser parser;
    parser.Load("// first 1 2\n3 // x y\n");
    // A comment gives no token itself, but the line end after it does. Once the text is used up,
    // further calls keep answering vkEndOfText.
    const TVelmoTokenKind expected[] = {vkEndOfLine, vkInteger, vkEndOfLine, vkEndOfText, vkEndOfText};
    for (const TVelmoTokenKind kind : expected) {
        parser.Next();
        EXPECT_EQ(parser.Current().Kind, kind);
    }
}

} // namespace
