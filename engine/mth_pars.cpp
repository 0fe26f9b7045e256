/*
 * Splits a bound formula text into tokens, one per NextToken call. The call clears the previous
 * token, skips blanks and decides from one character: operators are settled on the spot, while
 * digits, a point and letters go to ScanNumber or ScanName, which rewind to the first character
 * and consume the whole run. position_ carries the scan from call to call, so SetText must come
 * first. What matches no rule leaves the kind at Undefined instead of raising an error.
 */
#include "engine/mth_pars.h"

#include "core/LibNumText.h"
#include "core/LibStrings.h"

namespace {
// Indexed by the numeric value of TMthToken, so a change of the enum's order needs the same change
// here.
constexpr const char* TokenNames[kMthTokenCount] = {
    "Add", "Div", "Divint", "End", "Mod", "Mul", "Nop", "Not", "Pow", "Print", "Null", "And", "Array", "Colon",
    "Comma", "Function", "Identifier", "Equal", "NotEqual", "Greater", "GreaterEqual", "Lower", "LowerEqual",
    "Minus", "Newline", "None", "Number", "Or", "Plus", "Point", "Power", "Rem", "RoundClose", "RoundOpen",
    "SquareClose", "SquareOpen", "Slash", "Star", "String", "To", "Undefined",
};

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// Blanks between tokens: every control character except the line breaks, and the space.
bool IsBlank(unsigned char c) { return (c >= 1 && c <= 9) || (c >= 14 && c <= 32); }

// Every keyword has two or three letters, so other lengths leave before the loop. "mod" gives the
// same kind as '%', and "rem" the same as the comment signs.
TMthToken KeywordKind(const std::string& name) {
    if (name.size() < 2 || name.size() > 3) return TMthToken::Identifier;
    static constexpr struct {
        const char* word;
        TMthToken kind;
    } Keywords[] = {{"or", TMthToken::Or},
                    {"and", TMthToken::And},
                    {"not", TMthToken::Not},
                    {"mod", TMthToken::Mod},
                    {"rem", TMthToken::Rem}};
    for (const auto& k : Keywords)
        if (SameTextAscii(name, k.word)) return k.kind;
    return TMthToken::Identifier;
}
} // namespace

const char* MthTokenName(TMthToken kind) {
    const auto i = static_cast<unsigned>(kind);
    return i < kMthTokenCount ? TokenNames[i] : "";
}

void TMthParser::SetText(const std::string& text) {
    text_ = &text;
    position_ = 0;
    kind_ = TMthToken::Undefined;
    number_ = 0;
    token_.clear();
}

void TMthParser::Advance() {
    if (kind_ != TMthToken::Null) NextToken();
}

// The text's terminator (and any byte at or past it) reads as 0.
unsigned char TMthParser::At(int32_t i) const {
    // A negative index becomes a huge size_t in the cast and also reads as 0. A zero byte inside
    // the text therefore ends the scan just as the real end does.
    return text_ && static_cast<size_t>(i) < text_->size() ? static_cast<unsigned char>((*text_)[i]) : 0;
}

bool TMthParser::Take(char c) {
    if (At(position_) != static_cast<unsigned char>(c)) return false;
    ++position_;
    return true;
}

void TMthParser::NextToken() {
    kind_ = TMthToken::Undefined;
    token_.clear();
    number_ = 0;
    while (IsBlank(At(position_))) ++position_;
    const int32_t start = position_;
    const unsigned char c = At(position_++);
    switch (c) {
    case 0:
        kind_ = TMthToken::Null;
        // Stepping back keeps the position on the terminator, so repeated calls return Null again
        // and never run past the end.
        position_ = start;
        return;
    case '\n': kind_ = TMthToken::Newline; return;
    case '\r':
        kind_ = TMthToken::Newline;
        Take('\n');
        return;
    case '(': kind_ = TMthToken::RoundOpen; return;
    case ')': kind_ = TMthToken::RoundClose; return;
    case '[': kind_ = TMthToken::SquareOpen; return;
    case ']': kind_ = TMthToken::SquareClose; return;
    case '*': kind_ = TMthToken::Star; return;
    case '+': kind_ = TMthToken::Plus; return;
    case '-': kind_ = TMthToken::Minus; return;
    case ',': kind_ = TMthToken::Comma; return;
    case ':': kind_ = TMthToken::Colon; return;
    case '=': kind_ = TMthToken::Equal; return;
    case '^': kind_ = TMthToken::Power; return;
    case '%': kind_ = TMthToken::Mod; return;
    case '\'':
    case ';': kind_ = TMthToken::Rem; return;
    case '/': kind_ = Take('/') ? TMthToken::Rem : TMthToken::Slash; return;
    // The longer operators are tried first; Take moves on only when it matches, so "<5" gives
    // Lower and leaves the 5 for the next call.
    case '<': kind_ = Take('=') ? TMthToken::LowerEqual : Take('>') ? TMthToken::NotEqual : TMthToken::Lower; return;
    case '>': kind_ = Take('=') ? TMthToken::GreaterEqual : TMthToken::Greater; return;
    default: break;
    }
    if (IsDigit(c) || c == '.')
        ScanNumber(start);
    else if (IsLetter(c))
        ScanName(start);
}

void TMthParser::ScanNumber(int32_t start) {
    position_ = start;
    for (unsigned char c = At(position_); IsDigit(c) || c == '.' || c == 'E' || c == 'e'; c = At(position_)) {
        ++position_;
        // The character after an exponent mark belongs to the number whatever it is (the sign).
        if ((c == 'E' || c == 'e') && At(position_) != 0) ++position_;
    }
    // ".5" is stored as "0.5", so TokenText can be one character longer than the source.
    if (At(start) == '.') token_ = '0';
    token_.append(*text_, start, position_ - start);
    double value = 0;
    // The loop accepts malformed runs such as "1.2.3" too; when the conversion fails the kind
    // stays Undefined, but token_ keeps the text and the position is already behind it.
    if (TryParseDouble(token_, value)) {
        kind_ = TMthToken::Number;
        number_ = value;
    }
}

void TMthParser::ScanName(int32_t start) {
    position_ = start;
    for (unsigned char c = At(position_); IsLetter(c) || IsDigit(c) || c == '.'; c = At(position_)) ++position_;
    token_ = text_->substr(start, position_ - start);
    kind_ = KeywordKind(token_);
    // Blanks may stand between a name and its parenthesis: "sin (x)" gives Function with the text
    // "sin", and the parenthesis is consumed with it. After a keyword, as in "not (x)", the
    // parenthesis remains and comes back as RoundOpen.
    for (unsigned char c = At(position_); c == 8 || c == 9 || c == ' '; c = At(position_)) ++position_;
    if (kind_ == TMthToken::Identifier && At(position_) == '(') {
        ++position_;
        kind_ = TMthToken::Function;
    }
}
