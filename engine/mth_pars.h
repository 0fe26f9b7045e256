#pragma once
// The scanner of the pixel-formula language: numbers, names, keywords, operators and comment
// starts. Every character the language knows is ASCII, so it steps through UTF-8 text byte by
// byte; any other byte is an Undefined token.
#include <cstdint>
#include <string>

// Token kinds in the order of their codes. Some exist only to keep the codes; the scanner never
// returns Add, Div, Divint, End, Mul, Nop, Pow, Print, Array, None, Point, String or To.
enum class TMthToken : uint8_t {
    Add, Div, Divint, End, Mod, Mul, Nop, Not, Pow, Print, Null, And, Array, Colon, Comma, Function,
    Identifier, Equal, NotEqual, Greater, GreaterEqual, Lower, LowerEqual, Minus, Newline, None, Number,
    Or, Plus, Point, Power, Rem, RoundClose, RoundOpen, SquareClose, SquareOpen, Slash, Star, String, To,
    Undefined,
};
constexpr int kMthTokenCount = 41;

// "Add", "Div", ... in the order of the codes.
const char* MthTokenName(TMthToken kind);

class TMthParser {
public:
    // Binds the text, which the caller keeps alive while scanning; no token is scanned yet.
    void SetText(const std::string& text);
    // The next token, except that the end of the text stays the end.
    void Advance();
    // The next token unconditionally.
    void NextToken();

    TMthToken Kind() const { return kind_; }
    // The text of the last number or name; empty for other tokens.
    const std::string& TokenText() const { return token_; }
    double NumberValue() const { return number_; }
    int32_t Position() const { return position_; }

private:
    unsigned char At(int32_t i) const;
    // Consumes the next character when it is c.
    bool Take(char c);
    void ScanNumber(int32_t start);
    void ScanName(int32_t start);

    int32_t position_ = 0;
    const std::string* text_ = nullptr;
    std::string token_;
    double number_ = 0;
    TMthToken kind_ = TMthToken::Undefined;
};
