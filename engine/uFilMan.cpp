/*
 * Gives the numbered operations their names and their display line, and moves records to and from
 * a byte stream. The code is the link between the parts: it indexes the name table and decides
 * whether the text operand is shown as it stands or looked up as the file name of a second image.
 * Reading and writing must keep the same field order and widths, since the stream carries no tags
 * or version. The list class and the shared services object hold what callers work with between
 * these steps.
 */
#include "engine/uFilMan.h"

#include "core/LibLang.h"
#include "core/LibNumText.h"
#include "core/LibStrings.h"

#include <algorithm>
#include <array>
#include <bit>
#include <istream>
#include <ostream>
#include <string_view>

namespace {

// The position is the operation code, so entries cannot be reordered or dropped; with too few of
// them the array would still compile and end in empty names. Names are not unique: "Multiply" is
// code 2 and 63, "Divide" 3 and 64, so a name alone does not identify a code.
constexpr std::array<std::string_view, kOperationCount> kNames = {
    "Add offset", "Add pedestal", "Multiply", "Divide", "Linear scaling", "Logarithmic scaling",
    "Exponential scaling", "Median adaptive", "Repair row", "Repair column", "Hot pixels, singles",
    "Hot pixels, groups", "Hot pixels, Bayer", "Deinterlace", "Deblooming", "Red channel", "Green channel",
    "Blue channel", "Low pass Gauss", "Median N x N", "Median Circle N x N", "Dilation N x N", "Erosion N x N",
    "Reduce color fringes", "High pass", "High pass adaptive", "Low pass", "Low pass adaptive", "Average N x N",
    "Average Circle N x N", "Ring median", "Flip horizontal", "Flip vertical", "Flip rows", "Sobel", "Prewitt",
    "Freeman", "Kirsch", "Remove gradient adaptive div.", "Remove gradient adaptive sub.",
    "Remove gradient vignetting", "Remove gradient linear", "Remove gradient lin. + vig.", "X binning average",
    "X binning median", "Y binning average", "Y binning median", "Shift", "Gradient", "Clamp minimum",
    "Clamp maximum", "White balance", "DDP", "Denoise", "Unsharp mask", "Unsharp mask adaptive", "Rotation",
    "Isophotes", "Formula", "Fill inside", "Fill outside", "Add image", "Subtract", "Multiply", "Divide",
    "Minimum", "Maximum", "Distance", "Average", "Align", "Normalize background", "Defect map",
    "Dark Frame optimization", "Resize", "Binning 2x2", "Remove stars"};

// The file-name part of a path, for names written with either separator.
std::string FileNamePart(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Builds the value from the last byte down, which makes it independent of the machine's byte
// order: the bytes 01 02 00 00 give 2, then 2 * 256 + 1 = 513. Only types of 4 or 8 bytes compile.
template <class T> T ReadLittle(std::istream& stream) {
    unsigned char bytes[sizeof(T)];
    if (!stream.read(reinterpret_cast<char*>(bytes), sizeof(T)))
        throw EOperationStream("The operation record ends early");
    uint64_t value = 0;
    for (size_t i = sizeof(T); i-- > 0;) value = value << 8 | bytes[i];
    if constexpr (sizeof(T) == 8) return std::bit_cast<T>(value);
    else return std::bit_cast<T>(static_cast<uint32_t>(value));
}

// The mirror of ReadLittle. Stream errors are not tested here; WriteOperation does that once at
// the end.
template <class T> void WriteLittle(std::ostream& stream, T value) {
    uint64_t bits;
    if constexpr (sizeof(T) == 8) bits = std::bit_cast<uint64_t>(value);
    else bits = std::bit_cast<uint32_t>(value);
    char bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<char>(bits >> (8 * i) & 0xFF);
    stream.write(bytes, sizeof(T));
}

} // namespace

std::string OperationName(int code) {
    return code >= 0 && code < kOperationCount ? std::string(kNames[code]) : std::string();
}

std::string TranslateOperationName(const std::string& name) {
    // These three are looked up under a key with a leading "&", which is then removed from the
    // translation.
    if (name == "Red channel" || name == "Green channel" || name == "Blue channel")
        return StripAmpersand(TranslateString("&" + name));
    return TranslateString(name);
}

std::string DescribeOperation(const TFilterManager& record, TFilterDocuments* documents) {
    const bool two = IsTwoImageOperation(record.Code);
    TFilterDocument* second = two && documents != nullptr ? documents->FindByFileName(record.Text) : nullptr;
    // A second image that is not open shows as "?" with the bare file name; without a documents
    // object every two-image record ends here.
    if (two && second == nullptr) return record.Text != kNoText ? "?  [" + FileNamePart(record.Text) + "]" : "?";
    if (!two && record.AskAtRun == 1) return "?";
    std::string result;
    // P5 to P8 come before P1 to P4. Each value is followed by a blank, which also separates the
    // numbers from the text behind them.
    for (const int i : {4, 5, 6, 7, 0, 1, 2, 3})
        if (record.Params[i] != ParamNotGiven) result += FormatGeneral(record.Params[i]) + " ";
    if (record.Text != kNoText) result += record.Text;
    if (second != nullptr) result += second->NumberedName();
    return result;
}

void ReadOperation(TFilterManager& record, std::istream& stream) {
    double params[8];
    for (double& p : params) p = ReadLittle<double>(stream);
    const uint32_t code = ReadLittle<uint32_t>(stream);
    const int32_t askAtRun = ReadLittle<int32_t>(stream);
    // The mask limits the text to 4095 units whatever the stream holds, so a damaged length cannot
    // ask for a huge buffer: 0x1005 is read as 5.
    const uint32_t n = ReadLittle<uint32_t>(stream) & 0xFFF;
    std::u16string text(n, u'\0');
    for (char16_t& unit : text) {
        unsigned char bytes[2];
        if (!stream.read(reinterpret_cast<char*>(bytes), 2)) throw EOperationStream("The operation record ends early");
        unit = static_cast<char16_t>(bytes[0] | bytes[1] << 8);
    }
    // The record changes only once it was read whole.
    std::copy(std::begin(params), std::end(params), record.Params);
    // Values from 76 to 255 get through; OperationName answers them with an empty string.
    // Cancelled and the working positions of the record are left as they were.
    record.Code = static_cast<uint8_t>(code & 0xFF);
    record.AskAtRun = askAtRun;
    record.Text = Utf8FromUtf16(text);
}

void WriteOperation(const TFilterManager& record, std::ostream& stream) {
    std::u16string text = Utf16FromUtf8(record.Text);
    if (text.size() > kOperationTextLimit) {
        size_t n = kOperationTextLimit;
        // A surrogate pair is kept whole or dropped.
        if (text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;
        text.resize(n);
    }
    for (const double p : record.Params) WriteLittle(stream, p);
    WriteLittle(stream, static_cast<uint32_t>(record.Code));
    WriteLittle(stream, record.AskAtRun);
    WriteLittle(stream, static_cast<uint32_t>(text.size()));
    for (const char16_t unit : text) {
        const char bytes[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        stream.write(bytes, 2);
    }
    // One test is enough, because a failed stream stays failed and ignores the writes that follow.
    // Part of the record may already be in the stream by then.
    if (!stream) throw EOperationStream("The operation record could not be written");
}

void TStringObjList::Add(std::string text, std::unique_ptr<TFilterManager> object) {
    lines_.emplace_back(std::move(text), std::move(object));
}

void TStringObjList::PutObject(int index, std::unique_ptr<TFilterManager> object) {
    // A bad index, negative ones included, raises std::out_of_range from at(). A null object
    // clears the line's record and keeps its text.
    lines_.at(index).second = std::move(object);
}

void TStringObjList::Delete(int index) {
    // erase has undefined behaviour for an iterator outside the vector, so the index is tested
    // first, with the exception type that at() uses.
    if (index < 0 || index >= Count()) throw std::out_of_range("TStringObjList::Delete");
    lines_.erase(lines_.begin() + index);
}

TFilterServices& FilterServices() {
    // Created at the first call and shared by all callers. Its hooks may be empty, so they are
    // tested before use.
    static TFilterServices services;
    return services;
}
