#include "plugin/script/uBasicParser.h"

#include "plugin/script/uGenericFunctions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace {

std::string LowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

std::string UpperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
}

std::string LineLabel(double value) { return "@" + std::to_string(ToInteger(std::nearbyint(value))); }

} // namespace

bool EndsExpression(TTokenKind kind) {
    switch (kind) {
    case tkEndOfText: case tkColon: case tkComma: case tkNewline: case tkElse: case tkCloseParen:
    case tkSemicolon: case tkCloseBracket: case tkStep: case tkThen: case tkTo:
        return true;
    default:
        return false;
    }
}

TBasicParser::TBasicParser() : tokens_(kTokenTableSize) {
    tokens_[0].kind = tkNewline;
}

double TBasicParser::ParseNumber(const std::string& text, bool& ok) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    ok = error == std::errc() && last == end && !text.empty();
    return ok ? value : 0.0;
}

void TBasicParser::SetLoadError(const std::string& text, int32_t line) {
    if (!loadError_.empty()) return;
    loadError_ = text;
    loadErrorLine_ = line;
}

void TBasicParser::Load(const char* text) {
    loadError_.clear();
    loadErrorLine_ = 0;
    TBasicTokenizer tokenizer(text);
    int32_t position = 1;
    int32_t line = 1;
    bool comment = false;
    std::string tokenText;
    while (position <= kMaxTokens) {
        const TTokenKind kind = tokenizer.NextToken(tokenText);
        if (kind == tkEndOfText) break;
        if (kind == tkNewline) {
            comment = false;
        } else if (comment) {
            continue;
        } else if (kind == tkComment) {
            comment = true;
            continue;
        }
        TScriptToken& token = tokens_[position++];
        token.kind = kind;
        token.value = 1.0;
        token.text.clear();
        token.line = line;
        token.handler = nullptr;
        switch (kind) {
        case tkNewline:
            ++line;
            break;
        case tkNumber: {
            bool ok = false;
            token.value = ParseNumber(tokenText, ok);
            break;
        }
        case tkCall:
        case tkIdentifier:
            token.handler = FindGenericFunction(tokenText);
            if (token.handler != nullptr && kind == tkIdentifier) {
                token.kind = tkCall;
                token.value = 0.0;
            }
            token.text = tokenText;
            break;
        case tkCharIndex:
        case tkLineIndex:
        case tkString:
            token.text = tokenText;
            break;
        default:
            break;
        }
    }
    if (position > kMaxTokens) RefuseRestOfText(tokenizer, comment, line);
    for (int32_t i : {position, position + 1}) {
        tokens_[i] = TScriptToken{};
        tokens_[i].line = line;
    }
    tokens_[0] = TScriptToken{};
    tokens_[0].kind = tkNewline;
    LocaliseSubroutines();
    NumberVariables();
    ResolveLabels();
    position_ = 0;
}

// The table is full: a script that goes on past comments and blank lines is refused, never cut off
// to end as if it had finished.
void TBasicParser::RefuseRestOfText(TBasicTokenizer& tokenizer, bool comment, int32_t line) {
    std::string tokenText;
    for (TTokenKind kind; (kind = tokenizer.NextToken(tokenText)) != tkEndOfText;) {
        if (kind == tkNewline) {
            comment = false;
            ++line;
        } else if (kind == tkComment) {
            comment = true;
        } else if (!comment) {
            SetLoadError("Script too long", line);
            return;
        }
    }
}

void TBasicParser::LocaliseSubroutines() {
    struct TSubroutine {
        std::string name;
        int32_t body = 0;
    };
    std::vector<TSubroutine> subroutines;
    std::vector<std::string> parameters;
    enum { Outside, Header, Body } state = Outside;
    bool bodyFound = true;
    for (int32_t i = 1; tokens_[i].kind != tkEndOfText; ++i) {
        TScriptToken& token = tokens_[i];
        if (!bodyFound && token.kind == tkNewline) {
            subroutines.back().body = i;
            bodyFound = true;
        }
        switch (state) {
        case Outside:
            if (token.kind == tkSub && (tokens_[i + 1].kind == tkCall || tokens_[i + 1].kind == tkIdentifier)) {
                TScriptToken& name = tokens_[++i];
                if (subroutines.size() == kMaxSubroutines) SetLoadError("Too many subroutines", token.line);
                subroutines.push_back({LowerCase(name.text), 0});
                name.kind = tkCall;
                name.text = "@" + subroutines.back().name;
                name.handler = nullptr;
                parameters.clear();
                bodyFound = false;
                state = Header;
            }
            break;
        case Header:
            if (token.kind == tkIdentifier) {
                parameters.push_back(LowerCase(token.text));
                if (parameters.size() > kMaxSubroutineParameters)
                    SetLoadError("Too many subroutine parameters", token.line);
                char ordinal[16];
                std::snprintf(ordinal, sizeof ordinal, "v%.2d@", static_cast<int>(parameters.size()));
                token.text = ordinal + subroutines.back().name;
                break;
            }
            if (token.kind == tkComma) break;
            state = Body;
            [[fallthrough]];
        case Body:
            if (token.kind == tkIdentifier) {
                const std::string name = LowerCase(token.text);
                for (size_t p = 0; p < parameters.size(); ++p)
                    if (parameters[p] == name) {
                        char ordinal[16];
                        std::snprintf(ordinal, sizeof ordinal, "v%.2d@", static_cast<int>(p + 1));
                        token.text = ordinal + subroutines.back().name;
                        break;
                    }
            } else if (token.kind == tkEndSub || token.kind == tkEnd) {
                state = Outside;
            }
            break;
        }
    }
    if (subroutines.empty()) return;
    std::unordered_map<std::string, int32_t> bodies;
    for (const TSubroutine& subroutine : subroutines) bodies.emplace(subroutine.name, subroutine.body);
    for (int32_t i = 1; tokens_[i].kind != tkEndOfText; ++i) {
        TScriptToken& token = tokens_[i];
        if (token.kind != tkIdentifier && token.kind != tkCall) continue;
        const auto found = bodies.find(LowerCase(token.text));
        if (found == bodies.end()) continue;
        token.kind = tkCall;
        token.text = "@" + found->first;
        token.value = -found->second;
        token.handler = nullptr;
    }
}

void TBasicParser::NumberVariables() {
    std::unordered_map<std::string, int32_t> slots;
    for (int32_t i = 1; tokens_[i].kind != tkEndOfText; ++i) {
        TScriptToken& token = tokens_[i];
        if (token.kind != tkIdentifier && token.kind != tkCharIndex && token.kind != tkLineIndex) continue;
        const auto [slot, added] = slots.emplace(LowerCase(token.text), static_cast<int32_t>(slots.size()));
        if (slots.size() > kMaxVariables) {
            SetLoadError("Too many variables", token.line);
            return;
        }
        token.value = slot->second;
    }
}

void TBasicParser::ResolveLabels() {
    std::unordered_map<std::string, int32_t> labels;
    for (int32_t i = 1; tokens_[i].kind != tkEndOfText; ++i) {
        TScriptToken& token = tokens_[i];
        if (tokens_[i - 1].kind != tkNewline) continue;
        if (token.kind == tkNumber && (i < 2 || tokens_[i - 2].kind != tkComma) && std::nearbyint(token.value) > 0) {
            labels.emplace(LineLabel(token.value), i);
            token.kind = tkLabel;
        } else if (token.kind == tkIdentifier && tokens_[i + 1].kind == tkColon) {
            labels.emplace(UpperCase(token.text), i);
            token.kind = tkLabel;
        }
    }
    for (int32_t i = 1; tokens_[i].kind != tkEndOfText; ++i) {
        TScriptToken& token = tokens_[i];
        const TTokenKind previous = tokens_[i - 1].kind;
        std::string name;
        if (token.kind == tkNumber && (previous == tkGoto || previous == tkGosub || previous == tkThen))
            name = LineLabel(token.value);
        else if (token.kind == tkIdentifier && (previous == tkGoto || previous == tkGosub))
            name = UpperCase(token.text);
        else
            continue;
        const auto found = labels.find(name);
        if (found == labels.end()) {
            token.value = 0;
        } else {
            token.kind = tkLabel;
            token.value = found->second;
        }
    }
}

int32_t TBasicParser::FindVariableSlot(const std::string& name) const {
    for (int32_t i = 0; tokens_[i].kind != tkEndOfText; ++i)
        if (tokens_[i].kind == tkIdentifier && tokens_[i].text == name)
            return static_cast<int32_t>(std::nearbyint(tokens_[i].value));
    return -1;
}

namespace {

// One counted scan: +1/-1 per token as `delta` says, stopping where the count reaches 0.
template <typename TDelta>
bool CountedScan(TBasicParser& parser, int direction, bool restore, TDelta delta) {
    const int32_t start = parser.Position();
    int count = 1;
    for (;;) {
        if (direction > 0) {
            parser.Advance();
        } else {
            if (parser.Position() == 0) break;
            parser.Back();
        }
        if (parser.CurrentKind() == tkEndOfText) break;
        count += delta(parser.CurrentKind());
        if (count == 0) return true;
    }
    if (restore) parser.SetPosition(start);
    return false;
}

} // namespace

bool TBasicParser::SkipToLoopEnd() {
    return CountedScan(*this, 1, true, [](TTokenKind kind) {
        return kind == tkFor || kind == tkWhile ? 1 : kind == tkNext || kind == tkEndWhile ? -1 : 0;
    });
}

bool TBasicParser::SkipBalanced(TTokenKind nested, TTokenKind closing) {
    return CountedScan(*this, 1, false, [&](TTokenKind kind) { return kind == nested ? 1 : kind == closing ? -1 : 0; });
}

bool TBasicParser::SkipToLineEndOrElse() {
    return CountedScan(*this, 1, true, [](TTokenKind kind) { return kind == tkNewline || kind == tkElse ? -1 : 0; });
}

TTokenKind TBasicParser::SkipIfBlock() {
    int depth = 1;
    const bool found = CountedScan(*this, 1, true, [&](TTokenKind kind) {
        if (kind == tkEndIf) --depth;
        else if (kind == tkNewline && PreviousKind() == tkThen) ++depth;
        else if (kind == tkElse && depth == 1) return -1;
        return depth == 0 ? -1 : 0;
    });
    return found ? CurrentKind() : tkEndOfText;
}

bool TBasicParser::BackToWhile() {
    return CountedScan(*this, -1, true, [](TTokenKind kind) {
        return kind == tkEndWhile ? 1 : kind == tkWhile ? -1 : 0;
    });
}

bool TBasicParser::SkipToEndWhile() {
    return CountedScan(*this, 1, true, [](TTokenKind kind) {
        return kind == tkWhile ? 1 : kind == tkEndWhile ? -1 : 0;
    });
}

void TBasicParser::SkipToLineEnd() {
    while (CurrentKind() != tkNewline && CurrentKind() != tkEndOfText) Advance();
}
