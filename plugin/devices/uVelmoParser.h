#pragma once
// Reads target texts one line at a time: a catalogue designation (NGC 224, M 31) or an optional
// name followed by right ascension and declination, sexagesimal or decimal.
#include <cstdint>
#include <string>
#include <string_view>

enum TVelmoTokenKind : uint8_t {
    vkEndOfText = 0,
    vkNgc = 1,
    vkIc = 2,
    vkUgc = 3,
    vkMessier = 4,
    vkReal = 6,
    vkName = 7,
    vkMinus = 8,
    vkEndOfLine = 9,
    vkInteger = 11,
    vkPlus = 12,
    vkComment = 13,
    vkString = 14,
    vkInvalid = 15
};

struct TVelmoToken {
    TVelmoTokenKind Kind = vkEndOfText;
    std::string Text;
    double Value = 0;
};

class TVelmoParser {
public:
    // The text is not copied: it must outlive the parser's use of it.
    void Load(std::string_view text);
    // The look-ahead becomes the current token; comments are skipped to the end of their line.
    void Next();
    // Catalogue line: ra = -1, dec = the number, name "N224"/"I.."/"U.."/"M..". Coordinate line:
    // ra in hours, dec in degrees. On failure the name holds the message and the rest of the line
    // is skipped, so the next call reads the next line.
    bool ParseObject(std::string& name, double& ra, double& dec);
    // Case-insensitive: the catalogue prefix kind of a word, else vkName.
    static TVelmoTokenKind CatalogueWordKind(std::string_view word);

    const TVelmoToken& Current() const { return current_; }
    const TVelmoToken& LookAhead() const { return lookAhead_; }
    int Line() const { return line_; }

private:
    TVelmoToken ReadToken();
    void ReadNumber(TVelmoToken& token);
    void ReadLookAhead();
    char Peek() const { return offset_ < text_.size() ? text_[offset_] : '\0'; }

    std::string_view text_;
    size_t offset_ = 0;
    int line_ = 1;
    TVelmoToken current_;
    TVelmoToken lookAhead_;
};
