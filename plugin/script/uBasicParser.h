#pragma once
// Turns a script into one flat, fully resolved token table that the interpreter walks with a
// cursor: variables get slots, subroutine parameters become names of their own, labels become
// positions and script functions are bound, all once at load time.
#include "plugin/script/uBasicTokenizer.h"
#include "plugin/script/uScriptValues.h"

#include <cstdint>
#include <string>
#include <vector>

struct TScriptToken {
    TTokenKind kind = tkEndOfText;
    std::string text;
    double value = 1.0;
    int32_t line = 1;
    TScriptFunction handler = nullptr;
};

constexpr int kTokenTableSize = 40001;
constexpr int kMaxTokens = 39998;
constexpr int kMaxVariables = 600;
constexpr int kMaxSubroutines = 150;
constexpr int kMaxSubroutineParameters = 16;

// The variable slot a token's value names; a value out of range names the spare last slot.
inline int32_t VariableSlot(double value) {
    // The slots the parser gives are small whole numbers: no clamping needed.
    if (value >= 0 && value <= kMaxVariables) return static_cast<int32_t>(value);
    const int32_t slot = ToInteger(value);
    return slot < 0 || slot > kMaxVariables ? kMaxVariables : slot;
}

// The token kinds that may end an expression.
bool EndsExpression(TTokenKind kind);

class TBasicParser {
public:
    TBasicParser();

    // Builds the whole table and leaves the cursor at 0.
    void Load(const char* text);
    // A script the interpreter must not run: too many names, subroutines or parameters.
    const std::string& LoadError() const { return loadError_; }
    int32_t LoadErrorLine() const { return loadErrorLine_; }

    int32_t Position() const { return position_; }
    // Never past an end entry: what lies beyond belongs to an older script.
    void Advance() { if (tokens_[position_].kind != tkEndOfText) ++position_; }
    void Back() { if (position_ > 0) --position_; }
    void SetPosition(int32_t position) { if (position >= 0 && position < kTokenTableSize) position_ = position; }

    TTokenKind CurrentKind() const { return tokens_[position_].kind; }
    TTokenKind NextKind() const { return position_ + 1 < kTokenTableSize ? tokens_[position_ + 1].kind : tkEndOfText; }
    TTokenKind PreviousKind() const { return position_ < 1 ? tkNewline : tokens_[position_ - 1].kind; }
    TTokenKind SecondPreviousKind() const { return position_ < 2 ? tkNewline : tokens_[position_ - 2].kind; }
    const std::string& CurrentText() const { return tokens_[position_].text; }
    double CurrentValue() const { return tokens_[position_].value; }
    TScriptFunction CurrentHandler() const { return tokens_[position_].handler; }
    int32_t CurrentLine() const { return position_ < 1 ? 1 : tokens_[position_].line; }
    int32_t NextLine() const { return tokens_[position_ + 1 < kTokenTableSize ? position_ + 1 : position_].line; }
    const TScriptToken& Token(int32_t index) const { return tokens_[index]; }

    int32_t FindVariableSlot(const std::string& name) const;
    // The whole text as a number; false (and 0) when it is not one.
    static double ParseNumber(const std::string& text, bool& ok);

    // Forward to the NEXT or ENDWHILE closing the loop the cursor is in; restores when none.
    bool SkipToLoopEnd();
    // Forward to the closing kind that balances the nested kinds met; false at the end of text.
    bool SkipBalanced(TTokenKind nested, TTokenKind closing);
    bool SkipToLineEndOrElse();
    // Forward over a block IF or ELSE part to its ENDIF or ELSE; the kind found, or tkEndOfText
    // (cursor restored) when there is none.
    TTokenKind SkipIfBlock();
    bool BackToWhile();
    bool SkipToEndWhile();
    void SkipToLineEnd();

private:
    void RefuseRestOfText(TBasicTokenizer& tokenizer, bool comment, int32_t line);
    void LocaliseSubroutines();
    void NumberVariables();
    void ResolveLabels();
    void SetLoadError(const std::string& text, int32_t line);

    std::vector<TScriptToken> tokens_;
    int32_t position_ = 0;
    std::string loadError_;
    int32_t loadErrorLine_ = 0;
};
