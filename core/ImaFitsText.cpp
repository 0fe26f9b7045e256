#include "core/ImaFitsText.h"

#include "core/LibStrings.h"

#include <algorithm>

namespace {

constexpr std::string_view kAnnotatePrefix = "COMMENT {ANNOTATE ";
constexpr size_t kAnnotatePiece = 61;

bool IsKeyChar(char c) { return c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// Preview lines that carry nothing for a person: only quotes and blanks, the original file name,
// or a path.
bool IsEmptyOrPath(std::string_view text) {
    return text.find_first_not_of(" \"'") == std::string_view::npos || text.find("Original file") != std::string_view::npos ||
           text.size() < 3 || text.substr(1, 2) == ":\\";
}

} // namespace

void WriteAnnotationsToHeader(TFitsStrings& header, const std::vector<std::string>& lines) {
    for (int i = header.Count() - 1; i >= 0; --i)
        if (header[i].starts_with(kAnnotatePrefix)) header.Delete(i);
    auto card = [](std::string_view piece, char last) {
        std::string text = std::string(kAnnotatePrefix) + std::string(piece);
        text.resize(79, ' ');
        return text + last;
    };
    for (const std::string& line : lines) {
        // Control characters would be dropped from the card and shift its last column.
        const std::string clean = RemoveControlChars(line);
        std::string_view rest = clean;
        while (rest.size() > kAnnotatePiece) {
            AddFitsCard(header, card(rest.substr(0, kAnnotatePiece), '_'));
            rest.remove_prefix(kAnnotatePiece);
        }
        AddFitsCard(header, card(rest, '}'));
    }
}

void ReadAnnotationsFromHeader(const TFitsStrings& header, std::vector<std::string>& lines) {
    lines.clear();
    std::string accumulated;
    // Set when another card cut a line: its remaining pieces up to the closing "}" are dropped
    // too, so no fragment passes for a whole line.
    bool broken = false;
    for (const std::string& card : header) {
        if (!card.starts_with(kAnnotatePrefix)) {
            broken = broken || !accumulated.empty();
            accumulated.clear();
            continue;
        }
        accumulated += std::string_view(card).substr(kAnnotatePrefix.size(), kAnnotatePiece);
        const char last = card.size() >= 80 ? card[79] : '\0';
        if (last == '_') continue;
        if (last == '}' && !broken) lines.push_back(accumulated);
        accumulated.clear();
        broken = false;
    }
}

void FormatHeaderSummary(const TFitsStrings& header, std::vector<std::string>& lines) {
    static const char* const kHidden[] = {"SIMPLE",   "NAXIS",    "NAXIS1",   "NAXIS2", "NAXIS3", "BZERO",
                                          "BSCALE",   "BITPIX",   "QVISUMIN", "QVISUMAX", "QVISUTYP", "END"};
    static const char* const kHiddenComments[] = {"FILE_VER%", "DATA_VER%", "WIDTH = %", "HEIGHT =%",
                                                  "RANGE = %", "RESPONSE%", "BACKGROU%"};
    auto listed = [](const std::string& key, const auto& list) {
        return std::any_of(std::begin(list), std::end(list), [&](const char* k) { return key == k; });
    };
    lines.clear();
    for (const std::string& card : header) {
        std::string key = UpperCaseAscii(TrimText(std::string_view(card).substr(0, 8)));
        if (listed(key, kHidden)) continue;
        std::string text = card;
        if (key != "COMMENT" && key != "HISTORY") {
            const size_t slash = text.find('/', 31);
            if (slash != std::string::npos && slash <= 80) text.resize(slash);
        } else {
            text = text.size() > 8 ? text.substr(8) : std::string();
            key = UpperCaseAscii(std::string_view(text).substr(0, 8)) + "%";
        }
        if (listed(key, kHiddenComments)) continue;
        if (text.starts_with("= ")) text.erase(0, 2);
        if (IsEmptyOrPath(text)) continue;
        lines.emplace_back(TrimText(text));
    }
    for (const char* key : {"FILTER  =", "EXPOSURE=", "TIME-OBS=", "DATE-OBS="}) {
        const auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(key); });
        if (it == lines.end()) continue;
        std::string line = *it;
        lines.erase(it);
        if (std::string_view(key) == "DATE-OBS=" && line.size() > 22 && line[21] == 'T') line[21] = ' ';
        lines.insert(lines.begin(), std::move(line));
    }
}

std::string ExpandHeaderKeys(const TFitsStrings& header, std::string_view text) {
    if (text.size() < 3 || text.find('%') == std::string_view::npos) return std::string(text);
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%' || i + 1 >= text.size() || text[i + 1] < 'A' || text[i + 1] > 'Z') {
            out += text[i++];
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && IsKeyChar(text[end])) ++end;
        out += GetFitsValueText(header, text.substr(i + 1, end - i - 1));
        // The character that ended the key is copied as it is, even a "%".
        if (end < text.size()) out += text[end++];
        i = end;
    }
    return out;
}
