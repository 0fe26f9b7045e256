#pragma once
// Reads the tokens of a script one at a time from its 8-bit, zero-terminated text.
#include <cstddef>
#include <cstdint>
#include <string>

// Token kinds, shared by the parser and the interpreter.
enum TTokenKind : uint8_t {
    tkEndOfText = 0,
    tkAnd = 2,
    tkCharIndex = 3,
    tkLineIndex = 4,
    tkBreak = 5,
    tkCameraWait = 6,
    tkCls = 7,
    tkColon = 8,
    tkComma = 9,
    tkContinue = 10,
    tkNewline = 11,
    tkDim = 12,
    tkElse = 13,
    tkEnd = 14,
    tkEndIf = 15,
    tkEndWhile = 16,
    tkEndSub = 17,
    tkEquals = 18,
    tkFor = 20,
    tkCall = 21,
    tkGosub = 22,
    tkGoto = 23,
    tkOpenBrace = 24,
    tkGreater = 25,
    tkGreaterEqual = 26,
    tkIdentifier = 27,
    tkIf = 28,
    tkInput = 29,
    tkLabel = 31,
    tkLess = 32,
    tkLessEqual = 33,
    tkMinus = 34,
    tkMod = 35,
    tkTimes = 36,
    tkNext = 37,
    tkNot = 38,
    tkNotEqual = 39,
    tkNumber = 40,
    tkOr = 41,
    tkPlus = 42,
    tkPower = 44,
    tkPrint = 45,
    tkComment = 46,
    tkReturn = 47,
    tkCloseParen = 48,
    tkOpenParen = 49,
    tkSemicolon = 50,
    tkCloseBracket = 51,
    tkOpenBracket = 52,
    tkDivide = 54,
    tkStep = 55,
    tkString = 56,
    tkSub = 57,
    tkOtherOperator = 58,
    tkTelescopeWait = 59,
    tkThen = 60,
    tkTo = 61,
    tkInvalid = 62,
    tkWhile = 63,
};

class TBasicTokenizer {
public:
    // The text is not copied: it must outlive the tokenizer.
    explicit TBasicTokenizer(const char* text) : text_(text) {}

    TTokenKind NextToken(std::string& text);
    // The keyword kind of a whole word, or tkIdentifier.
    static TTokenKind KeywordKind(const std::string& word);

private:
    char Peek() const { return text_[offset_]; }
    TTokenKind ReadWord(std::string& text);
    TTokenKind ReadNumber(std::string& text);
    TTokenKind ReadString(std::string& text);

    const char* text_;
    std::size_t offset_ = 0;
};
