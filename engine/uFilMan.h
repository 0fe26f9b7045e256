#pragma once
// The catalogue of named filter operations: 76 numbered one-step image operations as data. A
// record holds one operation (code, eight parameters, an ask-at-run-time flag and a text operand);
// the questions fill it, ApplyOperation runs it on a document, DescribeOperation gives the line
// the lists show beside the name, and the stream form is the element of the macro file.
#include "engine/uFilManHost.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class TQImage;

inline constexpr int kOperationCount = 76;
// Marks a parameter without a value.
inline constexpr double ParamNotGiven = 1e30;
// The longest text operand, in UTF-16 units, that the stream form keeps.
inline constexpr int kOperationTextLimit = 4095;
inline constexpr const char* kNoText = "void";

// Raised when a stream ends before a whole record was read, or cannot be written.
class EOperationStream : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TFilterManager {
public:
    // A question not confirmed, or a routine that stopped or failed.
    bool Cancelled = false;
    // P1..P8; ParamNotGiven where a code has no value.
    double Params[8] = {};
    // Working values of the questions: the selection, the first two marks and the image's last
    // pixel (19999 without an image).
    int32_t SelX1 = 0;
    int32_t SelX2 = 0;
    int32_t SelY1 = 0;
    int32_t SelY2 = 0;
    int32_t Point1X = 0;
    int32_t Point1Y = 0;
    int32_t Point2X = 0;
    int32_t Point2Y = 0;
    int32_t MaxX = 0;
    int32_t MaxY = 0;
    // 1: the parameters are asked when the record is applied.
    int32_t AskAtRun = 0;
    // "void", the formula of code 58, or the second image's file name of codes 61..72.
    std::string Text;
    uint8_t Code = 0;
};

inline bool IsTwoImageOperation(int code) { return code >= 61 && code <= 72; }

// The name of the code; "" from 76 on.
std::string OperationName(int code);
std::string TranslateOperationName(const std::string& name);
// The line shown beside the name; the second image of a two-image code is looked up in documents
// (none: not open).
std::string DescribeOperation(const TFilterManager& record, TFilterDocuments* documents);

// Little-endian: P1..P8, the code as 32 bits, AskAtRun, the text length n in UTF-16 units, then
// the text in UTF-16LE. Reading keeps the low byte of the code and the low 12 bits of n, and
// raises EOperationStream when the stream ends early; writing cuts the text to what is read back.
void ReadOperation(TFilterManager& record, std::istream& stream);
void WriteOperation(const TFilterManager& record, std::ostream& stream);

// Resets the record for the code and asks its parameters; Cancelled tells whether the user
// confirmed. The image gives the largest pixel and proposals, the document the selection and marks.
void AskOperationParameters(TFilterManager& record, TQImage* image, TFilterDocument* document, int code);
// The one-number questions of codes 0..12, 18..23 and 28..30.
void AskSimpleParameters(TFilterManager& record, TFilterDocument* document);
// The second image of codes 61..72, with the alignment settings for 69.
void AskSecondImage(TFilterManager& record);

// Applies the record to the document's image; the caller has saved the undo copy, which is the
// source of the routines that need one. Cancelled is set when the routine stopped or failed, or
// the record's parameters are outside what its question allows.
void ApplyOperation(TFilterManager& record, TFilterDocument& document);
void ApplyTwoImageOperation(TFilterManager& record, TQImage& image);
// The codes that work on the image alone, with the undo copy for deblooming and the selection
// blend of the pointwise codes.
void ApplyOneImageOperation(int code, TQImage& image, double a, double b);
void ApplyOperationValue(int code, TQImage& image, double value);
// The work of ApplyOneImageOperation without undo and selection handling; other codes change nothing.
void DoOneImageOperation(int code, TQImage& image, double a, double b);
// 0 add, 1 subtract, 2 multiply, 3 divide (flat field), 4 minimum, 5 maximum, 6 distance,
// 7 average, 8 normalize background, 9 defect map (plane 1 of other); other kinds change nothing.
void ApplyTwoImageArithmetic(TQImage& image, TQImage& other, int kind);

// Lines that each may carry a record the list owns.
class TStringObjList {
public:
    int Count() const { return static_cast<int>(lines_.size()); }
    void Add(std::string text, std::unique_ptr<TFilterManager> object = nullptr);
    const std::string& Strings(int index) const { return lines_.at(index).first; }
    TFilterManager* Objects(int index) const { return lines_.at(index).second.get(); }
    // Frees the object that line carried, then stores the new one.
    void PutObject(int index, std::unique_ptr<TFilterManager> object);
    void Delete(int index);
    void Clear() { lines_.clear(); }

private:
    std::vector<std::pair<std::string, std::unique_ptr<TFilterManager>>> lines_;
};
