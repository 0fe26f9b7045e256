#include "plugin/script/uBasicTokenizer.h"

#include "plugin/script/uBasicParser.h"

#include <array>
#include <string_view>
#include <utility>

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == 8 || c == 9 || c == 32; }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '#' || c == '$' || c == '.' || c == '_'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

constexpr std::array<std::pair<std::string_view, TTokenKind>, 30> kKeywords{{
    {"if", tkIf},         {"or", tkOr},           {"to", tkTo},         {"and", tkAnd},
    {"dim", tkDim},       {"end", tkEnd},         {"mod", tkMod},       {"cls", tkCls},
    {"rem", tkComment},   {"for", tkFor},         {"not", tkNot},       {"sub", tkSub},
    {"else", tkElse},     {"then", tkThen},       {"goto", tkGoto},     {"step", tkStep},
    {"next", tkNext},     {"call", tkGosub},      {"break", tkBreak},   {"endif", tkEndIf},
    {"while", tkWhile},   {"gosub", tkGosub},     {"print", tkPrint},   {"input", tkInput},
    {"endsub", tkEndSub}, {"return", tkReturn},   {"endwhile", tkEndWhile},
    {"continue", tkContinue}, {"camera.wait", tkCameraWait}, {"telescope.wait", tkTelescopeWait},
}};

} // namespace

TTokenKind TBasicTokenizer::KeywordKind(const std::string& word) {
    if (word.size() < 2) return tkIdentifier;
    for (const auto& [keyword, kind] : kKeywords) {
        if (keyword.size() != word.size()) continue;
        size_t i = 0;
        while (i < word.size() && Lower(word[i]) == keyword[i]) ++i;
        if (i == word.size()) return kind;
    }
    return tkIdentifier;
}

TTokenKind TBasicTokenizer::NextToken(std::string& text) {
    while (IsBlank(Peek())) ++offset_;
    text.clear();
    const char c = Peek();
    if (c == 0) return tkEndOfText;
    if (c == '\n' || c == '\r') {
        ++offset_;
        if (c == '\r' && Peek() == '\n') ++offset_;
        text = "\r\n";
        return tkNewline;
    }
    if (IsLetter(c) || c == '_') return ReadWord(text);
    if (IsDigit(c) || c == '.') return ReadNumber(text);
    if (c == '"') return ReadString(text);
    ++offset_;
    text = c;
    switch (c) {
    case '{': return tkOpenBrace;
    case '}': text = "]"; return tkCloseBracket;
    case '\'': return tkComment;
    case '(': return tkOpenParen;
    case ')': return tkCloseParen;
    case '*': return tkTimes;
    case '+': return tkPlus;
    case ',': return tkComma;
    case '-': return tkMinus;
    case '/': return tkDivide;
    case ':': return tkColon;
    case ';': return tkSemicolon;
    case '=': return tkEquals;
    case '[': return tkOpenBracket;
    case ']': return tkCloseBracket;
    case '^': return tkPower;
    case '<':
        if (Peek() == '=' || Peek() == '>') {
            text += text_[offset_++];
            return text[1] == '=' ? tkLessEqual : tkNotEqual;
        }
        return tkLess;
    case '>':
        if (Peek() == '=') {
            text += text_[offset_++];
            return tkGreaterEqual;
        }
        return tkGreater;
    case '!': case '%': case '&': case '?': case '@': case '\\': case '`': case '~':
        return tkOtherOperator;
    default:
        return tkInvalid;
    }
}

TTokenKind TBasicTokenizer::ReadWord(std::string& text) {
    while (IsNameChar(Peek())) text += text_[offset_++];
    const TTokenKind kind = text.back() == '$' ? tkIdentifier : KeywordKind(text);
    if (kind == tkEnd) {
        size_t look = offset_;
        while (IsBlank(text_[look])) ++look;
        const char next = Lower(text_[look]);
        if (next == 'w' || next == 'i' || next == 's') {
            offset_ = look;
            while (IsLetter(Peek())) ++offset_;
            return next == 'w' ? tkEndWhile : next == 'i' ? tkEndIf : tkEndSub;
        }
        return tkEnd;
    }
    if (kind != tkIdentifier) return kind;
    while (Peek() == ' ') ++offset_;
    switch (Peek()) {
    case '(': ++offset_; return tkCall;
    case '[': ++offset_; return tkCharIndex;
    case '{': ++offset_; return tkLineIndex;
    default: return tkIdentifier;
    }
}

TTokenKind TBasicTokenizer::ReadNumber(std::string& text) {
    for (;;) {
        const char c = Peek();
        if (IsDigit(c) || c == '.') {
            text += c;
            ++offset_;
        } else if (c == 'e' || c == 'E') {
            text += c;
            ++offset_;
            if (Peek() != 0) text += text_[offset_++];
        } else {
            break;
        }
    }
    if (text[0] == '.') text.insert(text.begin(), '0');
    bool ok = false;
    TBasicParser::ParseNumber(text, ok);
    if (Peek() == '#') ++offset_;
    return ok ? tkNumber : tkInvalid;
}

TTokenKind TBasicTokenizer::ReadString(std::string& text) {
    ++offset_;
    for (;;) {
        const char c = Peek();
        if (c == 0 || c == '\r' || c == '\n') return tkInvalid;
        ++offset_;
        if (c == '"') return tkString;
        text += c;
    }
}
