#include "app/smalldialogs/uPrefRules.h"

#include "core/LibNumText.h"
#include "core/LibStrings.h"
#include "core/uVelmorix.h"

#include <cmath>
#include <filesystem>

std::string FormatSignedFixed(int digits, double value) {
    const std::string text = FormatFixedWidth(value, digits, digits + 2);
    return value > 0 ? "+" + text : text;
}

double ReadDegreesText(std::string_view text) {
    double degrees = 0;
    return DmsToDegrees(text, degrees) ? degrees : 0;
}

std::string GridColorText(uint32_t rgb) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "#";
    for (int shift = 20; shift >= 0; shift -= 4) text += kHex[(rgb >> shift) & 15];
    return text;
}

uint32_t GridColorOf(std::string_view text) {
    return static_cast<uint32_t>(StrToIntHash(text, kDefaultGridColor));
}

int32_t HalfPixelsOf(double radius) { return static_cast<int32_t>(std::nearbyint(2 * radius)); }

std::string NormalizeExtensionMask(std::string_view text) {
    if (text.size() < 2) return "*.*";
    if (text[0] == '.') return "*" + std::string(text);
    if (text[0] != '*' && text[1] != '.') return "*." + std::string(text);
    return std::string(text);
}

namespace {
constexpr TBandList kNoBands = {"-", "-", "-", "-", "-", "-", "-", "-"};
}

TBandList Catalog1Bands(int choice) {
    if (choice == kCat1Ucac4) return {"Model", "Aperture", "ApassV", "ApassB", "ApassG", "ApassR", "ApassI", "-"};
    return kNoBands;
}

TBandList Catalog2Bands(int choice) {
    switch (choice) {
    case kCat2UsnoSA:
    case kCat2UsnoA:
    case kCat2UsnoB:
        return {"R", "B", "-", "-", "-", "-", "-", "-"};
    case kCat2Apass:
        return {"V", "B", "Sg", "Sr", "Si", "-", "-", "-"};
    default:
        return kNoBands;
    }
}

double Catalog2MaxMagAfterChange(int choice, double current) {
    if (choice == kCat2UsnoSA || choice == kCat2UsnoA) return 22;
    if (choice == kCat2UsnoB) return 18;
    return current;
}

bool Catalog2IsOnline(int choice) { return choice == kCat2UsnoB || choice == kCat2Apass; }

TCatalogEnable CatalogEnable(int choice1, int choice2) {
    return {choice1 == kCat1Ucac23 || choice1 == kCat1Ucac4, choice2 == kCat2UsnoB, choice2 != kCat2UsnoB};
}

std::string CatalogFolderShown(std::string_view folder, const std::string& documents, int catalogue) {
    if (!folder.empty()) return std::string(folder);
    const std::string base = IncludeBackslash(documents);
    return catalogue == 1 ? base + "GSCData/" : base;
}

std::string FolderBrowseStart(const std::string& edit, const std::string& documents) {
    std::error_code error;
    if (!edit.empty() && std::filesystem::is_directory(edit, error)) return edit;
    return documents;
}

std::string MemoTextOfReport(std::string_view report) {
    std::string text;
    for (char c : UnescapeLineBreaks(report))
        if (c != '\r') text += c;
    return text;
}

std::string ReportOfMemoText(std::string_view memo) {
    std::string text;
    for (char c : memo) {
        if (c == '\r') continue;
        if (c == '\n') text += '\r';
        text += c;
    }
    return EscapeLineBreaks(text);
}

std::string MinorPlanetCodeCaption(bool packed) { return packed ? "CJ95O010" : "C/1995 O1"; }

std::string MinorPlanetCodeNameCaption(bool packed, std::string_view sampleName) {
    return MinorPlanetCodeCaption(packed) + " " + std::string(sampleName);
}
