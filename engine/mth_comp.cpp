#include "engine/mth_comp.h"

#include "core/LibStrings.h"
#include "engine/mth_table.h"

#include <charconv>
#include <stdexcept>

namespace {
class TMathSyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& message) { throw TMathSyntaxError(message); }

// Beyond this the formula would overrun the evaluation stack, or nest deeper than the parser's
// own recursion should go.
constexpr const char* TooDeep = "Formula too deeply nested";
constexpr int MaxNesting = 256;
constexpr int EndEntry = -1;

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

int ArgCount(const char* signature) {
    const std::string_view s(signature);
    return static_cast<int>(s.size() - s.find('@') - 1);
}

std::string PadRight(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// "%-12s %-9g %-9d" and a line break, "." as the decimal point in every locale.
std::string ListingLine(const char* signature, double operand, int number) {
    char g[32];
    const auto end = std::to_chars(g, g + sizeof g, operand, std::chars_format::general, 6).ptr;
    return PadRight(signature, 12) + ' ' + PadRight(std::string(g, end), 9) + ' ' +
           PadRight(std::to_string(number), 9) + "\r\n";
}

bool EndsFormula(TMthToken kind) {
    switch (kind) {
    case TMthToken::Null:
    case TMthToken::Colon:
    case TMthToken::Comma:
    case TMthToken::Newline:
    case TMthToken::Rem:
    case TMthToken::RoundClose: return true;
    default: return false;
    }
}

// The operators of each level, left-associative, and the signatures they append.
const char* OrSignature(TMthToken kind) { return kind == TMthToken::Or ? "_or@nn" : nullptr; }
const char* AndSignature(TMthToken kind) { return kind == TMthToken::And ? "_and@nn" : nullptr; }

const char* AdditiveSignature(TMthToken kind) {
    return kind == TMthToken::Plus ? "_add@nn" : kind == TMthToken::Minus ? "_sub@nn" : nullptr;
}

const char* MultiplicativeSignature(TMthToken kind) {
    switch (kind) {
    case TMthToken::Star: return "_mul@nn";
    case TMthToken::Slash: return "_div@nn";
    case TMthToken::Mod: return "_mod@nn";
    default: return nullptr;
    }
}

const char* ComparisonSignature(TMthToken kind) {
    switch (kind) {
    case TMthToken::Equal: return "_equal@nn";
    case TMthToken::NotEqual: return "_notequal@nn";
    case TMthToken::Greater: return "_greater@nn";
    case TMthToken::GreaterEqual: return "_greaterequal@nn";
    case TMthToken::Lower: return "_lower@nn";
    case TMthToken::LowerEqual: return "_lowerequal@nn";
    default: return nullptr;
    }
}

// Counts one level of recursion for the time of a rule.
class TNestingLevel {
public:
    explicit TNestingLevel(int& nesting) : nesting_(nesting) {
        if (++nesting_ > MaxNesting) Fail(TooDeep);
    }
    ~TNestingLevel() { --nesting_; }
    TNestingLevel(const TNestingLevel&) = delete;
    TNestingLevel& operator=(const TNestingLevel&) = delete;

private:
    int& nesting_;
};
} // namespace

TMathRoutine FindMathFunction(const std::string& signature) {
    if (signature.size() < 2) return nullptr;
    const int entry = FindMathEntry(LowerAscii(signature));
    return entry < 0 ? nullptr : MathEntry(entry).Routine;
}

TMathCompiler::TMathCompiler() {
    lines_.reserve(2);
    lines_.push_back({});
}

bool TMathCompiler::Compile(const std::string& text) {
    listing_.clear();
    errorText_.clear();
    lines_.clear();
    compileDepth_ = 0;
    nesting_ = 0;
    parser_.SetText(text);
    try {
        parser_.Advance();
        ParseFormula();
    } catch (const TMathSyntaxError& e) {
        errorText_ = e.what();
        // A program that does nothing, so that a stray Execute stays harmless.
        lines_.assign(1, TMathLine{});
        return false;
    }
    AddLine(EndEntry, 0);
    return true;
}

void TMathCompiler::Execute() {
    depth_ = 0;
    stack_[0] = 0;
    for (current_ = lines_.data(); current_->Routine; ++current_) current_->Routine(*this);
}

void TMathCompiler::EmitFunction(const std::string& signature) {
    const int entry = FindMathEntry(signature);
    if (entry < 0) Fail("Unknown function or wrong parameters: \"" + signature + "\"");
    AddLine(entry, 0);
}

void TMathCompiler::EmitPush(double value) {
    static const int push = FindMathEntry("_push@");
    AddLine(push, value);
}

void TMathCompiler::AddLine(int entry, double operand) {
    if (entry == EndEntry) {
        lines_.push_back({});
        listing_ += ListingLine("END", 0, EndEntry);
        return;
    }
    const TMathEntry& e = MathEntry(entry);
    compileDepth_ += 1 - ArgCount(e.Signature);
    if (compileDepth_ > kStackSize) Fail(TooDeep);
    lines_.push_back({operand, e.Routine});
    listing_ += ListingLine(e.Signature, operand, entry);
}

void TMathCompiler::ParseFormula() {
    ParseOr();
    if (!EndsFormula(parser_.Kind())) Fail("Arithmetic operator expected");
}

void TMathCompiler::ParseOr() { ParseJoined(OrSignature, &TMathCompiler::ParseAnd); }

void TMathCompiler::ParseAnd() { ParseJoined(AndSignature, &TMathCompiler::ParseNot); }

void TMathCompiler::ParseNot() {
    if (parser_.Kind() != TMthToken::Not) {
        ParseComparison();
        return;
    }
    TNestingLevel level(nesting_);
    parser_.Advance();
    ParseNot();
    EmitFunction("_not@n");
}

void TMathCompiler::ParseComparison() { ParseJoined(ComparisonSignature, &TMathCompiler::ParseAdditive); }

void TMathCompiler::ParseAdditive() { ParseJoined(AdditiveSignature, &TMathCompiler::ParseMultiplicative); }

void TMathCompiler::ParseMultiplicative() { ParseJoined(MultiplicativeSignature, &TMathCompiler::ParsePower); }

void TMathCompiler::ParseJoined(const char* (*signatureOf)(TMthToken), void (TMathCompiler::*operand)()) {
    (this->*operand)();
    while (const char* signature = signatureOf(parser_.Kind())) {
        parser_.Advance();
        (this->*operand)();
        EmitFunction(signature);
    }
}

void TMathCompiler::ParsePower() {
    TNestingLevel level(nesting_);
    ParsePrimary();
    if (parser_.Kind() != TMthToken::Power) return;
    parser_.Advance();
    ParsePower();
    EmitFunction("_pow@nn");
}

void TMathCompiler::ParsePrimary() {
    TNestingLevel level(nesting_);
    switch (parser_.Kind()) {
    case TMthToken::Number:
        EmitPush(parser_.NumberValue());
        parser_.Advance();
        return;
    case TMthToken::Identifier:
        EmitFunction(LowerAscii(parser_.TokenText()) + "@");
        parser_.Advance();
        return;
    case TMthToken::Function: ParseCall(); return;
    case TMthToken::Minus:
        parser_.Advance();
        ParsePrimary();
        EmitFunction("_neg@n");
        return;
    case TMthToken::RoundOpen:
        parser_.Advance();
        ParseFormula();
        if (parser_.Kind() != TMthToken::RoundClose) Fail("\")\" expected");
        parser_.Advance();
        return;
    default: Fail("Numeric value expected");
    }
}

// The function token has consumed its "("; an empty list is looked up like the plain name.
void TMathCompiler::ParseCall() {
    std::string signature = LowerAscii(parser_.TokenText()) + "@";
    parser_.Advance();
    if (parser_.Kind() == TMthToken::RoundClose) {
        parser_.Advance();
    } else {
        for (;;) {
            ParseFormula();
            signature += 'n';
            const TMthToken kind = parser_.Kind();
            if (kind != TMthToken::Comma && kind != TMthToken::RoundClose) Fail("Function Syntax");
            parser_.Advance();
            if (kind == TMthToken::RoundClose) break;
        }
    }
    EmitFunction(signature);
}

void SplitColorFormula(const std::string& text, std::string& red, std::string& green, std::string& blue) {
    const size_t first = text.find(':');
    if (first == std::string::npos) {
        red = green = blue = text;
    } else {
        const size_t second = text.find(':', first + 1);
        red = text.substr(0, first);
        if (second == std::string::npos) {
            green = text.substr(first + 1);
            blue.clear();
        } else {
            green = text.substr(first + 1, second - first - 1);
            blue = text.substr(second + 1);
        }
    }
    for (std::string* part : {&red, &green, &blue}) {
        *part = std::string(TrimText(*part));
        if (part->empty()) *part = "v";
    }
}
