#include "plugin/devices/uVelmoParser.h"

#include "core/LibStrings.h"

#include <array>
#include <charconv>
#include <utility>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSeparator(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 1 && u <= 9) || (u >= 14 && u <= 32) || c == ',' || c == ':' || c == ';';
}
bool EndsWord(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }
bool IsNumber(const TVelmoToken& token) { return token.Kind == vkInteger || token.Kind == vkReal; }
bool IsLineEnd(const TVelmoToken& token) { return token.Kind == vkEndOfLine || token.Kind == vkEndOfText; }

constexpr std::array<std::pair<std::string_view, TVelmoTokenKind>, 10> kPrefixes{{
    {"n", vkNgc}, {"ngc", vkNgc}, {"i", vkIc}, {"ic", vkIc}, {"u", vkUgc}, {"ugc", vkUgc},
    {"m", vkMessier}, {"mes", vkMessier}, {"mess", vkMessier}, {"messier", vkMessier},
}};

} // namespace

TVelmoTokenKind TVelmoParser::CatalogueWordKind(std::string_view word) {
    for (const auto& [prefix, kind] : kPrefixes)
        if (SameTextAscii(word, prefix)) return kind;
    return vkName;
}

void TVelmoParser::Load(std::string_view text) {
    text_ = text;
    offset_ = 0;
    line_ = 1;
    current_ = TVelmoToken{};
    ReadLookAhead();
}

void TVelmoParser::Next() {
    current_ = std::move(lookAhead_);
    ReadLookAhead();
}

void TVelmoParser::ReadLookAhead() {
    lookAhead_ = ReadToken();
    while (lookAhead_.Kind == vkComment) {
        while (Peek() != '\0' && Peek() != '\r' && Peek() != '\n') ++offset_;
        lookAhead_ = ReadToken();
    }
}

TVelmoToken TVelmoParser::ReadToken() {
    while (IsSeparator(Peek())) ++offset_;
    TVelmoToken token;
    const char c = Peek();
    if (c == '\0') return token;
    if (c == '\r' || c == '\n') {
        // A lone CR ends a line as well.
        ++offset_;
        if (c == '\r' && Peek() == '\n') ++offset_;
        ++line_;
        token.Kind = vkEndOfLine;
        return token;
    }
    if (c == '"') {
        ++offset_;
        const size_t start = offset_;
        while (Peek() != '"' && Peek() != '\0' && Peek() != '\r' && Peek() != '\n') ++offset_;
        token.Text = text_.substr(start, offset_ - start);
        if (Peek() != '"') {
            token.Kind = vkInvalid;
            return token;
        }
        ++offset_;
        token.Kind = vkString;
        return token;
    }
    if (c == '+' || c == '-') {
        ++offset_;
        token.Kind = c == '+' ? vkPlus : vkMinus;
        token.Text = c;
        return token;
    }
    if (IsDigit(c) || c == '.') {
        ReadNumber(token);
        return token;
    }
    if (c == '/') {
        ++offset_;
        token.Text = "/";
        token.Kind = vkInvalid;
        if (Peek() == '/') {
            ++offset_;
            token.Text = "//";
            token.Kind = vkComment;
        }
        return token;
    }
    if (IsLetter(c) || c == '_') {
        const size_t start = offset_;
        while (!EndsWord(Peek())) ++offset_;
        token.Text = text_.substr(start, offset_ - start);
        token.Kind = CatalogueWordKind(token.Text);
        while (Peek() == ' ' || Peek() == '\t') ++offset_;
        return token;
    }
    ++offset_;
    token.Text = c;
    token.Kind = vkInvalid;
    return token;
}

void TVelmoParser::ReadNumber(TVelmoToken& token) {
    const size_t start = offset_;
    bool real = Peek() == '.';
    for (char c = Peek(); IsDigit(c) || c == '.' || c == 'e' || c == 'E'; c = Peek()) {
        ++offset_;
        if (c == '.') real = true;
        if (c == 'e' || c == 'E') {
            real = true;
            if (Peek() != '\0') ++offset_; // the exponent's sign or first digit
        }
    }
    token.Text = text_.substr(start, offset_ - start);
    if (token.Text[0] == '.') token.Text.insert(0, "0");
    if (Peek() == '#') ++offset_;
    const char* first = token.Text.data();
    const char* last = first + token.Text.size();
    const auto [end, error] = std::from_chars(first, last, token.Value);
    if (error != std::errc() || end != last) {
        token.Kind = vkInvalid;
        return;
    }
    token.Kind = real || token.Value >= 2147483648.0 ? vkReal : vkInteger;
}

bool TVelmoParser::ParseObject(std::string& name, double& ra, double& dec) {
    name = "NONE";
    ra = -1;
    dec = 0;
    Next();
    const char* error = nullptr;
    const TVelmoTokenKind first = current_.Kind;
    if (first >= vkNgc && first <= vkMessier) {
        Next();
        if (current_.Kind != vkInteger) {
            error = "Number expected";
        } else {
            dec = current_.Value;
            name = std::string(1, "NIUM"[first - vkNgc]) + current_.Text;
            Next();
            if (!IsLineEnd(current_)) error = "End of line expected";
        }
    } else {
        // Each part: 0 hours or degrees, 1 minutes, 2 seconds.
        double raParts[3] = {0, 0, 0};
        double decParts[3] = {0, 0, 0};
        bool south = false;
        if (first == vkName || first == vkString) {
            name = current_.Text;
            Next();
        }
        // Up to three parts; an integer part needs the next one, except optional seconds.
        const auto readParts = [&](double* parts, const char* const* messages, bool optionalSeconds) {
            for (int part = 0; part < 3; ++part) {
                if (!IsNumber(current_)) {
                    if (part == 2 && optionalSeconds) return true;
                    error = messages[part];
                    return false;
                }
                parts[part] = current_.Value;
                const bool integer = current_.Kind == vkInteger;
                Next();
                if (!integer) return true;
            }
            return true;
        };
        static const char* const kRaMessages[] = {"Right Ascension expected", "Right Ascension Minutes expected",
                                                  "Right Ascension Seconds expected"};
        static const char* const kDecMessages[] = {"Declination expected", "Declination Minutes expected", ""};
        if (readParts(raParts, kRaMessages, false)) {
            if (current_.Kind != vkPlus && current_.Kind != vkMinus) {
                error = "Declination sign expected";
            } else {
                south = current_.Kind == vkMinus;
                Next();
                if (readParts(decParts, kDecMessages, true) && !IsLineEnd(current_)) error = "End of line expected";
            }
        }
        ra = raParts[0] + raParts[1] / 60 + raParts[2] / 3600;
        dec = decParts[0] + decParts[1] / 60 + decParts[2] / 3600;
        if (south) dec = -dec;
    }
    if (!error) return true;
    name = error;
    while (!IsLineEnd(current_)) Next();
    return false;
}
