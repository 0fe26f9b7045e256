/*
 * Turns short texts into a flat "kind:text" list and compares it with a literal, so a change in
 * splitting, classifying or token text shows up as a string difference. A second test asks the
 * static KeywordKind directly, without a tokenizer. The expected numbers are TTokenKind values, so
 * renumbering that enum breaks these cases.
 */
#include "plugin/script/uBasicTokenizer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every token of a text as "kind:text", separated by blanks.
std::string Tokens(const char* text) {
    TBasicTokenizer tokenizer(text);
    std::string all, tokenText;
    // The bound ends the loop if the tokenizer ever stops advancing; the case then fails on its
    // overlong list instead of hanging.
    for (int guard = 0; guard < 100; ++guard) {
        const TTokenKind kind = tokenizer.NextToken(tokenText);
        if (kind == tkEndOfText) break;
        all += (all.empty() ? "" : " ") + std::to_string(kind) + ":" + tokenText;
    }
    return all;
}

struct TTokenCase {
    const char* text;
    const char* tokens;
};

TEST(BasicTokenizer, ReadsEachKindOfToken) {
    // "end if" is one token: the pair decides the kind, 15 as for "endif", but the text keeps only
    // "end". For "2e x" the bad number keeps its blank, so two blanks stand before 27.
    const TTokenCase cases[] = {
        {"x = 1", "27:x 18:= 40:1"},
        {"a$ chr$", "27:a$ 27:chr$"},
        {"IF x THEN", "28:IF 27:x 60:THEN"},
        {"sq (3)", "21:sq 40:3 48:)"},
        {"s[1] s  {2}", "3:s 40:1 51:] 4:s 40:2 51:]"},
        {"{ }", "24:{ 51:]"},
        {"endif", "15:endif"},
        {"end if", "15:end"},
        {"END IF", "15:END"},
        {"end iffy x", "15:end 27:x"},
        {"END WHILE", "16:END"},
        {"end sub", "17:end"},
        {"end\nx", "14:end 11:\r\n 27:x"},
        {"end x", "14:end 27:x"},
        {"gosub call goto", "22:gosub 22:call 23:goto"},
        {"camera.wait Telescope.Wait", "6:camera.wait 59:Telescope.Wait"},
        {"camera.waitstar", "27:camera.waitstar"},
        {"rem x", "46:rem 27:x"},
        {"' x", "46:' 27:x"},
        {"i to", "27:i 61:to"},
        {".5", "40:0.5"},
        {"1e-3", "40:1e-3"},
        {"2e x", "62:2e  27:x"},
        {"12#+1", "40:12 42:+ 40:1"},
        {"1.2.3", "62:1.2.3"},
        {"\"ab c\"", "56:ab c"},
        {"\"open\nx", "62:open 11:\r\n 27:x"},
        {"a\r\nb\rc\n", "27:a 11:\r\n 27:b 11:\r\n 27:c 11:\r\n"},
        {"<= <> >= < > =", "33:<= 39:<> 26:>= 32:< 25:> 18:="},
        {"!%&?@\\`~", "58:! 58:% 58:& 58:? 58:@ 58:\\ 58:` 58:~"},
        {"# | \x7f", "62:# 62:| 62:\x7f"},
        {"a(b", "21:a 27:b"},
        {"\tx\b", "27:x"},
    };
    for (const TTokenCase& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(BasicTokenizer, KnowsThirtyKeywordsOfTwoLettersOrMore) {
    const char* keywords[] = {"if", "or", "to", "and", "dim", "end", "mod", "cls", "rem", "for", "not",
                              "sub", "else", "then", "goto", "step", "next", "call", "break", "endif",
                              "while", "gosub", "print", "input", "endsub", "return", "endwhile",
                              "continue", "camera.wait", "telescope.wait"};
    // This proves only that the word is known, not which kind it gets.
    for (const char* keyword : keywords) EXPECT_NE(TBasicTokenizer::KeywordKind(keyword), tkIdentifier) << keyword;
    EXPECT_EQ(TBasicTokenizer::KeywordKind("PrInT"), tkPrint);
    // One letter and a mere beginning of "print" stay identifiers: only whole words match.
    EXPECT_EQ(TBasicTokenizer::KeywordKind("i"), tkIdentifier);
    EXPECT_EQ(TBasicTokenizer::KeywordKind("prin"), tkIdentifier);
}

} // namespace
