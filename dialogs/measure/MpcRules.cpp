#include "dialogs/measure/MpcRules.h"

#include "core/LibNumText.h"
#include "core/LibNumeric.h"
#include "core/LibStrings.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {
constexpr std::size_t kNumberColumns = 5, kDesignationColumns = 7, kFieldColumns = 14;

bool Digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool IsOrbitType(char c) { return std::string_view("PCDXIA").find(c) != std::string_view::npos; }

// "00433", "A0001" (a letter for the ten-thousands from 100000 on), or "0001P".
bool IsPackedNumber(std::string_view text) {
    if (text.size() != kNumberColumns) return false;
    if (Digits(text.substr(0, 4)) && IsOrbitType(text[4])) return true;
    return std::isalnum(static_cast<unsigned char>(text[0])) != 0 && Digits(text.substr(1));
}

std::string Columns(std::string_view number, std::string_view designation) {
    std::string field = std::string(kNumberColumns - number.size(), ' ') + std::string(number) + std::string(designation);
    field.resize(kFieldColumns, ' ');
    return field;
}

double Part(const std::string& text, int position, int length) {
    if (static_cast<int>(text.size()) < position) return 0;
    return StrToFloatLocale(text.substr(static_cast<std::size_t>(position - 1), static_cast<std::size_t>(length)));
}
} // namespace

std::string CompleteDesignation(const std::string& text) {
    int64_t n = -1;
    if (!TryParseInt(text, n)) n = -1;
    if (n > 99999 && n < 360000)
        return std::string(1, static_cast<char>((n - 100000) / 10000 + 'A')) + FormatIntZeroPadded(n % 10000, 4);
    if (n > 0 && n < 10000 && text.size() < 5) return FormatIntZeroPadded(n, 5);
    return text;
}

std::string MpcDesignationColumns(const std::string& typed) {
    const std::string text = CompleteDesignation(std::string(TrimText(typed)));
    if (IsPackedNumber(text)) return Columns(text, "");
    if (text.size() == kDesignationColumns + 1 && IsOrbitType(text[0]))
        return Columns(text.substr(0, 1), text.substr(1));
    if (text.size() <= kDesignationColumns) return Columns("", text);
    std::string field = text;
    field.resize(std::max(field.size(), kFieldColumns), ' ');
    return field;
}

double SexagesimalRaDegrees(const std::string& text) {
    return RoundToDigit(-6, (Part(text, 1, 2) + Part(text, 4, 2) / 60 + Part(text, 7, 99) / 3600) * 15);
}

double SexagesimalDecDegrees(const std::string& text) {
    const double value = RoundToDigit(-6, Part(text, 2, 2) + Part(text, 5, 2) / 60 + Part(text, 8, 99) / 3600);
    return !text.empty() && text[0] == '-' ? -value : value;
}
