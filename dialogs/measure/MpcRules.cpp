#include "dialogs/measure/MpcRules.h"

#include "core/LibNumText.h"
#include "core/LibNumeric.h"
#include "core/LibStrings.h"
#include "engine/MpcDesignation.h"

#include <algorithm>

namespace {
constexpr std::size_t kFieldColumns = 14;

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
    std::string field = MpcPackedColumns(CompleteDesignation(std::string(TrimText(typed))));
    if (field.empty()) field = TrimText(typed);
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
