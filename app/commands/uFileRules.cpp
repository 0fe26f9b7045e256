/*
 * Holds the rules that tie a save dialog's filter list to file names and formats, and formats the
 * texts of the open preview. A filter index counts from 1 and selects the same position in the
 * filter string, the extension table and the format table, so the three must keep one order.
 * SaveDialogPath builds on DefaultSaveExtension and SaveFilterOfName to turn a typed name into the
 * path to write. Nothing here touches a file or keeps state between calls.
 */
#include "app/commands/uFileRules.h"

#include "core/ImaWriters.h"

#include <cstdio>
#include <span>

namespace {

constexpr const char* kDataFilter = "FITS, *.fit (32/16/8 bit)|*.fit;*.fts;*.fits|"
                                    "PNG-FITS, *.png (16/8 bit, Adu)|*.png|"
                                    "TIFF, *.tif (16/8 bit, Adu)|*.tif;*.tiff|"
                                    "ASCII, *.txt (32 bit)|*.txt|"
                                    "RAW, *.raw (32 bit)|*.raw|"
                                    "All files, *.*|*.*";
// PNG and TIFF appear twice with the same patterns; only the position in the list tells 8 from 16
// bit.
constexpr const char* kViewFilter = "JPEG, *.jpg (8 bit)|*.jpg;*.jpeg|"
                                    "PNG, *.png (8 bit)|*.png|"
                                    "PNG, *.png (16 bit)|*.png|"
                                    "TIFF, *.tif (8 bit)|*.tif;*.tiff|"
                                    "TIFF, *.tif (16 bit)|*.tif;*.tiff|"
                                    "BMP, *.bmp (8 bit)|*.bmp|"
                                    "All files, *.*|*.*";

// Entry i belongs to filter i + 1. "All files" has no entry, so each table is one shorter than
// SaveDialogFilterCount.
constexpr const char* kDataExtensions[] = {".fit", ".png", ".tif", ".txt", ".raw"};
constexpr const char* kViewExtensions[] = {".jpg", ".png", ".png", ".tif", ".tif", ".bmp"};

// A dot in the last path element that does not start it, or npos.
size_t ExtensionDot(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // In "/a/m31.fit" the name starts at 3 and the dot at 6 counts. In "/a.b/m31" the dot lies in
    // the folder, and in "/a/.fit" it starts the name, so both give npos.
    return dot == std::string::npos || dot <= nameStart ? std::string::npos : dot;
}

} // namespace

const char* SaveDialogFilter(TSaveKind kind) { return kind == TSaveKind::Data ? kDataFilter : kViewFilter; }

// Must equal the number of entries in the filter strings, "All files" included.
int SaveDialogFilterCount(TSaveKind kind) { return kind == TSaveKind::Data ? 6 : 7; }

std::string DefaultSaveExtension(TSaveKind kind, int filterIndex) {
    const int count = SaveDialogFilterCount(kind) - 1;
    // Rejects 0, which stands for no known filter, and the last index, "All files": 6 for data, 7
    // for the view.
    if (filterIndex < 1 || filterIndex > count) return {};
    return kind == TSaveKind::Data ? kDataExtensions[filterIndex - 1] : kViewExtensions[filterIndex - 1];
}

bool IsSixteenBitViewFilter(int filterIndex) { return filterIndex == 3 || filterIndex == 5; }

int SaveFilterOfName(const std::string& name, TSaveKind kind, int filterIndex) {
    if (ExtensionDot(name) == std::string::npos) return 0;
    const bool data = kind == TSaveKind::Data;
    static constexpr TSaveFormat kDataFormats[] = {TSaveFormat::Fits, TSaveFormat::PngFits, TSaveFormat::TiffData,
                                                   TSaveFormat::Ascii, TSaveFormat::Raw};
    static constexpr TSaveFormat kViewFormats[] = {TSaveFormat::Jpeg,  TSaveFormat::Png8,   TSaveFormat::Png16,
                                                   TSaveFormat::Tiff8, TSaveFormat::Tiff16, TSaveFormat::Bmp};
    // The current filter lends its bit depth to the typed extension: with filter 3 (16-bit PNG), a
    // name read as Tiff16 answers 5.
    const TSaveFormat format = SaveFormatOf(name, data, !data && IsSixteenBitViewFilter(filterIndex));
    const std::span<const TSaveFormat> formats = data ? std::span<const TSaveFormat>(kDataFormats) : kViewFormats;
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i] == format) return static_cast<int>(i) + 1;
    return 0;
}

std::string SaveDialogPath(const std::string& chosenName, TSaveKind kind, int filterIndex) {
    const std::string extension = DefaultSaveExtension(kind, filterIndex);
    if (extension.empty()) return AllFilesSaveName(chosenName, kind == TSaveKind::Data);
    // A name whose extension already fits a format of this kind is kept, even if another filter is
    // selected. Otherwise the filter's extension is added or replaces the last one: with data
    // filter 1, "m31" becomes "m31.fit".
    if (SaveFilterOfName(chosenName, kind, filterIndex) != 0) return chosenName;
    const size_t dot = ExtensionDot(chosenName);
    return (dot == std::string::npos ? chosenName : chosenName.substr(0, dot)) + extension;
}

std::string OpenPreviewInfo(int naxis1, int naxis2, int bitpixCode, const std::string& dateText) {
    int bits = bitpixCode;
    // Codes 33 and 65 are shown as 32 and 64 bits, others as they are: 1024, 768 and 33 give "1024
    // x 768 x 32".
    if (bitpixCode == 33) bits = 32;
    else if (bitpixCode == 65) bits = 64;
    char text[64];
    std::snprintf(text, sizeof text, "%d x %d x %d     ", naxis1, naxis2, bits);
    return text + dateText;
}

std::string FormatFileDate(std::optional<std::time_t> time) {
    if (!time) return {};
    std::tm local{};
    if (localtime_r(&*time, &local) == nullptr) return {};
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min);
    return text;
}
