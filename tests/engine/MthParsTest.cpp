#include "engine/mth_pars.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using K = TMthToken;

std::vector<K> Scan(const std::string& text) {
    TMthParser p;
    p.SetText(text);
    std::vector<K> kinds;
    for (int i = 0; i < 64; ++i) {
        p.Advance();
        kinds.push_back(p.Kind());
        if (p.Kind() == K::Null) break;
    }
    return kinds;
}

std::string Names(const std::vector<K>& kinds) {
    std::string s;
    for (K k : kinds) s += std::string(MthTokenName(k)) + " ";
    return s;
}

struct TScanCase {
    std::string text;
    std::vector<K> kinds;
};

TEST(MthParser, ScansEveryTokenKind) {
    const TScanCase cases[] = {
        {"", {K::Null}},
        {"( ) [ ] * + - , : = ^ %", {K::RoundOpen, K::RoundClose, K::SquareOpen, K::SquareClose, K::Star, K::Plus,
                                      K::Minus, K::Comma, K::Colon, K::Equal, K::Power, K::Mod, K::Null}},
        {"< <= <> > >= =", {K::Lower, K::LowerEqual, K::NotEqual, K::Greater, K::GreaterEqual, K::Equal, K::Null}},
        {"a/b//c", {K::Identifier, K::Slash, K::Identifier, K::Rem, K::Identifier, K::Null}},
        {"';", {K::Rem, K::Rem, K::Null}},
        {"OR and Not mod ReM", {K::Or, K::And, K::Not, K::Mod, K::Rem, K::Null}},
        {"orb an _or mod2", {K::Identifier, K::Identifier, K::Identifier, K::Identifier, K::Null}},
        {"max (v", {K::Function, K::Identifier, K::Null}},
        {"max\t\b(", {K::Function, K::Null}},
        {"max\n(", {K::Identifier, K::Newline, K::RoundOpen, K::Null}},
        {"not (", {K::Not, K::RoundOpen, K::Null}},
        {"a\r\nb\rc\nd", {K::Identifier, K::Newline, K::Identifier, K::Newline, K::Identifier, K::Newline,
                          K::Identifier, K::Null}},
        {"\x01\t\x1f v \x0b\x0c", {K::Identifier, K::Undefined, K::Undefined, K::Null}},
        {"# \xc3\xa9", {K::Undefined, K::Undefined, K::Undefined, K::Null}},
        {"2 .5 1e-3", {K::Number, K::Number, K::Number, K::Null}},
        {"1.2.3 2e", {K::Undefined, K::Undefined, K::Null}},
        // The character after an exponent mark is part of the number, whatever it is.
        {"2e)", {K::Undefined, K::Null}},
        {std::string("v\0w", 3), {K::Identifier, K::Null}},
    };
    for (const TScanCase& c : cases) EXPECT_EQ(Names(Scan(c.text)), Names(c.kinds)) << '"' << c.text << '"';
}

struct TTokenCase {
    std::string text;
    K kind;
    std::string token;
    double value;
};

TEST(MthParser, NumbersAndNames) {
    const TTokenCase cases[] = {
        {"42", K::Number, "42", 42},
        {".5", K::Number, "0.5", 0.5},
        {"1e-3", K::Number, "1e-3", 0.001},
        {"2.5E+2", K::Number, "2.5E+2", 250},
        {"7.", K::Number, "7.", 7},
        {"1.2.3", K::Undefined, "1.2.3", 0},
        {"2e", K::Undefined, "2e", 0},
        {"1e999", K::Undefined, "1e999", 0},
        {"v.x", K::Identifier, "v.x", 0},
        {"_a1.b", K::Identifier, "_a1.b", 0},
        {"Sin (", K::Function, "Sin", 0},
        {"Rem", K::Rem, "Rem", 0},
        {"+", K::Plus, "", 0},
    };
    for (const TTokenCase& c : cases) {
        TMthParser p;
        p.SetText(c.text);
        p.Advance();
        EXPECT_EQ(MthTokenName(p.Kind()), std::string(MthTokenName(c.kind))) << c.text;
        EXPECT_EQ(p.TokenText(), c.token) << c.text;
        EXPECT_DOUBLE_EQ(p.NumberValue(), c.value) << c.text;
    }
}

TEST(MthParser, EndStaysTheEndAndSetTextStartsOver) {
    TMthParser p;
    const std::string a = "v";
    p.SetText(a);
    EXPECT_EQ(p.Kind(), K::Undefined);
    p.Advance();
    p.Advance();
    EXPECT_EQ(p.Kind(), K::Null);
    const int32_t end = p.Position();
    p.Advance();
    p.NextToken();
    EXPECT_EQ(p.Kind(), K::Null);
    EXPECT_EQ(p.Position(), end);

    const std::string b = "12";
    p.SetText(b);
    EXPECT_EQ(p.Position(), 0);
    EXPECT_EQ(p.Kind(), K::Undefined);
    EXPECT_EQ(p.TokenText(), "");
    p.Advance();
    EXPECT_EQ(p.NumberValue(), 12);
    p.Advance();
    EXPECT_EQ(p.NumberValue(), 0);
    EXPECT_EQ(p.TokenText(), "");
}

TEST(MthParser, TokenNamesFollowTheCodes) {
    EXPECT_STREQ(MthTokenName(K::Add), "Add");
    EXPECT_STREQ(MthTokenName(K::Null), "Null");
    EXPECT_EQ(static_cast<int>(K::Null), 10);
    EXPECT_EQ(static_cast<int>(K::Number), 26);
    EXPECT_EQ(static_cast<int>(K::Undefined), kMthTokenCount - 1);
    EXPECT_STREQ(MthTokenName(K::Undefined), "Undefined");
}
} // namespace
